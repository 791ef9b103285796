/*
 * Reads and writes the font tags (DefineFont, DefineFontInfo and Info2, DefineFont2 and 3,
 * DefineFontAlignZones) between SWF tag bodies and XML elements, along with helpers that the text
 * tags also use. Each stream reader wraps the body in a TTagBody, which keeps reads inside the
 * tag's BodySize and turns a shortfall into an EFormatError naming the tag and its id. Bytes left
 * after the known fields are kept as TrailingData and written back. Glyph outlines go through
 * ReadGlyph and WriteGlyph, with each glyph's index-width byte kept in GlyphIndexBits, and long
 * fixed-width tables go through ReadTable and WriteTable, which work in place in a memory stream
 * when they can. A DefineFont read leaves its glyph count in GlyphCount and GlyphCountFontId, and
 * a later DefineFontInfo read for the same font id checks its code count against it, so the order
 * of reads matters.
 */
#include "swf/tags/Fonts.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "platform/Files.h"
#include "platform/Text.h"
#include "swf/core/XmlHelpers.h"

namespace quire {

// Set by each DefineFont stream read, overwriting the previous one, and paired with that font's id
// in GlyphCountFontId. DefineFontInfo::ReadFromStream checks against it only when its own font id
// matches.
uint16_t GlyphCount = 0;
uint16_t GlyphCountFontId = 0;

// Keeps both the UTF-8 bytes and the system text made from them. ToUTF8 can then return the exact
// original bytes for unchanged text, even where the conversion would not give them back.
std::string TStoredUTF8::FromUTF8(const std::string& UTF8) {
  FStored = UTF8;
  FHeld = UTF8ToSystem(UTF8);
  FKnown = true;
  return FHeld;
}

// Only text equal to what FromUTF8 last returned gets the stored bytes back; any edited text goes
// through SystemToUTF8.
std::string TStoredUTF8::ToUTF8(const std::string& Value) const {
  if (FKnown && Value == FHeld) return FStored;
  return SystemToUTF8(Value);
}

// ---- helpers shared with the text tags ----

TTagBody::TTagBody(TBitsEngine& ABE, const TSWFObject& ATag) : BE(ABE), Tag(ATag) {
  // End is clamped to the stream's size, so a BodySize that claims more than the stream holds
  // makes Left() report the real shortfall instead of letting reads run past the data.
  Start = BE.Stream->Position();
  End = std::min<int64_t>(Start + ATag.BodySize, BE.Stream->Size());
}

void TTagBody::Malformed(const std::string& What, int64_t At) const {
  // Positions in messages are relative to the body's start. For example, a body starting at stream
  // byte 1000 with the reader at 1012 reports body byte 12.
  if (At < 0) At = Pos() - Start;
  std::string Name = GetTagName(Tag.TagID);
  // Id is set by the readers once the font id has been read, so only errors raised after that
  // point name the font.
  if (Id) Name += " " + std::to_string(*Id);
  throw EFormatError(Name + " (tag " + std::to_string(Tag.TagID) + "): " + What + " (at body byte " + std::to_string(At) + ")");
}

// Reports the bytes left as no fewer than 0, since a seek can leave the position beyond End.
void TTagBody::Need(int64_t Count, const std::string& What) const {
  if (Left() < Count)
    Malformed(What + " needs " + std::to_string(Count) + " bytes, " + std::to_string(std::max<int64_t>(Left(), 0)) + " left");
}

void TTagBody::Seek(int64_t BodyOffset) {
  // The engine's last byte is flushed before the position moves, so the next read starts at
  // exactly Start + BodyOffset.
  BE.FlushLastByte(false);
  BE.Stream->SetPosition(Start + BodyOffset);
}

// Returns every byte from the current position up to End, or an empty buffer when none are left,
// and in both cases leaves the stream at End. The readers rely on this to finish a tag at its
// boundary.
std::vector<uint8_t> TTagBody::Rest() {
  BE.FlushLastByte(false);
  std::vector<uint8_t> R;
  if (Left() > 0) {
    R.resize(static_cast<size_t>(Left()));
    BE.ReadBytes(R.data(), R.size());
  }
  BE.Stream->SetPosition(End);
  return R;
}

int64_t XMLRanged(const TXMLNode& Node, const char* Name, int64_t Min, int64_t Max) {
  // Raises EConvertError naming the attribute, the element and the allowed range for any value
  // outside Min..Max.
  int64_t V = Node.GetInt(Name);
  if (V < Min || V > Max)
    throw EConvertError("attribute " + std::string(Name) + " of <" + Node.NodeName() + ">: " + std::to_string(V) + " is outside " +
                        std::to_string(Min) + ".." + std::to_string(Max));
  return V;
}

int64_t XMLRanged(const TXMLNode& Node, const char* Name, int64_t Min, int64_t Max, int64_t Default) {
  // Default is used only when the attribute is absent; a value that is present but out of range
  // still raises.
  return Node.HasAttribute(Name) ? XMLRanged(Node, Name, Min, Max) : Default;
}

// An absent attribute is read as empty hex text.
std::vector<uint8_t> HexAttribute(const TXMLNode& Node, const char* Name) { return HexTextToBin(Node.GetString(Name, "")); }

void SetHexAttribute(TXMLNode& Node, const char* Name, const std::vector<uint8_t>& Data) {
  // An empty buffer writes no attribute at all, which pairs with HexAttribute's treatment of an
  // absent one.
  if (!Data.empty()) Node.SetString(Name, BinToHexText(Data));
}

namespace {

// A length-prefixed font name: Name is the text up to the first zero byte (converted from UTF-8
// when UTF8), Tail the rest of the field.
void ReadFontName(TTagBody& B, std::string& Name, std::string& Tail, bool UTF8, TStoredUTF8& Origin) {
  // The length byte L covers the whole field. Bytes from the first zero onward are kept in Tail,
  // so a padded or zero-terminated name round-trips: the field "Arial\0" with L = 6 gives Name
  // "Arial" and Tail "\0".
  B.Need(1, "the font name length");
  uint8_t L = B.BE.ReadByte();
  B.Need(L, "the font name");
  std::string Raw(L, '\0');
  if (L) B.BE.ReadBytes(Raw.data(), L);
  size_t Z = Raw.find('\0');
  // Tail starts with the zero byte itself. Without any zero byte, Tail is empty.
  Tail = Z == std::string::npos ? std::string() : Raw.substr(Z);
  // When no zero byte is found, Z is npos and the min keeps the whole field as the name.
  Raw.resize(std::min(Z, Raw.size()));
  // Only the name part is converted, and Origin remembers its UTF-8 bytes for WriteFontName.
  Name = UTF8 ? Origin.FromUTF8(Raw) : Raw;
}

void WriteFontName(TBitsEngine& BE, const TSWFObject& Tag, uint16_t Id, const std::string& Name, const std::string& Tail, bool UTF8,
                   const TStoredUTF8& Origin) {
  // The length byte written is the converted name plus the tail. For example, "Arial" with a tail
  // of "\0" gives 6. A total above 255 cannot fit the byte, so it raises instead of writing a
  // wrapped length.
  std::string N = UTF8 ? Origin.ToUTF8(Name) : Name;
  size_t Size = N.size() + Tail.size();
  if (Size > 255)
    throw EFormatError(GetTagName(Tag.TagID) + " " + std::to_string(Id) + ": the font name takes " + std::to_string(Size) +
                       " bytes; its field holds at most 255");
  BE.WriteByte(static_cast<uint8_t>(Size));
  BE.WriteBytes(N.data(), N.size());
  BE.WriteBytes(Tail.data(), Tail.size());
}

// Tables of fixed-size records read or written as one block of bytes: in place in a memory
// stream where the bytes are there (reading) or there is room after its data and no pending bits
// (writing), else through a buffer of their own.
const uint8_t* TableIn(TBitsEngine& BE, size_t Size, std::vector<uint8_t>& Spare) {
  // AsMemoryStream gives null for other stream kinds, which leaves only the copy through Spare.
  TMemoryStream* M = BE.Stream->AsMemoryStream();
  // When the memory stream can hand out Size bytes in place, they are used directly. Otherwise
  // Spare receives a copy read through the engine, and the returned pointer then lives only as
  // long as Spare.
  if (const uint8_t* P = M ? M->ReadInPlace(static_cast<int64_t>(Size)) : nullptr) return P;
  Spare.assign(Size, 0);
  BE.ReadBytes(Spare.data(), Size);
  return Spare.data();
}
// The writing counterpart of TableIn. The caller fills Data() with exactly Size bytes and then
// calls Commit, and the bytes become part of the output only at Commit. This happens either by
// committing the room appended to the memory stream or by writing the spare buffer through the
// engine.
class TTableOut {
public:
  TTableOut(TBitsEngine& BE, size_t Size) : FBE(BE), FSize(Size) {
    // Room is appended in place only when no bits are pending. Pending bits would have to be
    // written before these bytes, and in-place room would skip them.
    FMem = BE.BitCount == 0 ? BE.Stream->AsMemoryStream() : nullptr;
    FData = FMem ? FMem->AppendRoom(static_cast<int64_t>(Size)) : nullptr;
    // When the memory stream gives no room, FMem is cleared so that Commit writes the spare buffer
    // through the engine.
    if (!FData) {
      FMem = nullptr;
      FSpare.resize(Size);
      FData = FSpare.data();
    }
  }
  uint8_t* Data() { return FData; }
  void Commit() {
    if (FMem) FMem->CommitWrite(static_cast<int64_t>(FSize));
    else FBE.WriteBytes(FData, FSize);
  }

private:
  TBitsEngine& FBE;
  size_t FSize;
  TMemoryStream* FMem;
  uint8_t* FData;
  std::vector<uint8_t> FSpare;
};

// Little-endian fields 1, 2 or 4 bytes wide.
template <class TSet> void ReadTable(TBitsEngine& BE, size_t Count, int Width, TSet&& Set) {
  std::vector<uint8_t> Spare;
  // Count entries of Width bytes each, read as one block. Each entry is decoded little-endian and
  // passed to Set with its index; for example, Width 2 with the bytes 34 12 gives 0x1234.
  const uint8_t* P = TableIn(BE, Count * static_cast<size_t>(Width), Spare);
  for (size_t I = 0; I < Count; ++I, P += Width)
    Set(I, Width == 1 ? P[0] : Width == 2 ? static_cast<uint32_t>(P[0] | P[1] << 8) : static_cast<uint32_t>(P[0] | P[1] << 8 | P[2] << 16) | static_cast<uint32_t>(P[3]) << 24);
}
template <class TGet> void WriteTable(TBitsEngine& BE, size_t Count, int Width, TGet&& Get) {
  // Each value from Get is stored little-endian in its low Width bytes and any higher bits are
  // dropped, so Width 2 with 0x12345 stores 45 23.
  TTableOut Out(BE, Count * static_cast<size_t>(Width));
  uint8_t* P = Out.Data();
  for (size_t I = 0; I < Count; ++I, P += Width) {
    const uint32_t V = Get(I);
    for (int K = 0; K < Width; ++K) P[K] = static_cast<uint8_t>(V >> (8 * K));
  }
  Out.Commit();
}

uint8_t ReadGlyph(TBitsEngine& BE, TSWFGlyphOutline& G) {
  // The index-width byte holds the fill-index bits in its high nibble and the line-index bits in
  // its low nibble. It is returned so the caller can keep it in GlyphIndexBits and write the same
  // widths back.
  uint8_t W = BE.ReadByte();
  ReadShapeRecords(BE, G, W >> 4, W & 15, nullptr);
  return W;
}

// High nibble 1 gives one fill-index bit; low nibble 0 gives no line-index bits.
constexpr uint8_t DefaultGlyphIndexBits = 0x10; // one fill, no line styles

// A glyph: its index-width byte (Stored, widened where the records select higher indices) and its
// records. With SelectFill1 (DefineFont2/3) a glyph whose first record selects no fill, or fill 0 as
// fill style 1, is made to select fill 1 as fill style 1, so that it is drawn.
void WriteGlyph(TBitsEngine& BE, TSWFGlyphOutline& G, bool SelectFill1, uint8_t Stored) {
  // Only a first record that is a style change is examined; glyphs that start with an edge are
  // written as they are.
  if (SelectFill1 && !G.empty() && G[0]->RecordKind == srStyleChange) {
    auto* S = static_cast<TSWFStyleChangeRecord*>(G[0].get());
    // Matches a first record that selects neither fill style, or one that sets fill style 1 to
    // index 0.
    if ((!S->StateFillStyle0 && !S->StateFillStyle1) || (S->StateFillStyle1 && S->Fill1Id == 0)) {
      // Fill style 0 is dropped, and the line style is set to 0 only when the record does not
      // already select one, so existing line choices survive.
      S->StateFillStyle0 = false;
      if (!S->StateLineStyle) S->SetLine(0);
      S->SetFill1(1);
    }
  }
  uint8_t FillBits = 0, LineBits = 0;
  // The widths are the larger of what the records need and the stored ones, so a glyph stored
  // wider than it needs keeps its byte. For example, Stored 0x21 with records needing one fill bit
  // and no line bits gives 2 and 1, which writes 0x21 again.
  ShapeRecordIndexBits(G, 0, 0, FillBits, LineBits);
  FillBits = std::max<uint8_t>(FillBits, Stored >> 4);
  LineBits = std::max<uint8_t>(LineBits, Stored & 15);
  // Each width has only a 4-bit nibble, so an index needing more than 15 bits has no encoding.
  if (FillBits > 15 || LineBits > 15) throw EFormatError("a glyph selects a style index too large for its 4-bit index width");
  BE.WriteByte(static_cast<uint8_t>(FillBits << 4 | LineBits));
  WriteShapeRecords(BE, G, FillBits, LineBits, true, false);
}

// Every glyph of Font written one after the other into Data; Offsets gets each glyph's start.
void WriteGlyphs(TSWFDefineFont& Font, bool SelectFill1, TMemoryStream& Data, std::vector<uint32_t>& Offsets) {
  // Room made at once: the glyphs usually take what they took when the tag was read.
  Data.Reserve(Font.BodySize);
  // Offsets are positions within Data; the callers add the offset table's size when writing them.
  Offsets.reserve(Font.GlyphShapeTable.size() + 1);
  TBitsEngine GE(Data);
  for (size_t I = 0; I < Font.GlyphShapeTable.size(); ++I) {
    Offsets.push_back(static_cast<uint32_t>(Data.Size()));
    // A glyph with no stored index-width byte (one added after reading) falls back to one fill bit
    // and no line bits.
    WriteGlyph(GE, Font.GlyphShapeTable[I], SelectFill1, I < Font.GlyphIndexBits.size() ? Font.GlyphIndexBits[I] : DefaultGlyphIndexBits);
  }
}

// A "Glyph" element's index widths when they are not the default (its records follow as children).
void WriteGlyphAttributes(TXMLNode& G, TSWFDefineFont& Font, size_t I) {
  // G is a new "Glyph" element: no "IndexBits" yet.
  if (I < Font.GlyphIndexBits.size() && Font.GlyphIndexBits[I] != DefaultGlyphIndexBits) G.AddInt("IndexBits", Font.GlyphIndexBits[I]);
}
// Pushes one index-width entry and one outline per element, so GlyphIndexBits stays the same
// length as GlyphShapeTable. IndexBits defaults to 0x10 and may be 0..255.
void ReadGlyphElement(const TXMLNode& G, TSWFDefineFont& Font) {
  Font.GlyphIndexBits.push_back(static_cast<uint8_t>(XMLRanged(G, "IndexBits", 0, 0xFF, DefaultGlyphIndexBits)));
  Font.GlyphShapeTable.emplace_back();
  ReadEdgesFromXML(G, Font.GlyphShapeTable.back(), true);
}

// Both raise EConvertError for values outside the unsigned range of their field.
uint16_t U16(const TXMLNode& Node, const char* Name) { return static_cast<uint16_t>(XMLRanged(Node, Name, 0, 0xFFFF)); }
uint8_t U8(const TXMLNode& Node, const char* Name) { return static_cast<uint8_t>(XMLRanged(Node, Name, 0, 0xFF)); }
// A 16-bit field written as unsigned but also read as signed.
uint16_t Word16(const TXMLNode& Node, const char* Name) { return static_cast<uint16_t>(XMLRanged(Node, Name, -32768, 0xFFFF)); }
// The name tail comes back from the hex attribute "NameTail"; an absent attribute gives an empty
// tail.
std::string TailAttribute(const TXMLNode& Node) {
  std::vector<uint8_t> B = HexAttribute(Node, "NameTail");
  return std::string(B.begin(), B.end());
}
void SetTailAttribute(TXMLNode& Node, const std::string& Tail) {
  SetHexAttribute(Node, "NameTail", std::vector<uint8_t>(Tail.begin(), Tail.end()));
}

// Index 0 names the XML data file and index 1 the raw tag-body file; Settings.FontFileType 1
// selects the second.
const char* const FontFileTypes[] = {"AC", "bytecode"};

} // namespace

// ---- DefineFont ----

void TSWFDefineFont::Assign(const TBasedSWFObject& Source) {
  // The base fields are copied for any Source; the font's own fields are copied only when Source
  // is a DefineFont or derived from it.
  TSWFObject::Assign(Source);
  auto* S = dynamic_cast<const TSWFDefineFont*>(&Source);
  if (!S) return;
  FontId = S->FontId;
  GlyphShapeTable.clear();
  GlyphIndexBits.clear();
  for (auto& G : S->GlyphShapeTable) {
    // Each outline is rebuilt through CopyShapeRecords into a new entry of this font's table.
    GlyphShapeTable.emplace_back();
    CopyShapeRecords(G, GlyphShapeTable.back());
  }
  GlyphIndexBits = S->GlyphIndexBits;
  TrailingData = S->TrailingData;
}

void TSWFDefineFont::ReadFromStream(TBitsEngine& BE) {
  TTagBody B(BE, *this);
  B.Need(2, "the font id");
  FontId = BE.ReadWord();
  B.Id = &FontId;
  GlyphShapeTable.clear();
  GlyphIndexBits.clear();
  // T is the body offset of the offset table, and every glyph offset is measured from it.
  const int64_t T = B.Pos() - B.Start; // the offset table
  uint16_t N = 0;
  // The first offset points just past the table, and the table holds 2 bytes per glyph, so half of
  // it is the glyph count. For example, a first offset of 12 means 6 glyphs. With fewer than 2
  // bytes after the id, the font has no glyphs.
  if (B.Left() >= 2) {
    uint16_t First = BE.ReadWord();
    N = First / 2;
    if (N > 0) {
      // Goes back to T so the first offset is read again along with the rest.
      B.Seek(T);
      B.Need(2 * static_cast<int64_t>(N), "the offset table of " + std::to_string(N) + " glyphs");
      std::vector<uint16_t> Offsets(N);
      for (uint16_t& O : Offsets) O = BE.ReadWord();
      GlyphShapeTable.reserve(N);
      GlyphIndexBits.reserve(N);
      const int64_t DataSize = B.End - B.Start - T;
      int64_t Furthest = T + 2 * static_cast<int64_t>(N);
      for (uint16_t I = 0; I < N; ++I) {
        if (Offsets[I] < 2 * N || Offsets[I] >= DataSize)
          B.Malformed("glyph " + std::to_string(I) + " has the offset " + std::to_string(Offsets[I]) + ", outside the glyph data (" +
                          std::to_string(2 * N) + ".." + std::to_string(DataSize - 1) + ")",
                      T + 2 * I);
        // Glyphs are read at their offsets in table order, so offsets that are out of order or
        // shared are taken as they stand.
        B.Seek(T + Offsets[I]);
        GlyphShapeTable.emplace_back();
        GlyphIndexBits.push_back(ReadGlyph(BE, GlyphShapeTable.back()));
        // Furthest tracks the end of whichever glyph reaches furthest. After the loop, the
        // position moves there (clamped to End), so only bytes beyond every glyph become
        // TrailingData.
        Furthest = std::max(Furthest, B.Pos() - B.Start);
      }
      B.Seek(std::min(Furthest, B.End - B.Start));
    }
  }
  GlyphCount = N;
  // Records this font's glyph count for a later DefineFontInfo read of the same font id.
  GlyphCountFontId = FontId;
  TrailingData = B.Rest();
}

void TSWFDefineFont::WriteTagBody(TBitsEngine& BE) {
  BE.WriteWord(FontId);
  if (GlyphShapeTable.empty()) {
    // A font with no glyphs writes a single zero offset. The reader then takes a first offset of 0
    // as no glyphs, and the trailing data follows.
    BE.WriteWord(0);
  } else {
    TMemoryStream Data;
    std::vector<uint32_t> Offsets;
    // DefineFont glyphs are written without the fill-1 selection that DefineFont2 and 3 apply.
    WriteGlyphs(*this, false, Data, Offsets);
    const uint64_t Table = 2 * static_cast<uint64_t>(GlyphShapeTable.size());
    // Only the last glyph's start has to fit the 16-bit field. For example, 3 glyphs (a 6-byte
    // table) with the last starting at 0xFFF0 give 0xFFF6, which still fits.
    if (Table + Offsets.back() > 0xFFFF)
      throw EFormatError("DefineFont " + std::to_string(FontId) + ": " + std::to_string(GlyphShapeTable.size()) + " glyphs of " +
                         std::to_string(Data.Size()) + " bytes do not fit the 16-bit offsets of this tag (DefineFont2 has 32-bit ones)");
    // Offsets are written relative to the table's start, matching what ReadFromStream checks.
    for (uint32_t O : Offsets) BE.WriteWord(static_cast<uint16_t>(Table + O));
    BE.WriteBytes(Data.Memory(), static_cast<size_t>(Data.Size()));
  }
  BE.WriteBytes(TrailingData.data(), TrailingData.size());
}

void TSWFDefineFont::WriteGlyphData(TXMLNode& Node, TXMLReadWriteSettings& Settings, const std::function<void(TXMLNode&)>& AddChildren) {
  // Without external font data, the glyph elements go straight into Node.
  if (!Settings.IsExternal(dkFont)) {
    AddChildren(Node);
    return;
  }
  std::string Name = Settings.GetNextFileName(dkFont);
  std::string Dir = Settings.GetDataDir(dkFont);
  if (!Dir.empty()) ForceDirectories(Dir);
  std::string Path = Dir + Name;
  // Any existing file at the path is deleted before the new one is written.
  DeleteFile(Path);
  bool ByteCode = Settings.FontFileType == 1;
  if (ByteCode) {
    TMemoryStream M;
    TBitsEngine E(M);
    // The raw file holds the whole tag body (id, glyphs, layout and trailing data), which
    // GlyphSource reads back through ReadFromStream.
    WriteTagBody(E);
    // Pending bits are written out before the buffer is saved.
    E.FlushLastByte(true);
    WriteFileBytes(Path, M.Memory(), static_cast<size_t>(M.Size()));
  } else {
    // The XML file holds a detached copy of Node filled by AddChildren, after a UTF-8 declaration
    // line.
    std::string Text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + Node.DetachedXML(AddChildren);
    WriteFileBytes(Path, reinterpret_cast<const uint8_t*>(Text.data()), Text.size());
  }
  // Node points at the file through its path relative to the data directory.
  Node.SetString("File", Settings.GetRelativeDataDir(dkFont) + Name);
  Node.SetString("FileType", FontFileTypes[ByteCode ? 1 : 0]);
}

TXMLNode TSWFDefineFont::GlyphSource(const TXMLNode& Node, TXMLReadWriteSettings& Settings, TXMLDocument& Doc) {
  // Without a "File" attribute, the glyphs are children of Node itself.
  if (!Node.HasAttribute("File")) return Node;
  std::string Path = Settings.ExpandPath(dkFont, Node.GetString("File"));
  // A raw tag-body file is parsed at once into this font. The empty node returned tells the caller
  // there is nothing left to read from XML.
  if (SameText(Node.GetString("FileType", ""), FontFileTypes[1])) {
    std::vector<uint8_t> Body = ReadFileBytes(Path);
    TMemoryStream M;
    M.SetPointer(Body.data(), static_cast<int64_t>(Body.size()));
    TBitsEngine E(M);
    // BodySize is set to the file's length so that TTagBody bounds the read to the file.
    BodySize = static_cast<uint32_t>(Body.size());
    ReadFromStream(E);
    return TXMLNode();
  }
  // Doc belongs to the caller so that the returned element stays valid while the caller walks it.
  Doc.LoadFromFile(Path);
  return Doc.DocumentElement();
}

void TSWFDefineFont::ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  // The id and trailing data are read first. A raw tag-body file then replaces both with the
  // values it holds.
  FontId = U16(Node, "ID");
  TrailingData = HexAttribute(Node, "TrailingData");
  TXMLDocument Doc;
  TXMLNode Source = GlyphSource(Node, Settings, Doc);
  if (!Source) return;
  // Each child element is read as one glyph.
  for (const TXMLNode& C : Source.Elements()) ReadGlyphElement(C, *this);
}

void TSWFDefineFont::WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  auto Attributes = [&] {
    SetHexAttribute(Node, "TrailingData", TrailingData);
    Node.SetInt("ID", FontId);
  };
  // The font's attributes follow the data file's ("File", "FileType") and precede glyph elements.
  const bool ToFile = Settings.IsExternal(dkFont) && !GlyphShapeTable.empty();
  if (!ToFile) Attributes();
  if (!GlyphShapeTable.empty())
    WriteGlyphData(Node, Settings, [this](TXMLNode& N) {
      for (size_t I = 0; I < GlyphShapeTable.size(); ++I) {
        TXMLNode G = N.AddChild("Glyph");
        // Num is the glyph's index; the readers take glyphs in element order and skip it.
        G.AddInt("Num", static_cast<int64_t>(I)); // a new element: no earlier attribute to find
        WriteGlyphAttributes(G, *this, I);
        WriteEdgesToXML(G, GlyphShapeTable[I], true);
      }
    });
  if (ToFile) Attributes();
}

// ---- DefineFontInfo, DefineFontInfo2 ----

void TSWFDefineFontInfo::Assign(const TBasedSWFObject& Source) {
  TSWFObject::Assign(Source);
  // Only the base fields are copied when Source is not a DefineFontInfo.
  auto* S = dynamic_cast<const TSWFDefineFontInfo*>(&Source);
  if (!S) return;
  CodeTable = S->CodeTable;
  FontFlagsANSI = S->FontFlagsANSI, FontFlagsBold = S->FontFlagsBold, FontFlagsItalic = S->FontFlagsItalic;
  FontFlagsShiftJIS = S->FontFlagsShiftJIS, FontFlagsSmallText = S->FontFlagsSmallText, FontFlagsWideCodes = S->FontFlagsWideCodes;
  FontId = S->FontId;
  FontName = S->FontName;
  SWFVersion = S->SWFVersion;
  ReservedFlags = S->ReservedFlags;
  FontNameTail = S->FontNameTail;
  TrailingData = S->TrailingData;
  FNameOrigin = S->FNameOrigin;
}

void TSWFDefineFontInfo::ReadFromStream(TBitsEngine& BE) {
  TTagBody B(BE, *this);
  B.Need(2, "the font id");
  FontId = BE.ReadWord();
  B.Id = &FontId;
  ReadFontName(B, FontName, FontNameTail, NameIsUTF8(), FNameOrigin);
  // Info2 has a language byte after the flags byte, so it needs 2 bytes here.
  B.Need(IsInfo2() ? 2 : 1, "the flags");
  uint8_t F = BE.ReadByte();
  // Only the top two bits are kept as reserved; the six lower bits each map to a flag.
  ReservedFlags = F & 0xC0;
  FontFlagsSmallText = F & 0x20;
  FontFlagsShiftJIS = F & 0x10;
  FontFlagsANSI = F & 0x08;
  FontFlagsItalic = F & 0x04;
  FontFlagsBold = F & 0x02;
  FontFlagsWideCodes = F & 0x01;
  // The language code is a field of the Info2 subclass; the cast takes IsInfo2() to mark an object
  // of that class.
  if (IsInfo2()) static_cast<TSWFDefineFontInfo2*>(this)->LanguageCode = BE.ReadByte();
  // Info2 codes are 2 bytes each. DefineFontInfo codes are 2 bytes only with the WideCodes flag.
  const int Width = IsInfo2() || FontFlagsWideCodes ? 2 : 1;
  // The rest of the body is split into whole codes, and any odd byte is kept as trailing data. For
  // example, 7 bytes at width 2 give 3 codes and 1 trailing byte.
  const int64_t Count = B.Left() / Width;
  // The check applies only when the last DefineFont read was for this same font id.
  if (GlyphCountFontId == FontId && Count < GlyphCount)
    B.Malformed("the body holds " + std::to_string(Count) + " character codes, but DefineFont " + std::to_string(FontId) + " has " +
                std::to_string(GlyphCount) + " glyphs");
  CodeTable.resize(static_cast<size_t>(Count));
  for (uint16_t& C : CodeTable) C = Width == 2 ? BE.ReadWord() : BE.ReadByte();
  TrailingData = B.Rest();
}

void TSWFDefineFontInfo::WriteTagBody(TBitsEngine& BE) {
  BE.WriteWord(FontId);
  WriteFontName(BE, *this, FontId, FontName, FontNameTail, NameIsUTF8(), FNameOrigin);
  // A code above 255 cannot fit one byte, so the wide flag is set on the object before the flags
  // byte is built from it.
  if (std::any_of(CodeTable.begin(), CodeTable.end(), [](uint16_t C) { return C > 255; })) FontFlagsWideCodes = true;
  // The bit layout is the reverse of the reader's: reserved bits 7-6, then SmallText, ShiftJIS,
  // ANSI, Italic, Bold, WideCodes from bit 5 down to bit 0.
  BE.WriteByte(static_cast<uint8_t>((ReservedFlags & 0xC0) | FontFlagsSmallText << 5 | FontFlagsShiftJIS << 4 | FontFlagsANSI << 3 |
                                    FontFlagsItalic << 2 | FontFlagsBold << 1 | FontFlagsWideCodes));
  if (IsInfo2()) BE.WriteByte(static_cast<const TSWFDefineFontInfo2*>(this)->LanguageCode);
  const bool Wide = IsInfo2() || FontFlagsWideCodes;
  for (uint16_t C : CodeTable) {
    if (Wide) BE.WriteWord(C);
    else BE.WriteByte(static_cast<uint8_t>(C));
  }
  BE.WriteBytes(TrailingData.data(), TrailingData.size());
}

void TSWFDefineFontInfo::ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  (void)Settings;
  FontId = U16(Node, "ID");
  FontName = FNameOrigin.FromUTF8(Node.GetString("Name"));
  // Info2 defaults WideCodes to true, matching its 2-byte codes. DefineFontInfo reads the
  // attribute with no default.
  FontFlagsWideCodes = IsInfo2() ? Node.GetBool("WideCodes", true) : Node.GetBool("WideCodes");
  FontFlagsSmallText = Node.GetBool("SmallText", false);
  FontFlagsShiftJIS = Node.GetBool("ShiftJIS", false);
  FontFlagsANSI = Node.GetBool("ANSI", true);
  FontFlagsItalic = Node.GetBool("Italic", false);
  FontFlagsBold = Node.GetBool("Bold", false);
  // Only the top two bits are taken from ReservedFlags, since the rest of the flags byte belongs
  // to the named flags.
  ReservedFlags = static_cast<uint8_t>(XMLRanged(Node, "ReservedFlags", 0, 0xFF, 0) & 0xC0);
  FontNameTail = TailAttribute(Node);
  TrailingData = HexAttribute(Node, "TrailingData");
  if (IsInfo2()) static_cast<TSWFDefineFontInfo2*>(this)->LanguageCode = U8(Node, "LanguageCode");
  // Info2 takes every child as a code entry and needs "Code" on each. DefineFontInfo skips
  // children without one.
  for (const TXMLNode& C : Node.Elements())
    if (IsInfo2() || C.HasAttribute("Code")) CodeTable.push_back(U16(C, "Code"));
}

void TSWFDefineFontInfo::WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  (void)Settings;
  // Sets the wide flag the same way WriteTagBody does, so the XML states the width the body would
  // have.
  if (std::any_of(CodeTable.begin(), CodeTable.end(), [](uint16_t C) { return C > 255; })) FontFlagsWideCodes = true;
  Node.SetInt("ID", FontId);
  Node.SetString("Name", FNameOrigin.ToUTF8(FontName));
  Node.SetBool("SmallText", FontFlagsSmallText);
  Node.SetBool("ShiftJIS", FontFlagsShiftJIS);
  Node.SetBool("ANSI", FontFlagsANSI);
  // Italic and Bold are written for DefineFontInfo only when set; Info2 writes them always.
  if (FontFlagsItalic || IsInfo2()) Node.SetBool("Italic", FontFlagsItalic);
  if (FontFlagsBold || IsInfo2()) Node.SetBool("Bold", FontFlagsBold);
  Node.SetBool("WideCodes", FontFlagsWideCodes);
  if (IsInfo2()) Node.SetInt("LanguageCode", static_cast<const TSWFDefineFontInfo2*>(this)->LanguageCode);
  // The attribute appears only when a reserved bit is set; the reader's default is 0.
  if (ReservedFlags & 0xC0) Node.SetInt("ReservedFlags", ReservedFlags & 0xC0);
  SetTailAttribute(Node, FontNameTail);
  SetHexAttribute(Node, "TrailingData", TrailingData);
  for (size_t I = 0; I < CodeTable.size(); ++I) {
    TXMLNode G = Node.AddChild("Glyph");
    G.AddInt("Num", static_cast<int64_t>(I)); // a new element: no earlier attribute to find
    G.AddInt("Code", CodeTable[I]);
  }
}

void TSWFDefineFontInfo2::Assign(const TBasedSWFObject& Source) {
  TSWFDefineFontInfo::Assign(Source);
  // The language code is copied only from another Info2.
  if (auto* S = dynamic_cast<const TSWFDefineFontInfo2*>(&Source)) LanguageCode = S->LanguageCode;
}

// ---- DefineFont2, DefineFont3 ----

void TSWFDefineFont2::Assign(const TBasedSWFObject& Source) {
  // DefineFont::Assign has already copied the id, outlines, index widths and trailing data.
  TSWFDefineFont::Assign(Source);
  auto* S = dynamic_cast<const TSWFDefineFont2*>(&Source);
  if (!S) return;
  CodeTable = S->CodeTable;
  FontAdvanceTable = S->FontAdvanceTable;
  FontAscent = S->FontAscent;
  FontBoundsTable = S->FontBoundsTable;
  ZeroBoundsWidth = S->ZeroBoundsWidth;
  FontDescent = S->FontDescent;
  FontFlagsANSI = S->FontFlagsANSI, FontFlagsBold = S->FontFlagsBold, FontFlagsHasLayout = S->FontFlagsHasLayout;
  FontFlagsItalic = S->FontFlagsItalic, FontFlagsShiftJIS = S->FontFlagsShiftJIS, FontFlagsSmallText = S->FontFlagsSmallText;
  FontFlagsWideCodes = S->FontFlagsWideCodes, FontFlagsWideOffsets = S->FontFlagsWideOffsets;
  FontKerningTable = S->FontKerningTable;
  FontLeading = S->FontLeading;
  FontName = S->FontName;
  KerningCount = S->KerningCount;
  LanguageCode = S->LanguageCode;
  SWFVersion = S->SWFVersion;
  FontNameTail = S->FontNameTail;
  NoCodeTableOffset = S->NoCodeTableOffset;
  FNameOrigin = S->FNameOrigin;
}

void TSWFDefineFont2::ReadFromStream(TBitsEngine& BE) {
  TTagBody B(BE, *this);
  B.Need(2, "the font id");
  FontId = BE.ReadWord();
  B.Id = &FontId;
  B.Need(2, "the flags and language code");
  // The flag byte holds HasLayout, ShiftJIS, SmallText, ANSI, WideOffsets, WideCodes, Italic and
  // Bold from bit 7 down to bit 0.
  uint8_t F = BE.ReadByte();
  FontFlagsHasLayout = F & 0x80;
  FontFlagsShiftJIS = F & 0x40;
  FontFlagsSmallText = F & 0x20;
  FontFlagsANSI = F & 0x10;
  FontFlagsWideOffsets = F & 0x08;
  FontFlagsWideCodes = F & 0x04;
  FontFlagsItalic = F & 0x02;
  FontFlagsBold = F & 0x01;
  LanguageCode = BE.ReadByte();
  // In these tags, the name follows the flags and the language code.
  ReadFontName(B, FontName, FontNameTail, NameIsUTF8(), FNameOrigin);
  B.Need(2, "the glyph count");
  const uint16_t N = BE.ReadWord();
  const int64_t T = B.Pos() - B.Start; // the offset table
  // Offsets are 4 bytes wide with the WideOffsets flag and 2 otherwise; codes are 2 bytes wide
  // with WideCodes and 1 otherwise.
  const int W = FontFlagsWideOffsets ? 4 : 2;
  const int CodeWidth = FontFlagsWideCodes ? 2 : 1;
  GlyphShapeTable.clear();
  GlyphIndexBits.clear();
  CodeTable.clear();
  NoCodeTableOffset = false;
  // Used only in the no-glyph case below; glyph tables go through ReadTable.
  auto ReadOffset = [&]() -> uint32_t { return W == 4 ? BE.ReadDWord() : BE.ReadWord(); };
  if (N > 0) {
    // The table holds N + 1 offsets, the last one giving the code table. For example, N = 3 at W =
    // 2 needs 8 bytes.
    const int64_t Table = (static_cast<int64_t>(N) + 1) * W;
    B.Need(Table, "the offset table of " + std::to_string(N) + " glyphs");
    std::vector<uint32_t> Offsets(N + 1u);
    ReadTable(BE, Offsets.size(), W, [&](size_t I, uint32_t V) { Offsets[I] = V; });
    GlyphShapeTable.reserve(N);
    GlyphIndexBits.reserve(N);
    const int64_t DataSize = B.End - B.Start - T;
    for (uint16_t I = 0; I < N; ++I) {
      // Each glyph's offset must point past the table and inside the body. The error position
      // points at the table entry.
      if (Offsets[I] < Table || Offsets[I] >= DataSize)
        B.Malformed("glyph " + std::to_string(I) + " has the offset " + std::to_string(Offsets[I]) + ", outside the glyph data (" +
                        std::to_string(Table) + ".." + std::to_string(DataSize - 1) + ")",
                    T + static_cast<int64_t>(I) * W);
      B.Seek(T + Offsets[I]);
      GlyphShapeTable.emplace_back();
      GlyphIndexBits.push_back(ReadGlyph(BE, GlyphShapeTable.back()));
    }
    // The code table must start past the offset table and hold N codes inside the body. For
    // example, 3 one-byte codes at offset 20 need data through offset 22.
    const int64_t Codes = static_cast<int64_t>(N) * CodeWidth;
    if (Offsets[N] < Table || Offsets[N] + Codes > DataSize)
      B.Malformed("the code table at offset " + std::to_string(Offsets[N]) + " needs " + std::to_string(Codes) + " bytes; the glyph data holds " +
                      std::to_string(DataSize),
                  T + static_cast<int64_t>(N) * W);
    B.Seek(T + Offsets[N]);
    CodeTable.resize(N);
    ReadTable(BE, N, CodeWidth, [&](size_t I, uint32_t V) { CodeTable[I] = static_cast<uint16_t>(V); });
  } else {
    // Without glyphs the code-table offset (which then equals its own size) may be left out.
    bool HasOffset = B.Left() >= W && ReadOffset() == static_cast<uint32_t>(W);
    // A value other than W is taken as not being an offset. The position goes back to T so those
    // bytes are read as layout or trailing data, and the writer leaves the offset out again.
    if (!HasOffset) {
      NoCodeTableOffset = true;
      B.Seek(T);
    }
  }
  // The layout tables are emptied even when there is no layout, so an earlier read leaves nothing
  // behind.
  FontAdvanceTable.clear();
  FontBoundsTable.clear();
  ZeroBoundsWidth = 0;
  FontKerningTable.clear();
  KerningCount = 0;
  if (FontFlagsHasLayout) {
    // Ascent, descent and leading take 6 bytes, plus 2 per glyph for the advances.
    B.Need(6 + 2 * static_cast<int64_t>(N), "the layout (ascent, descent, leading and advances)");
    FontAscent = BE.ReadWord();
    FontDescent = BE.ReadWord();
    FontLeading = BE.ReadWord();
    FontAdvanceTable.resize(N);
    ReadTable(BE, N, 2, [&](size_t I, uint32_t V) { FontAdvanceTable[I] = static_cast<int16_t>(V); });
    for (uint16_t I = 0; I < N; ++I) {
      if (B.Left() < 1) B.Need(1, "the bounds of glyph " + std::to_string(I)); // the message made only when it is raised
      // A bounds rectangle takes 5 + 4 * Width bits, rounded up to bytes. For example, Width 10
      // gives 45 bits, which is 6 bytes, and that space must remain from At.
      const int64_t At = B.Pos();
      const uint32_t Width = BE.ReadBits(5);
      if (B.End - At < (5 + 4 * Width + 7) / 8) B.Malformed("the bounds of glyph " + std::to_string(I) + " run past the end of the body");
      TSWFRectRec R;
      R.Xmin = BE.ReadSBits(Width);
      R.Xmax = BE.ReadSBits(Width);
      R.Ymin = BE.ReadSBits(Width);
      R.Ymax = BE.ReadSBits(Width);
      // Each rectangle starts on a byte boundary.
      BE.FlushLastByte(false);
      // Remembers the field width of the first all-zero rectangle. The writer then writes every
      // all-zero rectangle with that width, so such bounds keep their byte length.
      if (R == TSWFRectRec{} && ZeroBoundsWidth == 0) ZeroBoundsWidth = static_cast<uint8_t>(Width);
      FontBoundsTable.push_back(R);
    }
    B.Need(2, "the kerning count");
    KerningCount = BE.ReadWord();
    // A kerning record is two codes of CodeWidth bytes and a 2-byte adjustment: 4 bytes with
    // narrow codes, 6 with wide.
    B.Need(static_cast<int64_t>(KerningCount) * (2 * CodeWidth + 2), "the kerning table of " + std::to_string(KerningCount) + " records");
    FontKerningTable.resize(KerningCount);
    std::vector<uint8_t> Spare;
    // The whole kerning table is taken as one block and decoded little-endian from the pointer.
    const uint8_t* P = TableIn(BE, static_cast<size_t>(KerningCount) * (2 * CodeWidth + 2), Spare);
    for (TSWFKerningRecord& K : FontKerningTable) {
      if (CodeWidth == 2) {
        K.Code1 = static_cast<uint16_t>(P[0] | P[1] << 8);
        K.Code2 = static_cast<uint16_t>(P[2] | P[3] << 8);
        P += 4;
      } else {
        K.Code1 = P[0];
        K.Code2 = P[1];
        P += 2;
      }
      // The adjustment is signed, so the bytes FF FF give -1.
      K.Adjustment = static_cast<int16_t>(P[0] | P[1] << 8);
      P += 2;
    }
  }
  TrailingData = B.Rest();
}

void TSWFDefineFont2::WriteTagBody(TBitsEngine& BE) {
  // The prefix for every error message of this write.
  const std::string Name = GetTagName(TagID) + " " + std::to_string(FontId) + ": ";
  const size_t N = CodeTable.size();
  // Each outline needs exactly one code, since both tables are written for N glyphs.
  if (GlyphShapeTable.size() != N)
    throw EFormatError(Name + std::to_string(GlyphShapeTable.size()) + " glyph outlines but " + std::to_string(N) +
                       " character codes; the font needs one code per outline");
  if (N > 0xFFFF) throw EFormatError(Name + std::to_string(N) + " glyphs; the glyph count holds at most 65535");
  // With layout, the advance and bounds tables must also hold one entry per glyph.
  if (FontFlagsHasLayout && (FontAdvanceTable.size() != N || FontBoundsTable.size() != N))
    throw EFormatError(Name + "the layout tables hold " + std::to_string(FontAdvanceTable.size()) + " advances and " +
                       std::to_string(FontBoundsTable.size()) + " bounds for " + std::to_string(N) + " glyphs");
  auto Wide = [](uint16_t C) { return C > 255; };
  // Any code above 255, including kerning codes when the layout is written, makes the codes 2
  // bytes wide. The narrow writes further down then drop no bits.
  if (std::any_of(CodeTable.begin(), CodeTable.end(), Wide)) FontFlagsWideCodes = true;
  if (FontFlagsHasLayout)
    for (const TSWFKerningRecord& K : FontKerningTable)
      if (Wide(K.Code1) || Wide(K.Code2)) FontFlagsWideCodes = true;

  // Offsets are 4 bytes wide when so stored, for more than 128 glyphs, or when 2 bytes cannot reach
  // the end of the glyph data.
  auto WideFor = [&](uint64_t DataSize) { return FontFlagsWideOffsets || N > 128 || (N + 1) * 2 + DataSize > 0xFFFF; };
  // Reads the flags at the time it is called, so it is called only after WideOffsets and WideCodes
  // are settled.
  auto Flags = [this] {
    return static_cast<uint8_t>(FontFlagsHasLayout << 7 | FontFlagsShiftJIS << 6 | FontFlagsSmallText << 5 | FontFlagsANSI << 4 |
                                FontFlagsWideOffsets << 3 | FontFlagsWideCodes << 2 | FontFlagsItalic << 1 | FontFlagsBold);
  };
  TMemoryStream* Out = BE.Stream->AsMemoryStream();
  // Writing in place needs a writable memory stream positioned at its end with no bits pending.
  // Any other output builds the glyph data in a separate stream first.
  if (N > 0 && Out && BE.BitCount == 0 && Out->Position() == Out->Size() && !Out->ReadOnly()) {
    // The glyphs written in place after room for the offset table, which is filled in after them
    // (and the data moved along in the rare case that it needs the wider offsets after all).
    BE.WriteWord(FontId);
    const int64_t FlagsAt = Out->Position();
    // A placeholder byte: WideOffsets is not known until the glyphs are written, and the byte is
    // patched at FlagsAt afterwards.
    BE.WriteByte(0);
    BE.WriteByte(LanguageCode);
    WriteFontName(BE, *this, FontId, FontName, FontNameTail, NameIsUTF8(), FNameOrigin);
    BE.WriteWord(static_cast<uint16_t>(N));
    const int64_t TableAt = Out->Position();
    // Room for the table is estimated as if there were no glyph data. For example, 10 glyphs with
    // narrow offsets reserve 22 bytes.
    const uint64_t Room = (N + 1) * (WideFor(0) ? 4 : 2);
    // Capacity for the table and for about as many glyph bytes as the tag had when read, so the
    // glyphs usually fit without the stream growing.
    Out->ReserveWrite(static_cast<int64_t>(Room + BodySize));
    // The table's room becomes part of the stream, so the glyphs are written after it.
    Out->CommitWrite(static_cast<int64_t>(Room));
    std::vector<uint32_t> Offsets(N);
    const int64_t DataAt = Out->Position();
    for (size_t I = 0; I < N; ++I) {
      // Offsets are taken relative to the start of the glyph data; the table's size is added when
      // they are filled in.
      Offsets[I] = static_cast<uint32_t>(Out->Position() - DataAt);
      WriteGlyph(BE, GlyphShapeTable[I], true, I < GlyphIndexBits.size() ? GlyphIndexBits[I] : DefaultGlyphIndexBits);
    }
    const uint64_t DataSize = static_cast<uint64_t>(Out->Position() - DataAt);
    // The width decision is redone with the real data size. Its result can only widen, since a
    // wider table is chosen whenever the estimate was wide.
    FontFlagsWideOffsets = WideFor(DataSize);
    const uint32_t W = FontFlagsWideOffsets ? 4 : 2;
    const uint64_t Table = (N + 1) * W;
    if (Table + DataSize > 0xFFFFFFFFull) throw EFormatError(Name + "the glyph data does not fit 32-bit offsets");
    // Happens only when 2-byte offsets were reserved but 4-byte ones are needed. For example, 100
    // glyphs reserve 202 bytes; with 65400 bytes of data, 202 + 65400 exceeds 0xFFFF, so the table
    // becomes 404 bytes and the data moves up by 202.
    if (Table != Room) {
      Out->ReserveWrite(static_cast<int64_t>(Table - Room));
      Out->CommitWrite(static_cast<int64_t>(Table - Room));
      uint8_t* M = Out->MutableMemory();
      std::memmove(M + TableAt + Table, M + DataAt, DataSize);
    }
    // The memory pointer is taken again after any growth, and the flag byte is then patched.
    uint8_t* M = Out->MutableMemory();
    M[FlagsAt] = Flags();
    uint8_t* P = M + TableAt;
    // Writes N + 1 entries; the last gives the code table, which starts right after the glyph
    // data.
    for (size_t I = 0; I <= N; ++I, P += W) {
      const uint32_t V = static_cast<uint32_t>(Table + (I < N ? Offsets[I] : DataSize));
      for (uint32_t K = 0; K < W; ++K) P[K] = static_cast<uint8_t>(V >> (8 * K));
    }
    // The codes follow the glyph data directly, matching the last offset.
    WriteTable(BE, N, FontFlagsWideCodes ? 2 : 1, [&](size_t I) { return static_cast<uint32_t>(CodeTable[I]); });
  } else {
    // The glyph data is built first so that its size settles the offset width before the header is
    // written.
    TMemoryStream Data;
    std::vector<uint32_t> Offsets;
    WriteGlyphs(*this, true, Data, Offsets);
    FontFlagsWideOffsets = WideFor(static_cast<uint64_t>(Data.Size()));
    const uint32_t W = FontFlagsWideOffsets ? 4 : 2;
    const uint64_t Table = (N + 1) * W;
    if (Table + static_cast<uint64_t>(Data.Size()) > 0xFFFFFFFFull) throw EFormatError(Name + "the glyph data does not fit 32-bit offsets");

    BE.WriteWord(FontId);
    BE.WriteByte(Flags());
    BE.WriteByte(LanguageCode);
    WriteFontName(BE, *this, FontId, FontName, FontNameTail, NameIsUTF8(), FNameOrigin);
    BE.WriteWord(static_cast<uint16_t>(N));
    if (N > 0) {
      WriteTable(BE, N + 1, static_cast<int>(W), [&](size_t I) { return static_cast<uint32_t>(Table + (I < N ? Offsets[I] : static_cast<uint64_t>(Data.Size()))); });
      BE.WriteBytes(Data.Memory(), static_cast<size_t>(Data.Size()));
      WriteTable(BE, N, FontFlagsWideCodes ? 2 : 1, [&](size_t I) { return static_cast<uint32_t>(CodeTable[I]); });
    } else if (!NoCodeTableOffset) {
      if (W == 4) BE.WriteDWord(W);
      else BE.WriteWord(static_cast<uint16_t>(W));
    }
  }
  if (FontFlagsHasLayout) {
    BE.WriteWord(FontAscent);
    BE.WriteWord(FontDescent);
    BE.WriteWord(FontLeading);
    // Advances are written as their 16-bit pattern.
    WriteTable(BE, N, 2, [&](size_t I) { return static_cast<uint32_t>(static_cast<uint16_t>(FontAdvanceTable[I])); });
    for (const TSWFRectRec& R : FontBoundsTable) {
      // An all-zero rectangle with a remembered width is written with that width: 5 bits for the
      // width, then 4 * width zero bits. For example, width 3 gives 17 bits, which is 3 bytes.
      if (R == TSWFRectRec{} && ZeroBoundsWidth > 0) {
        BE.WriteBits(static_cast<uint32_t>(ZeroBoundsWidth & 31), 5);
        BE.WriteBits(0u, 4 * (ZeroBoundsWidth & 31u));
        // Aligns to a byte, matching the reader's flush after each rectangle.
        BE.FlushLastByte(true);
      } else {
        BE.WriteRect(R);
      }
    }
    // The count is refreshed from the table, so KerningCount always matches what is written.
    if (FontKerningTable.size() > 0xFFFF) throw EFormatError(Name + "more than 65535 kerning records");
    KerningCount = static_cast<uint16_t>(FontKerningTable.size());
    BE.WriteWord(KerningCount);
    // Each record is 6 bytes with wide codes or 4 with narrow ones, built in one block.
    TTableOut Out(BE, FontKerningTable.size() * (FontFlagsWideCodes ? 6 : 4));
    uint8_t* P = Out.Data();
    auto Put16 = [&P](uint16_t V) {
      P[0] = static_cast<uint8_t>(V), P[1] = static_cast<uint8_t>(V >> 8);
      P += 2;
    };
    for (const TSWFKerningRecord& K : FontKerningTable) {
      if (FontFlagsWideCodes) {
        Put16(K.Code1);
        Put16(K.Code2);
      } else {
        // Narrow codes keep their low byte; the earlier wide-code check guarantees these codes fit
        // it.
        P[0] = static_cast<uint8_t>(K.Code1), P[1] = static_cast<uint8_t>(K.Code2);
        P += 2;
      }
      Put16(static_cast<uint16_t>(K.Adjustment));
    }
    Out.Commit();
  }
  BE.WriteBytes(TrailingData.data(), TrailingData.size());
}

namespace {
// The attributes of a DefineFont2/3 glyph element the reader takes, as found in one walk.
struct TPlainGlyph {
  // Index of each attribute in V and its bit in Seen; kCount sizes the arrays.
  enum { kCode, kIndexBits, kAdvance, kXMin, kYMin, kXMax, kYMax, kCount };
  int32_t V[kCount] = {};
  // One bit per attribute found, used to detect duplicates and required attributes.
  unsigned Seen = 0;
  bool Has(int K) const { return Seen & 1u << K; }
};

// A "Glyph" element's attributes as written: each of Code, IndexBits, Advance and the bounds at most
// once, each a plain decimal (an optional '-' and 1 to 9 digits) in its range, Code present (and
// Advance, XMax and YMax when the glyph has a layout). Read in one walk rather than a lookup each
// (the absent ones would search the whole element); false for anything else.
bool ReadPlainGlyph(const TXMLNode& C, bool Layout, TPlainGlyph& G) {
  if (!NameIs(C.Raw().name(), "Glyph")) return false; // other names may prefix the bounds' names
  for (pugi::xml_attribute A = C.Raw().first_attribute(); !A.empty(); A = A.next_attribute()) {
    const char* N = A.name();
    int K;
    // Num and any attribute not listed are skipped.
    if (NameIs(N, "Num")) continue;
    else if (NameIs(N, "Code")) K = TPlainGlyph::kCode;
    else if (NameIs(N, "Advance")) K = TPlainGlyph::kAdvance;
    else if (NameIs(N, "XMin")) K = TPlainGlyph::kXMin;
    else if (NameIs(N, "YMin")) K = TPlainGlyph::kYMin;
    else if (NameIs(N, "XMax")) K = TPlainGlyph::kXMax;
    else if (NameIs(N, "YMax")) K = TPlainGlyph::kYMax;
    else if (NameIs(N, "IndexBits")) K = TPlainGlyph::kIndexBits;
    else continue;
    // A repeated attribute makes the walk give up, leaving the lookup path to report it.
    if (G.Has(K)) return false;
    G.Seen |= 1u << K;
    if (!PlainInt(A.value(), G.V[K])) return false;
  }
  const int32_t* V = G.V;
  // Code is required and must fit 16 bits. IndexBits, when present, must fit a byte.
  if (!G.Has(TPlainGlyph::kCode) || V[TPlainGlyph::kCode] < 0 || V[TPlainGlyph::kCode] > 0xFFFF) return false;
  if (G.Has(TPlainGlyph::kIndexBits) && (V[TPlainGlyph::kIndexBits] < 0 || V[TPlainGlyph::kIndexBits] > 0xFF)) return false;
  // With layout, or when this glyph carries an Advance, the glyph needs an Advance in
  // -32768..65535 and XMax and YMax. XMin and YMin may be absent and then read as 0.
  if (Layout || G.Has(TPlainGlyph::kAdvance))
    if (!G.Has(TPlainGlyph::kAdvance) || V[TPlainGlyph::kAdvance] < -32768 || V[TPlainGlyph::kAdvance] > 0xFFFF || !G.Has(TPlainGlyph::kXMax) ||
        !G.Has(TPlainGlyph::kYMax))
      return false;
  return true;
}
} // namespace

void TSWFDefineFont2::ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  // Without an "ID" attribute, the font keeps its current id.
  if (Node.HasAttribute("ID")) FontId = U16(Node, "ID");
  FontName = FNameOrigin.FromUTF8(Node.GetString("Name"));
  FontFlagsSmallText = Node.GetBool("SmallText", false);
  FontFlagsShiftJIS = Node.GetBool("ShiftJIS", false);
  FontFlagsANSI = Node.GetBool("ANSI", true);
  FontFlagsItalic = Node.GetBool("Italic", false);
  FontFlagsBold = Node.GetBool("Bold", false);
  LanguageCode = U8(Node, "LanguageCode");
  // Ascent turns the layout on, and Descent and Leading are then required.
  if (Node.HasAttribute("Ascent")) {
    FontAscent = Word16(Node, "Ascent");
    FontDescent = Word16(Node, "Descent");
    FontLeading = Word16(Node, "Leading");
    FontFlagsHasLayout = true;
  }
  // When WideCodes is absent, the current flag stands; any code above 255 read below sets it
  // anyway.
  FontFlagsWideCodes = Node.GetBool("WideCodes", FontFlagsWideCodes);
  FontFlagsWideOffsets = Node.GetBool("WideOffsets", false);
  NoCodeTableOffset = Node.GetBool("NoCodeTableOffset", false);
  // The width used when writing all-zero bounds; 0 means none was recorded.
  ZeroBoundsWidth = static_cast<uint8_t>(XMLRanged(Node, "ZeroBoundsWidth", 0, 31, 0));
  FontNameTail = TailAttribute(Node);
  TrailingData = HexAttribute(Node, "TrailingData");
  TXMLDocument Doc;
  TXMLNode Source = GlyphSource(Node, Settings, Doc);
  if (!Source) return;
  // "Kerning" children become kerning records, and every other child is read as a glyph, which
  // needs a Code.
  for (const TXMLNode& C : Source.Elements()) {
    if (NameIs(C.Raw().name(), "Kerning")) {
      static constexpr const char* Names[] = {"KerningCode1", "KerningCode2", "KerningAdjustment"};
      TSWFKerningRecord K;
      int32_t V[3];
      // The quick path takes the three attributes in one call when all are plain numbers in range.
      // Anything else goes through the per-attribute reads, which raise with the attribute's name.
      // An adjustment of 65535 gives -1.
      if (C.PlainInts(Names, V) && V[0] >= 0 && V[0] <= 0xFFFF && V[1] >= 0 && V[1] <= 0xFFFF && V[2] >= -32768 && V[2] <= 0xFFFF) {
        K.Code1 = static_cast<uint16_t>(V[0]);
        K.Code2 = static_cast<uint16_t>(V[1]);
        K.Adjustment = static_cast<int16_t>(static_cast<uint16_t>(V[2]));
      } else {
        K.Code1 = U16(C, "KerningCode1");
        K.Code2 = U16(C, "KerningCode2");
        K.Adjustment = static_cast<int16_t>(Word16(C, "KerningAdjustment"));
      }
      FontKerningTable.push_back(K);
      continue;
    }
    // The one-walk read for elements as this writer produces them; all others take the lookup path
    // below.
    if (TPlainGlyph G; ReadPlainGlyph(C, FontFlagsHasLayout, G)) {
      CodeTable.push_back(static_cast<uint16_t>(G.V[TPlainGlyph::kCode]));
      if (CodeTable.back() > 255) FontFlagsWideCodes = true;
      GlyphIndexBits.push_back(G.Has(TPlainGlyph::kIndexBits) ? static_cast<uint8_t>(G.V[TPlainGlyph::kIndexBits]) : DefaultGlyphIndexBits);
      GlyphShapeTable.emplace_back();
      ReadEdgesFromXML(C, GlyphShapeTable.back(), true);
      if (FontFlagsHasLayout || G.Has(TPlainGlyph::kAdvance)) {
        // The layout may start only at the first glyph. A later glyph bringing the first Advance
        // raises, since the glyphs before it would have no advance or bounds. For example, with
        // glyphs 0 and 1 plain, an Advance on glyph 2 raises naming 2.
        if (!FontFlagsHasLayout && CodeTable.size() > 1)
          throw EConvertError("<" + C.NodeName() + "> " + std::to_string(CodeTable.size() - 1) +
                              " carries an Advance that the glyphs before it lack");
        FontFlagsHasLayout = true;
        FontAdvanceTable.push_back(static_cast<int16_t>(static_cast<uint16_t>(G.V[TPlainGlyph::kAdvance])));
        // The bounds are converted from XML units the same way for each of the four values.
        FontBoundsTable.push_back({FromXMLUnit(G.V[TPlainGlyph::kXMin]), FromXMLUnit(G.V[TPlainGlyph::kXMax]), FromXMLUnit(G.V[TPlainGlyph::kYMin]),
                                   FromXMLUnit(G.V[TPlainGlyph::kYMax])});
      }
      continue;
    }
    // The lookup path: each missing or out-of-range attribute raises EConvertError naming it.
    CodeTable.push_back(U16(C, "Code"));
    if (CodeTable.back() > 255) FontFlagsWideCodes = true;
    ReadGlyphElement(C, *this);
    if (FontFlagsHasLayout || C.HasAttribute("Advance")) {
      if (!FontFlagsHasLayout && CodeTable.size() > 1)
        throw EConvertError("<" + C.NodeName() + "> " + std::to_string(CodeTable.size() - 1) +
                            " carries an Advance that the glyphs before it lack");
      FontFlagsHasLayout = true;
      FontAdvanceTable.push_back(static_cast<int16_t>(Word16(C, "Advance")));
      TRect R = ReadRectAttributes(C);
      FontBoundsTable.push_back({R.Left, R.Right, R.Top, R.Bottom});
    }
  }
  // The count follows the table, as it does on writing.
  KerningCount = static_cast<uint16_t>(FontKerningTable.size());
}

void TSWFDefineFont2::WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  // The font's attributes follow the data file's ("File", "FileType") and precede glyph elements.
  const bool ToFile = Settings.IsExternal(dkFont) && !CodeTable.empty();
  if (!ToFile) WriteAttributesToXML(Node);
  // Kerning elements follow the glyphs inside the glyph data. With no codes they go straight under
  // Node.
  auto AddKerning = [this](TXMLNode& N) {
    for (const TSWFKerningRecord& K : FontKerningTable) {
      TXMLNode C = N.AddChild("Kerning"); // a new element: each attribute is new
      C.AddInt("KerningCode1", K.Code1);
      C.AddInt("KerningCode2", K.Code2);
      C.AddInt("KerningAdjustment", K.Adjustment);
    }
  };
  if (!CodeTable.empty()) {
    // Flattened: the writer's setters inline with the attribute names' lengths known.
    WriteGlyphData(Node, Settings, [&](TXMLNode& N) __attribute__((flatten)) {
      for (size_t I = 0; I < CodeTable.size(); ++I) {
        TXMLNode G = N.AddChild("Glyph");
        G.AddInt("Num", static_cast<int64_t>(I)); // a new element: no earlier attribute to find
        G.AddInt("Code", CodeTable[I]);
        // CodeTable drives the loop. The other tables are written only where they have an entry,
        // and WriteTagBody raises for mismatched counts.
        if (I < GlyphShapeTable.size()) WriteGlyphAttributes(G, *this, I);
        if (FontFlagsHasLayout) {
          // A negative advance is written as its unsigned pattern, such as -1 as 65535, which
          // Word16 reads back to the same bits.
          if (I < FontAdvanceTable.size()) G.AddInt("Advance", static_cast<uint16_t>(FontAdvanceTable[I]));
          if (I < FontBoundsTable.size()) {
            const TSWFRectRec& R = FontBoundsTable[I];
            AddRectAttributes(G, TRect{R.Xmin, R.Ymin, R.Xmax, R.Ymax});
          }
        }
        if (I < GlyphShapeTable.size()) WriteEdgesToXML(G, GlyphShapeTable[I], true);
      }
      AddKerning(N);
    });
  } else {
    AddKerning(Node);
  }
  if (ToFile) WriteAttributesToXML(Node);
}

void TSWFDefineFont2::WriteAttributesToXML(TXMLNode& Node) {
  // Sets the wide flag from the codes before it is written, as WriteTagBody does.
  if (std::any_of(CodeTable.begin(), CodeTable.end(), [](uint16_t C) { return C > 255; })) FontFlagsWideCodes = true;
  Node.SetInt("ID", FontId);
  Node.SetString("Name", FNameOrigin.ToUTF8(FontName));
  Node.SetBool("SmallText", FontFlagsSmallText);
  Node.SetBool("ShiftJIS", FontFlagsShiftJIS);
  Node.SetBool("ANSI", FontFlagsANSI);
  Node.SetBool("Italic", FontFlagsItalic);
  Node.SetBool("Bold", FontFlagsBold);
  Node.SetInt("LanguageCode", LanguageCode);
  if (FontFlagsHasLayout) {
    Node.SetInt("Ascent", FontAscent);
    Node.SetInt("Descent", FontDescent);
    Node.SetInt("Leading", FontLeading);
  }
  Node.SetBool("WideCodes", FontFlagsWideCodes);
  // These attributes appear only when set, matching the readers' defaults of false and 0.
  if (FontFlagsWideOffsets) Node.SetBool("WideOffsets", true);
  if (NoCodeTableOffset) Node.SetBool("NoCodeTableOffset", true);
  if (ZeroBoundsWidth) Node.SetInt("ZeroBoundsWidth", ZeroBoundsWidth);
  SetTailAttribute(Node, FontNameTail);
  SetHexAttribute(Node, "TrailingData", TrailingData);
}

// ---- DefineFontAlignZones ----

TSWFZoneData& TSWFZoneRecord::AddZoneData() {
  ZoneData.emplace_back();
  return ZoneData.back();
}

TSWFZoneRecord& TSWFZoneTable::AddZoneRecord() {
  Records.emplace_back();
  return Records.back();
}

void TSWFDefineFontAlignZones::Assign(const TBasedSWFObject& Source) {
  TSWFObject::Assign(Source);
  if (auto* S = dynamic_cast<const TSWFDefineFontAlignZones*>(&Source)) {
    CSMTableHint = S->CSMTableHint;
    FontId = S->FontId;
    ZoneTable = S->ZoneTable;
    Reserved = S->Reserved;
  }
}

void TSWFDefineFontAlignZones::ReadFromStream(TBitsEngine& BE) {
  TTagBody B(BE, *this);
  B.Need(3, "the font id and table hint");
  FontId = BE.ReadWord();
  B.Id = &FontId;
  uint8_t H = BE.ReadByte();
  // The byte holds the table hint in its top two bits and reserved bits in the low six.
  CSMTableHint = H >> 6;
  Reserved = H & 0x3F;
  ZoneTable.Records.clear();
  // Zone records run to the end of the body. Each is a count byte, then that many 4-byte entries,
  // then a mask byte.
  while (B.Left() > 0) {
    const size_t K = ZoneTable.Records.size();
    uint8_t Count = BE.ReadByte();
    // Needs 4 bytes per entry plus the mask byte; for example, a count of 2 needs 9 bytes after
    // it.
    if (B.Left() < 4 * static_cast<int64_t>(Count) + 1) // the message made only when it is raised
      B.Need(4 * static_cast<int64_t>(Count) + 1, "zone record " + std::to_string(K) + " of " + std::to_string(Count) + " entries");
    TSWFZoneRecord& R = ZoneTable.AddZoneRecord();
    R.NumZoneData = Count;
    R.ZoneData.reserve(Count);
    for (int I = 0; I < Count; ++I) {
      TSWFZoneData& D = R.AddZoneData();
      D.AlignmentCoordinate = BE.ReadWord();
      D.Range = BE.ReadWord();
    }
    uint8_t M = BE.ReadByte();
    // Bit 0 is MaskX, bit 1 is MaskY, and the other six bits are kept as reserved.
    R.ZoneMaskX = M & 1;
    R.ZoneMaskY = M & 2;
    R.Reserved = M & 0xFC;
  }
  // Leaves the stream at the body's end once the records are read.
  BE.Stream->SetPosition(B.End);
}

void TSWFDefineFontAlignZones::WriteTagBody(TBitsEngine& BE) {
  BE.WriteWord(FontId);
  BE.WriteByte(static_cast<uint8_t>((CSMTableHint & 3) << 6 | (Reserved & 0x3F)));
  for (TSWFZoneRecord& R : ZoneTable.Records) {
    if (R.ZoneData.size() > 255)
      throw EFormatError("DefineFontAlignZones " + std::to_string(FontId) + ": a zone record of " + std::to_string(R.ZoneData.size()) +
                         " entries; the count holds at most 255");
    // The count is refreshed from the entries before it is written.
    R.NumZoneData = static_cast<uint8_t>(R.ZoneData.size());
    BE.WriteByte(R.NumZoneData);
    for (const TSWFZoneData& D : R.ZoneData) {
      BE.WriteWord(D.AlignmentCoordinate);
      BE.WriteWord(D.Range);
    }
    BE.WriteByte(static_cast<uint8_t>((R.Reserved & 0xFC) | R.ZoneMaskY << 1 | R.ZoneMaskX));
  }
}

namespace {
// A plain decimal of 1 to 5 digits up to 65535, read in place; false for anything else.
bool PlainU16(const char* T, uint16_t& Out) {
  int64_t V;
  // Rejects a sign, more than 5 digits, or a value above 65535.
  if (*T == '-' || !PlainDecimal(T, V, 5) || V > 0xFFFF) return false;
  Out = static_cast<uint16_t>(V);
  return true;
}

// True when the attribute name is Prefix followed by the decimal N (N < 10: one digit).
template <size_t L>
bool NumberedName(const char* Name, const char (&Prefix)[L], size_t N) {
  // Compares the prefix without its terminator, then needs exactly one digit and the end. For
  // example, "Align3" matches with N = 3, but "Align30" does not.
  for (size_t I = 0; I + 1 < L; ++I)
    if (Name[I] != Prefix[I]) return false;
  return Name[L - 1] == static_cast<char>('0' + N) && Name[L] == 0;
}

// A zone record as written: MaskX and MaskY ("true"/"false"), an optional Reserved, then Align1,
// Range1, Align2, Range2 ... (up to 9 pairs) as plain numbers in range, and nothing else. Read in
// one walk over the attributes (the numbered lookups would search the whole element for the name
// after the last); false, changing nothing, for anything else.
bool PlainZoneRecord(const TXMLNode& C, TSWFZoneRecord& R) {
  // Attributes must come in the written order: MaskX first, then MaskY. An absent attribute has an
  // empty name in pugixml and fails the match.
  pugi::xml_attribute A = C.Raw().first_attribute();
  bool Mask[2];
  for (int I = 0; I < 2; ++I, A = A.next_attribute()) {
    if (!NameIs(A.name(), I == 0 ? "MaskX" : "MaskY")) return false;
    const char* T = A.value();
    if (NameIs(T, "true")) Mask[I] = true;
    else if (NameIs(T, "false")) Mask[I] = false;
    else return false;
  }
  // An optional Reserved up to 255; only its top six bits are kept.
  uint16_t Reserved = 0;
  if (NameIs(A.name(), "Reserved")) {
    if (!PlainU16(A.value(), Reserved) || Reserved > 0xFF) return false;
    A = A.next_attribute();
  }
  // Up to 9 pairs, since NumberedName handles one digit. A tenth pair makes the walk give up and
  // leaves the element to the lookup path.
  TSWFZoneData D[9];
  size_t N = 0;
  for (; !A.empty(); A = A.next_attribute()) {
    // Each AlignN must be followed straight away by RangeN with the same number, with N counting
    // up from 1.
    if (N == 9 || !NumberedName(A.name(), "Align", N + 1) || !PlainU16(A.value(), D[N].AlignmentCoordinate)) return false;
    A = A.next_attribute();
    if (!NumberedName(A.name(), "Range", N + 1) || !PlainU16(A.value(), D[N].Range)) return false;
    ++N;
  }
  // The record is changed only after every attribute has passed.
  R.ZoneMaskX = Mask[0];
  R.ZoneMaskY = Mask[1];
  R.Reserved = static_cast<uint8_t>(Reserved & 0xFC);
  R.ZoneData.assign(D, D + N);
  return true;
}
} // namespace

void TSWFDefineFontAlignZones::ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  (void)Settings;
  FontId = U16(Node, "ID");
  CSMTableHint = static_cast<uint8_t>(XMLRanged(Node, "CSMTableHint", 0, 3));
  Reserved = static_cast<uint8_t>(XMLRanged(Node, "Reserved", 0, 0x3F, 0));
  for (const TXMLNode& C : Node.Elements()) {
    // The record is appended before the quick path tries it. On false the quick path leaves it
    // untouched, so the lookup path fills a fresh record.
    TSWFZoneRecord& R = ZoneTable.AddZoneRecord();
    if (PlainZoneRecord(C, R)) {
      R.NumZoneData = static_cast<uint8_t>(R.ZoneData.size());
      continue;
    }
    R.ZoneMaskX = C.GetBool("MaskX");
    R.ZoneMaskY = C.GetBool("MaskY");
    R.Reserved = static_cast<uint8_t>(XMLRanged(C, "Reserved", 0, 0xFF, 0) & 0xFC);
    // Room for the prefix, any int's digits and the terminator; the digits are rewritten in place
    // for each number.
    char A[24] = "Align", G[24] = "Range"; // the names numbered in place
    // Entries are read from Align1 upward until the first missing AlignN. Each AlignN present
    // needs its RangeN, which U16 raises for.
    for (int N = 1;; ++N) {
      *std::to_chars(A + 5, A + sizeof A - 1, N).ptr = 0;
      *std::to_chars(G + 5, G + sizeof G - 1, N).ptr = 0;
      if (!C.HasAttribute(A)) break;
      TSWFZoneData& D = R.AddZoneData();
      D.AlignmentCoordinate = U16(C, A);
      D.Range = U16(C, G);
    }
    // The count byte cannot hold more than 255 entries.
    if (R.ZoneData.size() > 255) throw EConvertError("<" + C.NodeName() + "> has more than 255 entries");
    R.NumZoneData = static_cast<uint8_t>(R.ZoneData.size());
  }
}

[[gnu::flatten]] void TSWFDefineFontAlignZones::WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  (void)Settings;
  Node.SetInt("ID", FontId);
  Node.SetInt("CSMTableHint", CSMTableHint);
  // Reserved bits are written only when set, matching the readers' default of 0.
  if (Reserved & 0x3F) Node.SetInt("Reserved", Reserved & 0x3F);
  for (const TSWFZoneRecord& R : ZoneTable.Records) {
    TXMLNode C = Node.AddChild("ZoneRecord");
    C.SetBool("MaskX", R.ZoneMaskX);
    C.SetBool("MaskY", R.ZoneMaskY);
    if (R.Reserved & 0xFC) C.SetInt("Reserved", R.Reserved & 0xFC);
    // Each zone's pair of attributes, new to the element: "Align1", "Range1", ...
    char Align[32] = "Align", Range[32] = "Range";
    for (size_t I = 0; I < R.ZoneData.size(); ++I) {
      *std::to_chars(Align + 5, Align + sizeof Align - 1, I + 1).ptr = 0;
      // Copies the digits and terminator just made in Align, so the two names carry the same
      // number.
      std::memcpy(Range + 5, Align + 5, sizeof Align - 5);
      // The order MaskX, MaskY, Reserved, then Align1, Range1 and so on is the one PlainZoneRecord
      // expects.
      C.AddInt(Align, R.ZoneData[I].AlignmentCoordinate);
      C.AddInt(Range, R.ZoneData[I].Range);
    }
  }
}

} // namespace quire
