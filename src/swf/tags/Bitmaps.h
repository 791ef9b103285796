// Bitmap tags: DefineBits (6), JPEGTables (8), DefineBitsJPEG2 (21), DefineBitsJPEG3 (35),
// DefineBitsLossless (20) and DefineBitsLossless2 (36). Image data is never decoded: JPEG streams,
// the zlib-compressed alpha plane and the compressed colour table and pixels are opaque payloads
// written back byte for byte.
#pragma once
#include "swf/tags/DataObject.h"

namespace quire {

// JPEG payloads. A payload stored in one of the two usual marker forms keeps its bytes in Data
// without the markers (Markers true): FF D8 <Data> FF D9, where Data does not itself begin with
// FF D8; or FF D9 FF D8 <Data>, where Data begins with its own FF D8. Every other payload (PNG or
// GIF data, a JPEG stream without its end marker, one that repeats its start marker, an empty
// body) is kept whole in Data (Markers false) and written back as it is.
void ReadJPEGPayload(TBitsEngine& BE, int64_t Count, std::vector<uint8_t>& Data, bool& Markers);
// The payload with its markers: when Data begins with FF D8, FF D9 FF D8 and Data; otherwise
// FF D8, Data and FF D9 (so Data of fewer than two bytes takes the usual form). Data alone when
// Markers is false.
void WriteJPEGPayload(TBitsEngine& BE, const std::vector<uint8_t>& Data, bool Markers);

// A tag with a character id and a payload.
class TSWFImageTag : public TSWFDataObject {
public:
  using TSWFDataObject::TSWFDataObject;
  uint16_t CharacterID = 0;
  void Assign(const TBasedSWFObject& Source) override;
};

class TSWFDefineBits : public TSWFImageTag {
public:
  TSWFDefineBits() : TSWFImageTag(6) {}
  // False when Data holds the whole stored payload (see ReadJPEGPayload); XML "JPEGMarkers".
  bool JPEGMarkers = true;

  void Assign(const TBasedSWFObject& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteTagBody(TBitsEngine& BE) override;
  void ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
  void WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) override;

protected:
  explicit TSWFDefineBits(uint16_t ATagID) : TSWFImageTag(ATagID) {}
  // Writes the JPEG payload, or calls OnDataWrite in its place.
  void WriteJPEG(TBitsEngine& BE);
};

class TSWFJPEGTables : public TSWFDataObject {
public:
  TSWFJPEGTables() : TSWFDataObject(8) {}
  bool JPEGMarkers = true; // as in TSWFDefineBits

  void Assign(const TBasedSWFObject& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteTagBody(TBitsEngine& BE) override;
  void ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
  void WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
};

class TSWFDefineBitsJPEG2 : public TSWFDefineBits {
public:
  TSWFDefineBitsJPEG2() : TSWFDefineBits(21) {}
  uint8_t MinVersion() const override { return 2; }

protected:
  explicit TSWFDefineBitsJPEG2(uint16_t ATagID) : TSWFDefineBits(ATagID) {}
};

class TSWFDefineBitsJPEG3 : public TSWFDefineBitsJPEG2 {
public:
  TSWFDefineBitsJPEG3() : TSWFDefineBitsJPEG2(35) {}
  std::vector<uint8_t> AlphaData; // the compressed alpha plane as stored
  TDataWriteEvent OnAlphaDataWrite; // when set, called in place of writing the alpha bytes
  bool OwnsAlphaData = true;

  int32_t AlphaDataSize() const { return static_cast<int32_t>(AlphaData.size()); }
  uint8_t MinVersion() const override { return 3; }
  void Assign(const TBasedSWFObject& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteTagBody(TBitsEngine& BE) override;
  void ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
  void WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
};

class TSWFDefineBitsLossless : public TSWFImageTag {
public:
  TSWFDefineBitsLossless() : TSWFImageTag(20) {}
  uint8_t BitmapColorTableSize = 0; // stored only for format 3
  uint8_t BitmapFormat = 0;         // 3 colour-mapped, 4 15-bit (16-bit with alpha), 5 24-bit (32-bit)
  uint16_t BitmapHeight = 0;
  uint16_t BitmapWidth = 0;

  uint8_t MinVersion() const override { return 2; }
  void Assign(const TBasedSWFObject& Source) override;
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteTagBody(TBitsEngine& BE) override;
  void ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
  void WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) override;

protected:
  explicit TSWFDefineBitsLossless(uint16_t ATagID) : TSWFImageTag(ATagID) {}
};

class TSWFDefineBitsLossless2 : public TSWFDefineBitsLossless {
public:
  TSWFDefineBitsLossless2() : TSWFDefineBitsLossless(36) {}
  uint8_t MinVersion() const override { return 3; }
};

// The XML name of a lossless format ("8bit", "15bit", "24bit", or "32bit" for 5 with alpha);
// the number itself for formats without a name.
std::string BitmapFormatName(uint8_t Format, bool WithAlpha);
// The format of a name (ignoring case): "8bit" 3, "15bit" 4, "24bit" and "32bit" 5; a number
// 0..255 stands for itself; any other text gives 2.
uint8_t BitmapFormatFromName(const std::string& Name);

} // namespace quire
