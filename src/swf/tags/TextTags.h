// Text tags: static text DefineText and DefineText2 with their text records, the edit field
// DefineEditText, and CSMTextSettings (the anti-aliasing settings of a text).
//
// Edit-field strings keep the system code page in the model; movies of version 6 and later store
// them as UTF-8 and the XML form always does. Like the font tags, a text tag keeps what its reader
// does not interpret (reserved bits, bytes after the known fields) and writes it back.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "swf/tags/Fonts.h"
#include "swf/tags/SWFObject.h"

namespace quire {

struct TSWFGlyphEntry {
  int32_t GlyphAdvance = 0; // twips
  uint16_t GlyphIndex = 0;  // into the font's glyph table
  bool operator==(const TSWFGlyphEntry&) const = default;
};

// A text record: an optional change of font, colour and position, then a run of glyphs.
class TSWFTextRecord {
public:
  std::vector<TSWFGlyphEntry> GlyphEntries;
  bool HasColor = false, HasFont = false, HasXOffset = false, HasYOffset = false;
  bool HasAlpha = false; // the colour is written as RGBA; set by the owning tag before every write
  // Bits 6-4 of the flag byte as read (the format reserves them; XML "Reserved").
  uint8_t Reserved = 0;

  uint16_t FontId() const { return FFontId; }
  uint16_t TextHeight() const { return FTextHeight; }
  // Offsets are 16-bit fields, held as read (0..65535: -20 is 65516); writing takes the low 16 bits.
  int32_t XOffset() const { return FXOffset; }
  int32_t YOffset() const { return FYOffset; }
  // The setters set the matching flag (HasFont for the font id and the height).
  void SetFontId(uint16_t V) { FFontId = V, HasFont = true; }
  void SetTextHeight(uint16_t V) { FTextHeight = V, HasFont = true; }
  void SetXOffset(int32_t V) { FXOffset = V, HasXOffset = true; }
  void SetYOffset(int32_t V) { FYOffset = V, HasYOffset = true; }
  // The colour, created on first use; sets HasColor.
  TSWFRGBA& GetTextColor();
  const TSWFRGBA* FindTextColor() const { return FTextColor.get(); }

  void Assign(const TSWFTextRecord& Source);
  // Reads the record whose flag byte Flags has been read; a record cut off by the end of the body
  // raises EFormatError.
  void ReadFromStream(TTagBody& B, uint8_t Flags, uint8_t GlyphBits, uint8_t AdvanceBits);
  // Writes the record with the given widths. More than 255 glyph entries (the count is one byte)
  // are written as this record followed by records of the remaining entries that change nothing
  // else, so that every glyph is kept.
  void WriteToStream(TBitsEngine& BE, uint8_t GlyphBits, uint8_t AdvanceBits);
  // Reads the record's attributes and glyph children; GlyphBits and AdvanceBits grow to the widths
  // its entries need.
  void ReadFromXML(const TXMLNode& Node, uint8_t& GlyphBits, uint8_t& AdvanceBits);
  void WriteToXML(TXMLNode& Node);

private:
  uint16_t FFontId = 0, FTextHeight = 0;
  int32_t FXOffset = 0, FYOffset = 0;
  std::unique_ptr<TSWFRGBA> FTextColor;
};

using TSWFTextRecordList = std::vector<std::unique_ptr<TSWFTextRecord>>;

// DefineText (11); DefineText2 (33) has RGBA colours.
class TSWFDefineText : public TSWFObject {
public:
  TSWFDefineText() : TSWFObject(11) {}

  uint8_t AdvanceBits = 0;
  uint16_t CharacterID = 0;
  uint8_t GlyphBits = 0;
  bool HasAlpha = false;
  TSWFRect TextBounds;
  TSWFMatrix TextMatrix;
  TSWFTextRecordList TextRecords;
  // Bytes of the body after the end of the records (XML "TrailingData").
  std::vector<uint8_t> TrailingData;

  // Appends a record with the tag's alpha flag and returns it.
  TSWFTextRecord& AddTextRecord();

  void Assign(const TBasedSWFObject& Source) override;
  uint8_t MinVersion() const override { return 1; }
  void ReadFromStream(TBitsEngine& BE) override;
  // Writes with the stored GlyphBits and AdvanceBits, widened (and stored back) where an entry
  // needs more.
  void WriteTagBody(TBitsEngine& BE) override;
  // GlyphBits and AdvanceBits are the widths the entries need, or the "GlyphBits" and
  // "AdvanceBits" attributes where those are larger.
  void ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
  void WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) override;

protected:
  TSWFDefineText(uint16_t ATagID, bool AHasAlpha) : TSWFObject(ATagID), HasAlpha(AHasAlpha) {}
};

class TSWFDefineText2 : public TSWFDefineText {
public:
  TSWFDefineText2() : TSWFDefineText(33, true) {}
  uint8_t MinVersion() const override { return 3; }
};

// Layout alignments of an edit field.
enum : uint8_t { alLeft = 0, alRight = 1, alCenter = 2, alJustify = 3 };

// DefineEditText (37): a text field.
class TSWFDefineEditText : public TSWFObject {
public:
  TSWFDefineEditText() : TSWFObject(37) {}

  uint8_t Align = alLeft;
  bool AutoSize = false;
  bool Border = false;
  TSWFRect Bounds;
  uint16_t CharacterID = 0;
  uint16_t FontHeight = 0; // twips; with HasFont or HasFontClass
  uint16_t FontId = 0;     // with HasFont
  bool HasFont = false, HasLayout = false, HasMaxLength = false, HasText = false, HasTextColor = false, HTML = false;
  uint16_t Indent = 0;
  std::string InitialText; // with HasText
  uint16_t Leading = 0;
  uint16_t LeftMargin = 0;
  uint16_t MaxLength = 0; // with HasMaxLength
  bool Multiline = false, NoSelect = false, Password = false, ReadOnly = false;
  uint16_t RightMargin = 0;
  uint32_t SWFVersion = 0; // the movie's version: from 6 on the strings are UTF-8 in the movie
  bool UseOutlines = false;
  std::string VariableName;
  // Set only by users of the object: when not empty it replaces InitialText when writing.
  std::u16string WideInitialText;
  bool WordWrap = false;
  // The field's font given by class name (bit 7 of the second flag byte; the name follows the font
  // id) and the "was static text" bit 2: carried so that the tag writes back whole.
  bool HasFontClass = false;
  std::string FontClass;
  bool WasStatic = false;
  // Bytes of the body after the last field (XML "TrailingData").
  std::vector<uint8_t> TrailingData;

  // The colour, created on first use (opaque); sets HasTextColor.
  TSWFRGBA& GetTextColor();
  const TSWFRGBA* FindTextColor() const { return FTextColor.get(); }

  void Assign(const TBasedSWFObject& Source) override;
  uint8_t MinVersion() const override { return HasFontClass ? 9 : AutoSize ? 6 : 4; }
  void SetSWFVersion(uint8_t Version) override { SWFVersion = Version; }
  // A field cut off by the end of the body raises EFormatError.
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteTagBody(TBitsEngine& BE) override;
  void ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
  void WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) override;

private:
  bool StringsAreUTF8() const { return SWFVersion > 5; }
  std::unique_ptr<TSWFRGBA> FTextColor;
  TStoredUTF8 FVariableOrigin, FTextOrigin, FClassOrigin;
};

// CSMTextSettings (74): anti-aliasing settings of a text or edit field.
class TSWFCSMTextSettings : public TSWFObject {
public:
  TSWFCSMTextSettings() : TSWFObject(74) {}
  uint8_t GridFit = 0;  // 3 bits: 0 none, 1 pixel, 2 subpixel
  float Sharpness = 0;
  uint16_t TextID = 0;
  float Thickness = 0;
  uint8_t UseFlashType = 0; // 2 bits
  // Bits 2-0 of the flag byte and the reserved byte after the floats, as read (XML "ReservedBits",
  // "Reserved"), and bytes after them ("TrailingData").
  uint8_t ReservedBits = 0;
  uint8_t Reserved = 0;
  std::vector<uint8_t> TrailingData;

  void Assign(const TBasedSWFObject& Source) override;
  uint8_t MinVersion() const override { return 8; }
  void ReadFromStream(TBitsEngine& BE) override;
  void WriteTagBody(TBitsEngine& BE) override;
  void ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
  void WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) override;
};

} // namespace quire
