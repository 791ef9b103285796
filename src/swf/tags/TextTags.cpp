/*
 * Converts the static-text tags, the edit-field tag and the CSMTextSettings tag between the binary
 * tag body and an XML node. Binary reads go through a TTagBody that checks each field's length
 * with Need before reading it and keeps whatever follows the known fields as TrailingData, which
 * the writers append again. DefineText owns its text records and passes its GlyphBits, AdvanceBits
 * and HasAlpha down to each record on every read and write. The entry widths are widened to what
 * the entries need before a binary write and after an XML read. Edit-field strings pass through
 * UTF-8 only when SWFVersion is above 5, so SetSWFVersion must be called before ReadFromStream or
 * WriteTagBody.
 */
#include "swf/tags/TextTags.h"

#include <algorithm>

#include "platform/Text.h"
#include "swf/core/XmlHelpers.h"

namespace quire {

namespace {

// Width of a signed field holding V: the bit length of its magnitude plus a sign bit, 0 for 0
// (GetSignedBitsCount with one extra bit, for every 32-bit value).
uint32_t SignedWidth(int32_t V) {
  // The magnitude is taken in 64 bits so that negating INT32_MIN cannot overflow. For example, -5
  // gives 5, which has 3 bits, so the result is 4. INT32_MIN gives 2^31, which has 32 bits, so the
  // result is 33; XML advances are read only from INT32_MIN + 1.
  uint64_t M = V < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(V)) : static_cast<uint64_t>(V);
  uint32_t N = 0;
  for (; M; M >>= 1) ++N;
  return N ? N + 1 : 0;
}

// A zero-terminated string inside the body; a string that runs to the end of the body without its
// zero ends there.
std::string ReadBodyString(TTagBody& B) {
  // Left() keeps the loop inside the tag body. The zero byte is consumed but not appended, so the
  // next read starts after it.
  std::string S;
  while (B.Left() > 0) {
    char C = static_cast<char>(B.BE.ReadByte());
    if (C == '\0') break;
    S += C;
  }
  return S;
}

// XMLRanged bounds the value to 0..65535, so the cast is exact.
uint16_t U16(const TXMLNode& Node, const char* Name) { return static_cast<uint16_t>(XMLRanged(Node, Name, 0, 0xFFFF)); }
// A 16-bit field written as unsigned but also read as signed.
uint16_t Word16(const TXMLNode& Node, const char* Name) { return static_cast<uint16_t>(XMLRanged(Node, Name, -32768, 0xFFFF)); }

// The index is the Align value, alLeft to alJustify. It is used to turn a name into a number when
// reading and a number into a name when writing.
const char* const AlignNames[] = {"Left", "Right", "Center", "Justify"};

} // namespace

// ---- text records ----

TSWFRGBA& TSWFTextRecord::GetTextColor() {
  // The colour's RGBA form is fixed by HasAlpha when it is first created. Later changes to
  // HasAlpha only choose which form is read or written.
  if (!FTextColor) FTextColor = std::make_unique<TSWFRGBA>(HasAlpha);
  HasColor = true;
  return *FTextColor;
}

void TSWFTextRecord::Assign(const TSWFTextRecord& Source) {
  HasColor = Source.HasColor, HasFont = Source.HasFont, HasXOffset = Source.HasXOffset, HasYOffset = Source.HasYOffset;
  HasAlpha = Source.HasAlpha;
  Reserved = Source.Reserved;
  // The setters raise HasFont, HasXOffset and HasYOffset again, so these flags match the source's
  // flags copied above.
  if (Source.HasFont) SetFontId(Source.FFontId), SetTextHeight(Source.FTextHeight);
  if (Source.HasColor && Source.FTextColor) GetTextColor().Assign(*Source.FTextColor);
  if (Source.HasXOffset) SetXOffset(Source.FXOffset);
  if (Source.HasYOffset) SetYOffset(Source.FYOffset);
  GlyphEntries = Source.GlyphEntries;
}

void TSWFTextRecord::ReadFromStream(TTagBody& B, uint8_t Flags, uint8_t GlyphBits, uint8_t AdvanceBits) {
  TBitsEngine& BE = B.BE;
  // The layout of the flag byte is: bit 7 marks a record (the caller stops on a zero byte), bits
  // 6-4 are reserved, and bits 3, 2, 1 and 0 mean font, colour, Y and X. For example, 0x8D gives
  // font, colour and X.
  Reserved = (Flags >> 4) & 7;
  HasFont = Flags & 8;
  HasColor = Flags & 4;
  HasYOffset = Flags & 2;
  HasXOffset = Flags & 1;
  // A single Need covers every optional field plus the one-byte glyph count. For example, font,
  // RGB colour and X need 4+3+2+1 = 10 bytes.
  B.Need((HasFont ? 4 : 0) + (HasColor ? (HasAlpha ? 4 : 3) : 0) + (HasXOffset ? 2 : 0) + (HasYOffset ? 2 : 0) + 1, "the text record");
  if (HasFont) SetFontId(BE.ReadWord());
  if (HasColor) {
    if (HasAlpha) GetTextColor().SetRGBA(BE.ReadRGBA());
    else GetTextColor().SetRGB(BE.ReadRGB());
  }
  if (HasXOffset) SetXOffset(BE.ReadWord());
  if (HasYOffset) SetYOffset(BE.ReadWord());
  // The height belongs to the font change but comes after the offsets in the stream.
  if (HasFont) SetTextHeight(BE.ReadWord());
  uint8_t Count = BE.ReadByte();
  // The bit count is rounded up to whole bytes. For example, 10 entries of 8+12 bits take 200
  // bits, which is 25 bytes.
  B.Need((static_cast<int64_t>(Count) * (GlyphBits + AdvanceBits) + 7) / 8, "the " + std::to_string(Count) + " glyph entries");
  GlyphEntries.resize(Count);
  for (TSWFGlyphEntry& E : GlyphEntries) {
    uint32_t Index = BE.ReadBits(GlyphBits);
    // A GlyphBits value up to 32 can hold an index that does not fit the 16-bit GlyphIndex.
    if (Index > 0xFFFF) B.Malformed("the glyph index " + std::to_string(Index) + " exceeds 65535");
    E.GlyphIndex = static_cast<uint16_t>(Index);
    E.GlyphAdvance = BE.ReadSBits(AdvanceBits);
  }
  // The remaining bits of the last byte are dropped, so the next flag byte is read byte-aligned.
  BE.FlushLastByte(false);
}

void TSWFTextRecord::WriteToStream(TBitsEngine& BE, uint8_t GlyphBits, uint8_t AdvanceBits) {
  // Setting 0x80 keeps the flag byte nonzero, because a zero byte ends the record list.
  BE.WriteByte(static_cast<uint8_t>(0x80 | (Reserved & 7) << 4 | HasFont << 3 | HasColor << 2 | HasYOffset << 1 | HasXOffset));
  if (HasFont) BE.WriteWord(FFontId);
  if (HasColor) {
    if (HasAlpha) BE.WriteRGBA(GetTextColor().GetRGBA());
    else BE.WriteRGB(GetTextColor().GetRGB());
  }
  // Only the low 16 bits are written, so 65516 and -20 produce the same bytes.
  if (HasXOffset) BE.WriteWord(static_cast<uint16_t>(FXOffset));
  if (HasYOffset) BE.WriteWord(static_cast<uint16_t>(FYOffset));
  if (HasFont) BE.WriteWord(FTextHeight);
  size_t I = 0;
  // A do-while loop is used so that a record with no entries still writes its header and a count
  // of 0.
  do {
    // A continuation record has no flag bits set and keeps only the Reserved bits. For example,
    // 600 entries are written as records of 255, 255 and 90 entries.
    if (I > 0) BE.WriteByte(static_cast<uint8_t>(0x80 | (Reserved & 7) << 4)); // a record that changes nothing
    size_t Count = std::min<size_t>(GlyphEntries.size() - I, 255);
    BE.WriteByte(static_cast<uint8_t>(Count));
    for (size_t E = I; E < I + Count; ++E) {
      BE.WriteBits(static_cast<uint32_t>(GlyphEntries[E].GlyphIndex), GlyphBits);
      BE.WriteBits(GlyphEntries[E].GlyphAdvance, AdvanceBits);
    }
    // Each run is padded to a byte boundary before the next flag byte.
    BE.FlushLastByte(true);
    I += Count;
  } while (I < GlyphEntries.size());
}

// Only the attributes that are present set their flags, through the setters or GetTextColor.
// Absent attributes leave the record as it is.
void TSWFTextRecord::ReadFromXML(const TXMLNode& Node, uint8_t& GlyphBits, uint8_t& AdvanceBits) {
  if (Node.HasAttribute("FontID")) SetFontId(U16(Node, "FontID"));
  if (Node.HasAttribute("Color")) {
    if (HasAlpha) GetTextColor().SetRGBA(ReadRGBAAttribute(Node, "Color"));
    else GetTextColor().SetRGB(ReadColorAttribute(Node, "Color"));
  }
  if (Node.HasAttribute("X")) SetXOffset(Word16(Node, "X"));
  if (Node.HasAttribute("Y")) SetYOffset(Word16(Node, "Y"));
  if (Node.HasAttribute("Height")) SetTextHeight(U16(Node, "Height"));
  // Reserved defaults to 0 when the attribute is absent.
  Reserved = static_cast<uint8_t>(XMLRanged(Node, "Reserved", 0, 7, 0));
  // Every child element is taken as a glyph, whatever its name.
  for (const TXMLNode& C : Node.Elements()) {
    TSWFGlyphEntry E;
    E.GlyphIndex = U16(C, "Index");
    E.GlyphAdvance = static_cast<int32_t>(XMLRanged(C, "Advance", INT32_MIN + 1, INT32_MAX));
    // The widths only grow across calls. For example, index 300 needs 9 bits, and advance -5 needs
    // 4.
    GlyphBits = static_cast<uint8_t>(std::max<uint32_t>(GlyphBits, GetBitsCount(E.GlyphIndex)));
    AdvanceBits = static_cast<uint8_t>(std::max<uint32_t>(AdvanceBits, SignedWidth(E.GlyphAdvance)));
    GlyphEntries.push_back(E);
  }
}

void TSWFTextRecord::WriteToXML(TXMLNode& Node) {
  if (HasFont) Node.SetInt("FontID", FFontId);
  if (HasColor) {
    if (HasAlpha) SetRGBAAttribute(Node, "Color", GetTextColor().GetRGBA());
    else SetColorAttribute(Node, "Color", GetTextColor().GetRGB());
  }
  if (HasXOffset) Node.SetInt("X", FXOffset);
  if (HasYOffset) Node.SetInt("Y", FYOffset);
  if (HasFont) Node.SetInt("Height", FTextHeight);
  // Reserved is written only when nonzero, which matches the reader's default of 0.
  if (Reserved & 7) Node.SetInt("Reserved", Reserved & 7);
  for (const TSWFGlyphEntry& E : GlyphEntries) {
    TXMLNode G = Node.AddChild("Glyph");
    G.SetInt("Index", E.GlyphIndex);
    G.SetInt("Advance", E.GlyphAdvance);
  }
}

// ---- DefineText, DefineText2 ----

TSWFTextRecord& TSWFDefineText::AddTextRecord() {
  TextRecords.push_back(std::make_unique<TSWFTextRecord>());
  // HasAlpha is set before any colour exists, so GetTextColor creates the colour in this tag's
  // form.
  TextRecords.back()->HasAlpha = HasAlpha;
  return *TextRecords.back();
}

void TSWFDefineText::Assign(const TBasedSWFObject& Source) {
  TSWFObject::Assign(Source);
  // If the source is another kind of object, only the base data is copied.
  auto* S = dynamic_cast<const TSWFDefineText*>(&Source);
  if (!S) return;
  // HasAlpha stays as the constructor set it: it follows the tag code.
  CharacterID = S->CharacterID;
  AdvanceBits = S->AdvanceBits;
  GlyphBits = S->GlyphBits;
  TextBounds.Assign(S->TextBounds);
  TextMatrix.Assign(S->TextMatrix);
  TextRecords.clear();
  // Each record is deep-copied through AddTextRecord, so the copies take this tag's HasAlpha.
  for (auto& R : S->TextRecords) AddTextRecord().Assign(*R);
  TrailingData = S->TrailingData;
}

void TSWFDefineText::ReadFromStream(TBitsEngine& BE) {
  TTagBody B(BE, *this);
  // The 3 bytes are the two-byte id and the first byte of the bounds.
  B.Need(3, "the character id and bounds");
  CharacterID = BE.ReadWord();
  B.Id = &CharacterID;
  TextBounds.SetRect(BE.ReadRect());
  TextMatrix.SetRec(BE.ReadMatrix());
  B.Need(2, "the glyph and advance widths");
  GlyphBits = BE.ReadByte();
  AdvanceBits = BE.ReadByte();
  // Entries are read into 32-bit values, so wider fields are rejected.
  if (GlyphBits > 32 || AdvanceBits > 32)
    B.Malformed("glyph width " + std::to_string(GlyphBits) + " and advance width " + std::to_string(AdvanceBits) + ": at most 32 bits each");
  TextRecords.clear();
  // A body that ends without the closing zero byte ends the records there too.
  while (B.Left() > 0) {
    uint8_t Flags = BE.ReadByte();
    if (Flags == 0) break;
    AddTextRecord().ReadFromStream(B, Flags, GlyphBits, AdvanceBits);
  }
  // TrailingData is whatever follows the zero byte that ended the records.
  TrailingData = B.Rest();
}

void TSWFDefineText::WriteTagBody(TBitsEngine& BE) {
  // The widths are widened and never narrowed. Larger stored widths, such as those from a read,
  // are kept, so a read followed by a write reproduces the original widths.
  for (auto& R : TextRecords)
    for (const TSWFGlyphEntry& E : R->GlyphEntries) {
      GlyphBits = static_cast<uint8_t>(std::max<uint32_t>(GlyphBits, GetBitsCount(E.GlyphIndex)));
      AdvanceBits = static_cast<uint8_t>(std::max<uint32_t>(AdvanceBits, SignedWidth(E.GlyphAdvance)));
    }
  // This check runs after widening. For example, an advance of INT32_MIN needs 33 bits and fails
  // here.
  if (GlyphBits > 32 || AdvanceBits > 32)
    throw EFormatError(GetTagName(TagID) + " " + std::to_string(CharacterID) + ": glyph entries need more than 32 bits");
  BE.WriteWord(CharacterID);
  BE.WriteRect(TextBounds.GetRectRec());
  BE.WriteMatrix(TextMatrix.GetRec());
  BE.WriteByte(GlyphBits);
  BE.WriteByte(AdvanceBits);
  for (auto& R : TextRecords) {
    // HasAlpha is pushed to each record because records can be added or changed outside
    // AddTextRecord.
    R->HasAlpha = HasAlpha;
    R->WriteToStream(BE, GlyphBits, AdvanceBits);
  }
  // The zero byte ends the records and is the byte that ReadFromStream stops on.
  BE.WriteByte(0);
  BE.WriteBytes(TrailingData.data(), TrailingData.size());
}

void TSWFDefineText::ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  (void)Settings;
  CharacterID = U16(Node, "ID");
  TextBounds.SetRect(ReadRectAttributes(Node));
  TextMatrix.SetRec(ReadMatrixElement(Node, "Matrix"));
  // G and A start at 0 and grow across all TextRecord children.
  uint8_t G = 0, A = 0;
  for (const TXMLNode& C : Node.Elements())
    if (C.NodeName() == "TextRecord") AddTextRecord().ReadFromXML(C, G, A);
  // The larger of the needed width and the attribute is kept. For example, an attribute of 12 with
  // 9 needed gives 12, and an attribute of 5 with 9 needed gives 9.
  GlyphBits = static_cast<uint8_t>(std::max<int64_t>(G, XMLRanged(Node, "GlyphBits", 0, 32, 0)));
  AdvanceBits = static_cast<uint8_t>(std::max<int64_t>(A, XMLRanged(Node, "AdvanceBits", 0, 32, 0)));
  TrailingData = HexAttribute(Node, "TrailingData");
}

void TSWFDefineText::WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  (void)Settings;
  Node.SetInt("ID", CharacterID);
  WriteRectAttributes(Node, TextBounds.GetRect());
  // The stored widths are written so that a reread keeps widths wider than the entries need.
  Node.SetInt("GlyphBits", GlyphBits);
  Node.SetInt("AdvanceBits", AdvanceBits);
  SetHexAttribute(Node, "TrailingData", TrailingData);
  WriteMatrixElement(Node, TextMatrix.GetRec(), "Matrix");
  for (auto& R : TextRecords) {
    TXMLNode C = Node.AddChild("TextRecord");
    R->HasAlpha = HasAlpha;
    R->WriteToXML(C);
  }
}

// ---- DefineEditText ----

TSWFRGBA& TSWFDefineEditText::GetTextColor() {
  if (!FTextColor) {
    // An edit field's colour is always RGBA. A new colour starts opaque, so setting only RGB gives
    // a visible colour.
    FTextColor = std::make_unique<TSWFRGBA>(true);
    FTextColor->SetA(255);
  }
  HasTextColor = true;
  return *FTextColor;
}

void TSWFDefineEditText::Assign(const TBasedSWFObject& Source) {
  TSWFObject::Assign(Source);
  auto* S = dynamic_cast<const TSWFDefineEditText*>(&Source);
  if (!S) return;
  CharacterID = S->CharacterID;
  Bounds.Assign(S->Bounds);
  AutoSize = S->AutoSize, Border = S->Border, HasFont = S->HasFont, HasLayout = S->HasLayout, HasMaxLength = S->HasMaxLength;
  HasText = S->HasText, HasTextColor = S->HasTextColor, HTML = S->HTML, Multiline = S->Multiline, NoSelect = S->NoSelect;
  Password = S->Password, ReadOnly = S->ReadOnly, UseOutlines = S->UseOutlines, WordWrap = S->WordWrap;
  HasFontClass = S->HasFontClass, WasStatic = S->WasStatic;
  // Optional values are copied only under their flags. Without the flag, the target keeps its own
  // values.
  if (HasFont || HasFontClass) FontId = S->FontId, FontHeight = S->FontHeight;
  if (HasFontClass) FontClass = S->FontClass, FClassOrigin = S->FClassOrigin;
  if (HasTextColor && S->FTextColor) GetTextColor().Assign(*S->FTextColor);
  if (HasMaxLength) MaxLength = S->MaxLength;
  if (HasLayout) Align = S->Align, LeftMargin = S->LeftMargin, RightMargin = S->RightMargin, Indent = S->Indent, Leading = S->Leading;
  VariableName = S->VariableName;
  FVariableOrigin = S->FVariableOrigin;
  if (HasText) InitialText = S->InitialText, FTextOrigin = S->FTextOrigin;
  TrailingData = S->TrailingData;
}

void TSWFDefineEditText::ReadFromStream(TBitsEngine& BE) {
  TTagBody B(BE, *this);
  B.Need(3, "the character id and bounds");
  CharacterID = BE.ReadWord();
  B.Id = &CharacterID;
  Bounds.SetRect(BE.ReadRect());
  B.Need(2, "the flags");
  // There are two flag bytes. WriteTagBody rebuilds them with the same bit positions.
  uint8_t F1 = BE.ReadByte(), F2 = BE.ReadByte();
  HasText = F1 & 0x80, WordWrap = F1 & 0x40, Multiline = F1 & 0x20, Password = F1 & 0x10;
  ReadOnly = F1 & 0x08, HasTextColor = F1 & 0x04, HasMaxLength = F1 & 0x02, HasFont = F1 & 0x01;
  HasFontClass = F2 & 0x80, AutoSize = F2 & 0x40, HasLayout = F2 & 0x20, NoSelect = F2 & 0x10;
  Border = F2 & 0x08, WasStatic = F2 & 0x04, HTML = F2 & 0x02, UseOutlines = F2 & 0x01;
  // This depends on SWFVersion, which must be set through SetSWFVersion before reading.
  const bool UTF8 = StringsAreUTF8();
  if (HasFont) {
    B.Need(2, "the font id");
    FontId = BE.ReadWord();
  }
  // The class name sits between the font id and the height, and WriteTagBody keeps that order.
  if (HasFontClass) {
    std::string C = ReadBodyString(B);
    // The conversion goes through FClassOrigin, which ToUTF8 uses again on write.
    FontClass = UTF8 ? FClassOrigin.FromUTF8(C) : C;
  }
  if (HasFont || HasFontClass) {
    B.Need(2, "the font height");
    FontHeight = BE.ReadWord();
  }
  if (HasTextColor) {
    B.Need(4, "the text colour");
    GetTextColor().SetRGBA(BE.ReadRGBA());
  }
  if (HasMaxLength) {
    B.Need(2, "the maximum length");
    MaxLength = BE.ReadWord();
  }
  if (HasLayout) {
    // The 9 bytes are the align byte plus four 16-bit words.
    B.Need(9, "the layout");
    Align = BE.ReadByte();
    LeftMargin = BE.ReadWord();
    RightMargin = BE.ReadWord();
    Indent = BE.ReadWord();
    Leading = BE.ReadWord();
  }
  // The variable name is always present in the body, even when it is empty.
  std::string V = ReadBodyString(B);
  VariableName = UTF8 ? FVariableOrigin.FromUTF8(V) : V;
  if (HasText) {
    std::string T = ReadBodyString(B);
    InitialText = UTF8 ? FTextOrigin.FromUTF8(T) : T;
  }
  TrailingData = B.Rest();
}

void TSWFDefineEditText::WriteTagBody(TBitsEngine& BE) {
  const bool UTF8 = StringsAreUTF8();
  BE.WriteWord(CharacterID);
  BE.WriteRect(Bounds.GetRectRec());
  BE.WriteByte(static_cast<uint8_t>(HasText << 7 | WordWrap << 6 | Multiline << 5 | Password << 4 | ReadOnly << 3 | HasTextColor << 2 |
                                    HasMaxLength << 1 | HasFont));
  BE.WriteByte(static_cast<uint8_t>(HasFontClass << 7 | AutoSize << 6 | HasLayout << 5 | NoSelect << 4 | Border << 3 | WasStatic << 2 |
                                    HTML << 1 | UseOutlines));
  if (HasFont) BE.WriteWord(FontId);
  if (HasFontClass) {
    // The name is converted back to UTF-8 only for movies above version 5, which mirrors the read.
    std::string C = UTF8 ? FClassOrigin.ToUTF8(FontClass) : FontClass;
    BE.WriteBytes(C.data(), C.size(), true);
  }
  if (HasFont || HasFontClass) BE.WriteWord(FontHeight);
  if (HasTextColor) BE.WriteRGBA(GetTextColor().GetRGBA());
  if (HasMaxLength) BE.WriteWord(MaxLength);
  if (HasLayout) {
    BE.WriteByte(Align);
    BE.WriteWord(LeftMargin);
    BE.WriteWord(RightMargin);
    BE.WriteWord(Indent);
    BE.WriteWord(Leading);
  }
  std::string V = UTF8 ? FVariableOrigin.ToUTF8(VariableName) : VariableName;
  // The name is written even when empty, because the reader always reads one string here.
  BE.WriteBytes(V.data(), V.size(), true);
  if (HasText) {
    std::string T;
    // When WideInitialText is not empty, it replaces InitialText. It is converted from UTF-16 to
    // UTF-8, and to the system code page for movies of version 5 or lower.
    if (!WideInitialText.empty()) {
      T = UTF16ToUTF8(WideInitialText);
      if (!UTF8) T = UTF8ToSystem(T);
    } else {
      T = UTF8 ? FTextOrigin.ToUTF8(InitialText) : InitialText;
    }
    BE.WriteBytes(T.data(), T.size(), true);
  }
  BE.WriteBytes(TrailingData.data(), TrailingData.size());
}

void TSWFDefineEditText::ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  (void)Settings;
  CharacterID = U16(Node, "ID");
  Bounds.SetRect(ReadRectAttributes(Node));
  // AutoSize and UseOutlines are read without a default, while the other flags default to false.
  // WriteToXML always writes these two.
  AutoSize = Node.GetBool("AutoSize");
  UseOutlines = Node.GetBool("UseOutlines");
  WordWrap = Node.GetBool("WordWrap", false);
  Multiline = Node.GetBool("Multiline", false);
  Password = Node.GetBool("Password", false);
  ReadOnly = Node.GetBool("ReadOnly", false);
  NoSelect = Node.GetBool("NoSelect", false);
  Border = Node.GetBool("Border", false);
  HTML = Node.GetBool("HTML", false);
  WasStatic = Node.GetBool("WasStatic", false);
  if (Node.HasAttribute("FontID")) {
    FontId = U16(Node, "FontID");
    HasFont = true;
  }
  if (Node.HasAttribute("FontClass")) {
    FontClass = FClassOrigin.FromUTF8(Node.GetString("FontClass"));
    HasFontClass = true;
  }
  // The height is read only when a font id or font class was given.
  if (HasFont || HasFontClass) FontHeight = U16(Node, "Height");
  if (Node.HasAttribute("Color")) GetTextColor().SetRGBA(ReadRGBAAttribute(Node, "Color"));
  if (Node.HasAttribute("MaxLength")) {
    MaxLength = U16(Node, "MaxLength");
    HasMaxLength = true;
  }
  if (Node.HasAttribute("Variable")) VariableName = FVariableOrigin.FromUTF8(Node.GetString("Variable"));
  if (TXMLNode L = Node.FindChild("Layout")) {
    std::string A = L.GetString("Align");
    // A name matches without regard to case, so "center" gives 2. Otherwise a number in 0..255 is
    // accepted, so "7" gives 7.
    auto Named = std::find_if(std::begin(AlignNames), std::end(AlignNames), [&](const char* N) { return SameText(A, N); });
    int64_t Value = 0;
    if (Named != std::end(AlignNames)) Align = static_cast<uint8_t>(Named - std::begin(AlignNames));
    else if (TryStrToInt64(A, Value) && Value >= 0 && Value <= 255) Align = static_cast<uint8_t>(Value);
    else throw EConvertError("attribute Align of <Layout>: '" + A + "' is none of Left, Right, Center, Justify or a number 0..255");
    LeftMargin = U16(L, "LeftMargin");
    RightMargin = U16(L, "RightMargin");
    Indent = U16(L, "Indent");
    // Leading accepts a negative value, which wraps: -20 is stored as 65516.
    Leading = Word16(L, "Leading");
    HasLayout = true;
  }
  if (TXMLNode V = Node.FindChild("Value")) {
    std::string T;
    std::vector<TXMLNode> Kids = V.ChildNodes();
    // The sources are tried in order: the Text attribute, then a single CDATA child, then the
    // element's plain text.
    if (V.HasAttribute("Text")) T = V.GetString("Text");
    else if (Kids.size() == 1 && Kids[0].NodeType() == TXMLNodeType::ntCData) T = Kids[0].NodeValue();
    else if (V.IsTextElement()) T = V.Text();
    // Line breaks that XML would turn into LF are carried as LF and put back.
    if (SameText(V.GetString("LineBreaks", ""), "CR")) std::replace(T.begin(), T.end(), '\n', '\r');
    InitialText = FTextOrigin.FromUTF8(T);
  }
  // An empty initial text keeps HasText only through the HasText attribute, which WriteToXML
  // writes for exactly that case.
  HasText = !InitialText.empty() || Node.GetBool("HasText", false);
  TrailingData = HexAttribute(Node, "TrailingData");
}

void TSWFDefineEditText::WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  (void)Settings;
  Node.SetInt("ID", CharacterID);
  WriteRectAttributes(Node, Bounds.GetRect());
  Node.SetBool("AutoSize", AutoSize);
  if (WordWrap) Node.SetBool("WordWrap", true);
  if (Multiline) Node.SetBool("Multiline", true);
  if (Password) Node.SetBool("Password", true);
  if (ReadOnly) Node.SetBool("ReadOnly", true);
  if (NoSelect) Node.SetBool("NoSelect", true);
  if (Border) Node.SetBool("Border", true);
  if (HTML) Node.SetBool("HTML", true);
  Node.SetBool("UseOutlines", UseOutlines);
  if (HasFont) Node.SetInt("FontID", FontId);
  if (HasFontClass) Node.SetString("FontClass", FClassOrigin.ToUTF8(FontClass));
  if (HasFont || HasFontClass) Node.SetInt("Height", FontHeight);
  if (HasTextColor) SetRGBAAttribute(Node, "Color", GetTextColor().GetRGBA());
  if (HasMaxLength) Node.SetInt("MaxLength", MaxLength);
  if (!VariableName.empty()) Node.SetString("Variable", FVariableOrigin.ToUTF8(VariableName));
  if (WasStatic) Node.SetBool("WasStatic", true);
  // HasText is written only when no text would show it, because the reader derives HasText from
  // non-empty text.
  if (HasText && InitialText.empty() && WideInitialText.empty()) Node.SetBool("HasText", true);
  SetHexAttribute(Node, "TrailingData", TrailingData);
  if (HasLayout) {
    TXMLNode L = Node.AddChild("Layout");
    // Values 0..3 are written as names and any other value as a number. ReadFromXML accepts both.
    if (Align < 4) L.SetString("Align", AlignNames[Align]);
    else L.SetInt("Align", Align);
    L.SetInt("LeftMargin", LeftMargin);
    L.SetInt("RightMargin", RightMargin);
    L.SetInt("Indent", Indent);
    L.SetInt("Leading", Leading);
  }
  // The Value element is filled only when HasText is also set.
  if (!WideInitialText.empty() || !InitialText.empty()) {
    TXMLNode V = Node.AddChild("Value");
    if (HasText) {
      std::string T = WideInitialText.empty() ? FTextOrigin.ToUTF8(InitialText) : UTF16ToUTF8(WideInitialText);
      // A text without CR goes into CDATA unchanged.
      if (T.find('\r') == std::string::npos) {
        V.AddCDATA(T);
      } else if (T.find('\n') == std::string::npos) {
        // XML reads CR as LF: carry the text with LF and say so.
        std::replace(T.begin(), T.end(), '\r', '\n');
        V.SetString("LineBreaks", "CR");
        V.AddCDATA(T);
      } else {
        V.SetString("Text", T); // mixed line breaks: an attribute keeps each one
      }
    }
  }
}

// ---- CSMTextSettings ----

void TSWFCSMTextSettings::Assign(const TBasedSWFObject& Source) {
  TSWFObject::Assign(Source);
  if (auto* S = dynamic_cast<const TSWFCSMTextSettings*>(&Source)) {
    GridFit = S->GridFit, Sharpness = S->Sharpness, TextID = S->TextID, Thickness = S->Thickness, UseFlashType = S->UseFlashType;
    ReservedBits = S->ReservedBits, Reserved = S->Reserved, TrailingData = S->TrailingData;
  }
}

void TSWFCSMTextSettings::ReadFromStream(TBitsEngine& BE) {
  TTagBody B(BE, *this);
  B.Need(2, "the text id");
  TextID = BE.ReadWord();
  B.Id = &TextID;
  // The 9 bytes are the flag byte plus two 4-byte floats. The reserved byte after them is
  // optional.
  B.Need(9, "the flags, thickness and sharpness");
  uint8_t F = BE.ReadByte();
  // The bits split as 7-6, 5-3 and 2-0. For example, 0x4A gives UseFlashType 1, GridFit 1 and
  // ReservedBits 2.
  UseFlashType = F >> 6;
  GridFit = (F >> 3) & 7;
  ReservedBits = F & 7;
  Thickness = BE.ReadSingle();
  Sharpness = BE.ReadSingle();
  // A body that ends after the floats reads Reserved as 0. The writer always writes that byte, so
  // such a tag comes back one byte longer.
  Reserved = B.Left() > 0 ? BE.ReadByte() : 0;
  TrailingData = B.Rest();
}

void TSWFCSMTextSettings::WriteTagBody(TBitsEngine& BE) {
  BE.WriteWord(TextID);
  // The masks keep each field inside its bits, so out-of-range values cannot spill into the
  // neighbouring fields.
  BE.WriteByte(static_cast<uint8_t>((UseFlashType & 3) << 6 | (GridFit & 7) << 3 | (ReservedBits & 7)));
  BE.WriteSingle(Thickness);
  BE.WriteSingle(Sharpness);
  BE.WriteByte(Reserved);
  BE.WriteBytes(TrailingData.data(), TrailingData.size());
}

void TSWFCSMTextSettings::ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  (void)Settings;
  TextID = U16(Node, "ID");
  // The range 0..3 matches the 2-bit field.
  UseFlashType = static_cast<uint8_t>(XMLRanged(Node, "UseFlashType", 0, 3));
  GridFit = static_cast<uint8_t>(XMLRanged(Node, "GridFit", 0, 7));
  Thickness = static_cast<float>(Node.GetFloat("Thickness"));
  Sharpness = static_cast<float>(Node.GetFloat("Sharpness"));
  ReservedBits = static_cast<uint8_t>(XMLRanged(Node, "ReservedBits", 0, 7, 0));
  Reserved = static_cast<uint8_t>(XMLRanged(Node, "Reserved", 0, 255, 0));
  TrailingData = HexAttribute(Node, "TrailingData");
}

void TSWFCSMTextSettings::WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  (void)Settings;
  Node.SetInt("ID", TextID);
  Node.SetInt("UseFlashType", UseFlashType);
  Node.SetInt("GridFit", GridFit);
  Node.SetSingle("Thickness", Thickness);
  Node.SetSingle("Sharpness", Sharpness);
  // Both reserved values are written only when nonzero, which matches the reader's default of 0.
  if (ReservedBits) Node.SetInt("ReservedBits", ReservedBits);
  if (Reserved) Node.SetInt("Reserved", Reserved);
  SetHexAttribute(Node, "TrailingData", TrailingData);
}

} // namespace quire
