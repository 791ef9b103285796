// Font tags: DefineFont with its companions DefineFontInfo and DefineFontInfo2, DefineFont2 and
// DefineFont3 with their layout and kerning tables, and DefineFontAlignZones.
//
// A glyph outline is a list of shape records drawn with one implicit fill (index widths 1 and 0).
// In XML the outlines go inline as "Glyph" children or, when the settings put font data into
// files, into a data file holding either those children ("AC") or the tag body ("bytecode").
//
// Names keep the system code page in the model; movies of version 6 and later store them as UTF-8
// and the XML form always does. A font keeps what its reader does not interpret (reserved bits,
// bytes after the name's terminating zero, bytes after the known fields) and writes it back, so a
// font read from a real movie writes the same bytes again.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "swf/tags/Shapes.h"
#include "swf/tags/SWFObject.h"

namespace quire {

// A string the model holds in the system code page while the movie or the XML form stores it as
// UTF-8. It remembers the stored bytes it was last converted from, so that an unchanged string goes
// back out as exactly those bytes, even where the code page cannot hold every character.
class TStoredUTF8 {
public:
  // The system code page form of UTF8; remembers both.
  std::string FromUTF8(const std::string& UTF8);
  // The UTF-8 form of Value: the remembered bytes when Value is the string made from them,
  // otherwise Value converted from the system code page.
  std::string ToUTF8(const std::string& Value) const;

private:
  std::string FHeld, FStored;
  bool FKnown = false;
};

// ---- helpers of the font and text tags ----

// The window of a tag body being read: from where the reader starts to BodySize bytes on (or the
// end of the stream, when that comes first). Checks name the tag, its id and the body offset.
class TTagBody {
public:
  TTagBody(TBitsEngine& ABE, const TSWFObject& ATag);
  TBitsEngine& BE;
  const TSWFObject& Tag;
  int64_t Start = 0, End = 0;
  const uint16_t* Id = nullptr; // the tag's character id, once read

  int64_t Pos() const { return BE.Stream->Position(); }
  int64_t Left() const { return End - Pos(); }
  // Raises EFormatError for What at body offset At (default: the current position).
  [[noreturn]] void Malformed(const std::string& What, int64_t At = -1) const;
  // Raises EFormatError unless Count bytes of the body are left.
  void Need(int64_t Count, const std::string& What) const;
  // Moves to a body offset (dropping pending bits).
  void Seek(int64_t BodyOffset);
  // The bytes from the current position to the end of the body; leaves the stream at the end.
  std::vector<uint8_t> Rest();
};

// An integer attribute within Min..Max (EConvertError naming it otherwise); with Default when absent.
int64_t XMLRanged(const TXMLNode& Node, const char* Name, int64_t Min, int64_t Max);
int64_t XMLRanged(const TXMLNode& Node, const char* Name, int64_t Min, int64_t Max, int64_t Default);
// Bytes as a hexadecimal attribute: absent when there are none.
std::vector<uint8_t> HexAttribute(const TXMLNode& Node, const char* Name);
void SetHexAttribute(TXMLNode& Node, const char* Name, const std::vector<uint8_t>& Data);

// ---- fonts ----

// The glyph count of the DefineFont read last from a stream (0 before any), and that font's id.
// DefineFontInfo checks its code table against it when it describes that font. Process-wide: stream
// reads of fonts of different movies must not be interleaved.
extern uint16_t GlyphCount;
extern uint16_t GlyphCountFontId;

using TSWFGlyphOutline = TSWFShapeRecordList;

// DefineFont (10): glyph outlines only; the codes come in a DefineFontInfo.
class TSWFDefineFont : public TSWFObject {
public:
  TSWFDefineFont() : TSWFObject(10) {}

  uint16_t FontId = 0;
  std::vector<TSWFGlyphOutline> GlyphShapeTable;
  // The index-width byte of each glyph as read (fill width in the high nibble, line width in the
  // low one). Authoring tools differ (0x10, 0x20, 0x00 for empty glyphs); writing keeps a glyph's
  // widths where its indices fit them, and takes 0x10 for glyphs without one. XML "IndexBits" on a
  // glyph whose widths are not 0x10.
  std::vector<uint8_t> GlyphIndexBits;
  // Bytes of the body after the last glyph; written back after the glyphs (XML "TrailingData").
  std::vector<uint8_t> TrailingData;

  void Assign(const TBasedSWFObject& Source) override;
  uint8_t MinVersion() const override { return 1; }
  // Glyphs are read at their offsets, so fonts whose glyph data is stored in another order read
  // right. Offsets outside the body raise EFormatError.
  void ReadFromStream(TBitsEngine& BE) override;
  // Offsets are 16-bit: glyph data that does not fit raises EFormatError.
  void WriteTagBody(TBitsEngine& BE) override;
  void ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
  void WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) override;

protected:
  explicit TSWFDefineFont(uint16_t ATagID) : TSWFObject(ATagID) {}
  // Adds the glyph children (AddChildren) to Node, or puts them or the tag body into a data file
  // when the settings ask for it.
  void WriteGlyphData(TXMLNode& Node, TXMLReadWriteSettings& Settings, const std::function<void(TXMLNode&)>& AddChildren);
  // The element holding the glyph children: Node, or the root element of its "AC" file (loaded
  // into Doc). For a "bytecode" file the body is read from the file and a null node is returned.
  TXMLNode GlyphSource(const TXMLNode& Node, TXMLReadWriteSettings& Settings, TXMLDocument& Doc);
};

// DefineFontInfo (13): name, style flags and the character code of every glyph of a DefineFont.
class TSWFDefineFontInfo : public TSWFObject {
public:
  TSWFDefineFontInfo() : TSWFObject(13) {}

  std::vector<uint16_t> CodeTable;
  bool FontFlagsANSI = false, FontFlagsBold = false, FontFlagsItalic = false, FontFlagsShiftJIS = false;
  bool FontFlagsSmallText = false, FontFlagsWideCodes = false;
  uint16_t FontId = 0;
  std::string FontName;
  uint8_t SWFVersion = 0; // the movie's version: from 6 on the name is UTF-8 in the movie
  // Bits 7-6 of the flag byte as read (XML "ReservedFlags").
  uint8_t ReservedFlags = 0;
  // Bytes of the name field from the name's terminating zero on (XML "NameTail", hexadecimal).
  std::string FontNameTail;
  // A last odd byte of a table of 16-bit codes (XML "TrailingData").
  std::vector<uint8_t> TrailingData;

  void Assign(const TBasedSWFObject& Source) override;
  uint8_t MinVersion() const override { return 1; }
  void SetSWFVersion(uint8_t Version) override { SWFVersion = Version; }
  // The code table runs to the end of the body. When GlyphCount belongs to this font and the body
  // holds fewer codes, EFormatError.
  void ReadFromStream(TBitsEngine& BE) override;
  // Codes above 255 switch FontFlagsWideCodes on.
  void WriteTagBody(TBitsEngine& BE) override;
  void ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
  void WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) override;

protected:
  explicit TSWFDefineFontInfo(uint16_t ATagID) : TSWFObject(ATagID) {}
  bool IsInfo2() const { return TagID == 62; }
  bool NameIsUTF8() const { return IsInfo2() || SWFVersion >= 6; }
  TStoredUTF8 FNameOrigin;
};

// DefineFontInfo2 (62): codes always 16-bit, and a language code.
class TSWFDefineFontInfo2 : public TSWFDefineFontInfo {
public:
  TSWFDefineFontInfo2() : TSWFDefineFontInfo(62) { FontFlagsWideCodes = true; }
  uint8_t LanguageCode = 0;

  void Assign(const TBasedSWFObject& Source) override;
  uint8_t MinVersion() const override { return 6; }
};

struct TSWFKerningRecord {
  int16_t Adjustment = 0;
  uint16_t Code1 = 0, Code2 = 0;
  void Assign(const TSWFKerningRecord& Source) { *this = Source; }
  bool operator==(const TSWFKerningRecord&) const = default;
};

// DefineFont2 (48): outlines, codes and optional layout in one tag. The flag byte follows the
// content on writing: FontFlagsWideOffsets is set when the glyph count exceeds 128 or the glyph
// data needs 32-bit offsets, FontFlagsWideCodes when a code exceeds 255; both are stored back and
// neither is cleared, so a font keeps the form it was read with.
class TSWFDefineFont2 : public TSWFDefineFont {
public:
  TSWFDefineFont2() : TSWFDefineFont(48) {}

  std::vector<uint16_t> CodeTable; // one code per glyph
  std::vector<int16_t> FontAdvanceTable;
  uint16_t FontAscent = 0;
  // Bounds as stored: not reordered, since fonts mark glyphs without bounds by inverted rectangles.
  std::vector<TSWFRectRec> FontBoundsTable;
  // Field width of the all-zero bounds rectangles as stored: Flash writes them with 1-bit fields
  // (bytes 08 00) where the shortest form is the byte 00. XML "ZeroBoundsWidth".
  uint8_t ZeroBoundsWidth = 0;
  uint16_t FontDescent = 0;
  bool FontFlagsANSI = false, FontFlagsBold = false, FontFlagsHasLayout = false, FontFlagsItalic = false;
  bool FontFlagsShiftJIS = false, FontFlagsSmallText = false, FontFlagsWideCodes = false, FontFlagsWideOffsets = false;
  std::vector<TSWFKerningRecord> FontKerningTable;
  uint16_t FontLeading = 0;
  std::string FontName;
  uint16_t KerningCount = 0; // as read; writing uses the table's count
  uint8_t LanguageCode = 0;
  uint8_t SWFVersion = 0;
  std::string FontNameTail; // as in TSWFDefineFontInfo
  // A font without glyphs stored without the code-table offset after its glyph count (as
  // authoring tools write such fonts); writing keeps that form (XML "NoCodeTableOffset").
  bool NoCodeTableOffset = false;

  void Assign(const TBasedSWFObject& Source) override;
  uint8_t MinVersion() const override { return 3; }
  void SetSWFVersion(uint8_t Version) override { SWFVersion = Version; }
  void ReadFromStream(TBitsEngine& BE) override;
  // Raises EFormatError when the outline count differs from the code count, or the layout tables
  // do not hold one entry per glyph.
  void WriteTagBody(TBitsEngine& BE) override;
  void ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
  void WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) override;

protected:
  explicit TSWFDefineFont2(uint16_t ATagID) : TSWFDefineFont(ATagID) {}
  bool NameIsUTF8() const { return SWFVersion >= 6; }
  TStoredUTF8 FNameOrigin;

private:
  void WriteAttributesToXML(TXMLNode& Node);
};

// DefineFont3 (75): as DefineFont2, with 16-bit codes from the start and outlines at 20 times
// the resolution.
class TSWFDefineFont3 : public TSWFDefineFont2 {
public:
  TSWFDefineFont3() : TSWFDefineFont2(75) { FontFlagsWideCodes = true; }
  uint8_t MinVersion() const override { return 8; }
};

// Alignment zones: AlignmentCoordinate and Range are the raw 16-bit float fields.
struct TSWFZoneData {
  uint16_t AlignmentCoordinate = 0, Range = 0;
  bool operator==(const TSWFZoneData&) const = default;
};

class TSWFZoneRecord {
public:
  std::vector<TSWFZoneData> ZoneData;
  uint8_t NumZoneData = 0; // the count as stored; writing uses the list's count and stores it
  bool ZoneMaskX = false;  // bit 0 of the mask byte
  bool ZoneMaskY = false;  // bit 1
  uint8_t Reserved = 0;    // bits 7-2 of the mask byte as read (XML "Reserved")
  // Appends an entry and returns it (references to earlier entries may move).
  TSWFZoneData& AddZoneData();
};

class TSWFZoneTable {
public:
  std::vector<TSWFZoneRecord> Records;
  // Appends a record and returns it (references to earlier records may move).
  TSWFZoneRecord& AddZoneRecord();
};

// DefineFontAlignZones (73): per glyph of a DefineFont3, its alignment zones.
class TSWFDefineFontAlignZones : public TSWFObject {
public:
  TSWFDefineFontAlignZones() : TSWFObject(73) {}
  uint8_t CSMTableHint = 0; // 2 bits
  uint16_t FontId = 0;
  TSWFZoneTable ZoneTable;
  uint8_t Reserved = 0; // bits 5-0 of the hint byte (XML "Reserved")

  void Assign(const TBasedSWFObject& Source) override;
  uint8_t MinVersion() const override { return 8; }
  // A zone record cut off by the end of the body raises EFormatError.
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteTagBody(TBitsEngine& BE) override;
  void ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
  void WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
};

} // namespace quire
