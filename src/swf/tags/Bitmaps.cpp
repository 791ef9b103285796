/*
 * Reads and writes the bitmap tags in binary and XML, keeping each image payload as opaque bytes.
 * Binary reads check with RequireBodyBytes that the fixed fields fit, then take the rest of the
 * body, bounded by BodyLeft, as payload. JPEG payloads pass through ReadJPEGPayload, which strips
 * the usual markers and records in JPEGMarkers whether it did, so WriteJPEGPayload can restore the
 * same bytes. In XML, payloads become hex text or external files; DefineBitsJPEG3 packs JPEG and
 * alpha data into one file, split by its "Alpha" attribute.
 */
#include "swf/tags/Bitmaps.h"

#include <algorithm>
#include "platform/Files.h"
#include "platform/Text.h"
#include "swf/core/XmlHelpers.h"

namespace quire {

namespace {
const uint8_t SOI[2] = {0xFF, 0xD8}; // start of image
const uint8_t EOI[2] = {0xFF, 0xD9}; // end of image

bool At(const std::vector<uint8_t>& D, size_t Pos, const uint8_t (&Marker)[2]) {
  return D.size() >= Pos + 2 && D[Pos] == Marker[0] && D[Pos + 1] == Marker[1];
}

// Bytes of the body still to read: bounded by BodySize and by what the stream holds.
int64_t BodyLeft(const TSWFObject& Tag, TBitsEngine& BE) { return std::min<int64_t>(Tag.BodySize, BE.BytesLeft()); }
} // namespace

// ---- JPEG payloads ----

void ReadJPEGPayload(TBitsEngine& BE, int64_t Count, std::vector<uint8_t>& Data, bool& Markers) {
  ReadPayload(BE, Count, Data);
  size_t N = Data.size();
  // For FF D9 FF D8 FF D8 ..., dropping four bytes leaves Data starting with its own FF D8, which
  // makes the writer put FF D9 FF D8 back in front. FF D9 FF D8 followed by anything else stays
  // whole, since the writer would frame it the other way.
  if (At(Data, 0, EOI) && At(Data, 2, SOI) && At(Data, 4, SOI)) {
    // FF D9 FF D8, then a stream with its own start marker.
    Data.erase(Data.begin(), Data.begin() + 4);
    Markers = true;
  } else if (N >= 4 && At(Data, 0, SOI) && At(Data, N - 2, EOI) && !At(Data, 2, SOI)) {
    // This is the FF D8 ... FF D9 form with no second FF D8 at byte 2: FF D8 AA BB FF D9 keeps AA
    // BB. Excluding a second FF D8 keeps Data from starting with FF D8, which the writer would
    // frame the other way. FF D8 FF D9 alone leaves Data empty and writes back the same four
    // bytes.
    Data.resize(N - 2);
    Data.erase(Data.begin(), Data.begin() + 2);
    Markers = true;
  } else {
    Markers = false;
  }
}

void WriteJPEGPayload(TBitsEngine& BE, const std::vector<uint8_t>& Data, bool Markers) {
  if (!Markers) {
    if (!Data.empty()) BE.WriteBytes(Data.data(), Data.size());
    return;
  }
  // Mirrors ReadJPEGPayload: Data starting with FF D8 came from the FF D9 FF D8 form, so the end
  // marker goes first and none follows.
  bool OwnStart = At(Data, 0, SOI);
  if (OwnStart) BE.WriteBytes(EOI, 2);
  BE.WriteBytes(SOI, 2);
  if (!Data.empty()) BE.WriteBytes(Data.data(), Data.size());
  if (!OwnStart) BE.WriteBytes(EOI, 2);
}

// ---- TSWFImageTag ----

void TSWFImageTag::Assign(const TBasedSWFObject& Source) {
  TSWFDataObject::Assign(Source);
  // The derived field is copied only when Source is of this type; otherwise only the data-object
  // part is taken.
  if (auto* S = dynamic_cast<const TSWFImageTag*>(&Source)) CharacterID = S->CharacterID;
}

// ---- TSWFDefineBits, TSWFDefineBitsJPEG2 ----

void TSWFDefineBits::Assign(const TBasedSWFObject& Source) {
  TSWFImageTag::Assign(Source);
  if (auto* S = dynamic_cast<const TSWFDefineBits*>(&Source)) JPEGMarkers = S->JPEGMarkers;
}

void TSWFDefineBits::ReadFromStream(TBitsEngine& BE) {
  int64_t Left = BodyLeft(*this, BE);
  // The body is a 2-byte character id, then the JPEG payload to the body's end.
  RequireBodyBytes(*this, 0, Left, 2, "the character id");
  CharacterID = BE.ReadWord();
  ReadJPEGPayload(BE, Left - 2, Data, JPEGMarkers);
  OwnsData = true;
}

void TSWFDefineBits::WriteJPEG(TBitsEngine& BE) {
  if (OnDataWrite) OnDataWrite(*this, BE);
  else WriteJPEGPayload(BE, Data, JPEGMarkers);
}

void TSWFDefineBits::WriteTagBody(TBitsEngine& BE) {
  BE.WriteWord(CharacterID);
  WriteJPEG(BE);
}

namespace {
void WriteJPEGXML(TXMLNode& Node, TXMLReadWriteSettings& Settings, const std::vector<uint8_t>& Data, bool Markers) {
  // Written only when false; ReadJPEGXML defaults JPEGMarkers to true, so an element without the
  // attribute means the marker form.
  if (!Markers) Node.SetBool("JPEGMarkers", false);
  if (!Data.empty()) WriteDataToXML(Node, Node, Settings, dkImage, Data.data(), Data.size());
}
void ReadJPEGXML(const TXMLNode& Node, const TXMLReadWriteSettings& Settings, std::vector<uint8_t>& Data, bool& Markers) {
  Markers = Node.GetBool("JPEGMarkers", true);
  Data = ReadDataFromXML(Node, Node, Settings, dkImage);
}
} // namespace

void TSWFDefineBits::ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  CharacterID = static_cast<uint16_t>(Node.GetInt("ID"));
  ReadJPEGXML(Node, Settings, Data, JPEGMarkers);
  OwnsData = true;
}

void TSWFDefineBits::WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  Node.SetInt("ID", CharacterID);
  WriteJPEGXML(Node, Settings, Data, JPEGMarkers);
}

// ---- TSWFJPEGTables ----

void TSWFJPEGTables::Assign(const TBasedSWFObject& Source) {
  TSWFDataObject::Assign(Source);
  if (auto* S = dynamic_cast<const TSWFJPEGTables*>(&Source)) JPEGMarkers = S->JPEGMarkers;
}

void TSWFJPEGTables::ReadFromStream(TBitsEngine& BE) {
  ReadJPEGPayload(BE, BodyLeft(*this, BE), Data, JPEGMarkers);
  OwnsData = true;
}

void TSWFJPEGTables::WriteTagBody(TBitsEngine& BE) {
  if (OnDataWrite) OnDataWrite(*this, BE);
  else WriteJPEGPayload(BE, Data, JPEGMarkers);
}

void TSWFJPEGTables::ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  ReadJPEGXML(Node, Settings, Data, JPEGMarkers);
  OwnsData = true;
}

void TSWFJPEGTables::WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  WriteJPEGXML(Node, Settings, Data, JPEGMarkers);
}

// ---- TSWFDefineBitsJPEG3 ----

void TSWFDefineBitsJPEG3::Assign(const TBasedSWFObject& Source) {
  TSWFDefineBitsJPEG2::Assign(Source);
  auto* S = dynamic_cast<const TSWFDefineBitsJPEG3*>(&Source);
  if (!S) return;
  // A source with an alpha callback passes on only the callback; AlphaData and OwnsAlphaData stay
  // as they are.
  if (S->OnAlphaDataWrite) {
    OnAlphaDataWrite = S->OnAlphaDataWrite;
    return;
  }
  if (S->AlphaDataSize() > 0) AlphaData = S->AlphaData;
  OwnsAlphaData = S->OwnsAlphaData;
}

void TSWFDefineBitsJPEG3::ReadFromStream(TBitsEngine& BE) {
  OwnsData = true;
  OwnsAlphaData = true;
  int64_t Left = BodyLeft(*this, BE);
  // The body is id (2), AlphaDataOffset (4), a JPEG payload of AlphaDataOffset bytes, then alpha
  // bytes to the end. For a 100-byte body with offset 60, Left is 94 after the header, the JPEG
  // part is 60 and the alpha part 34.
  RequireBodyBytes(*this, 0, Left, 6, "the character id and AlphaDataOffset");
  CharacterID = BE.ReadWord();
  uint32_t AlphaDataOffset = BE.ReadDWord();
  Left -= 6;
  RequireBodyBytes(*this, 6, Left, AlphaDataOffset, "the JPEG data up to AlphaDataOffset");
  ReadJPEGPayload(BE, AlphaDataOffset, Data, JPEGMarkers);
  ReadPayload(BE, Left - AlphaDataOffset, AlphaData);
}

void TSWFDefineBitsJPEG3::WriteTagBody(TBitsEngine& BE) {
  BE.WriteWord(CharacterID);
  TStream& S = *BE.Stream;
  // AlphaDataOffset is the written JPEG length, known only afterwards since OnDataWrite may write
  // any amount, so a zero is written and then patched. With a 60-byte payload, End is Q + 64 and
  // 60 goes at Q, then writing resumes at End.
  int64_t Q = S.Position();
  BE.WriteDWord(0); // AlphaDataOffset, filled in below
  WriteJPEG(BE);
  BE.FlushLastByte(true);
  int64_t End = S.Position();
  S.SetPosition(Q);
  BE.WriteDWord(static_cast<uint32_t>(End - Q - 4));
  S.SetPosition(End);
  if (OnAlphaDataWrite) OnAlphaDataWrite(*this, BE);
  else if (!AlphaData.empty()) BE.WriteBytes(AlphaData.data(), AlphaData.size());
}

void TSWFDefineBitsJPEG3::ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  CharacterID = static_cast<uint16_t>(Node.GetInt("ID"));
  JPEGMarkers = Node.GetBool("JPEGMarkers", true);
  OwnsData = true;
  OwnsAlphaData = true;
  Data.clear();
  AlphaData.clear();
  // Both payloads are cleared first, so a missing data file or missing children leave them empty.
  bool HasFile = false;
  std::vector<uint8_t> File = ReadDataFile(Node, Settings, dkImage, HasFile);
  if (HasFile) {
    // One file: the JPEG payload followed by "Alpha" bytes of alpha data.
    int64_t Alpha = Node.GetInt("Alpha");
    if (!FileExists(Settings.ExpandPath(dkImage, Node.GetString("File")))) return; // empty payload
    if (Alpha < 0 || Alpha > static_cast<int64_t>(File.size()))
      throw EFormatError("DefineBitsJPEG3: \"Alpha\" is " + std::to_string(Alpha) + " but the data file " +
                         Node.GetString("File") + " holds " + std::to_string(File.size()) + " bytes");
    // The last Alpha bytes are the alpha data: a 100-byte file with Alpha 34 splits at 66, giving
    // 66 JPEG bytes and 34 alpha bytes. Alpha equal to the file size leaves Data empty.
    size_t Split = File.size() - static_cast<size_t>(Alpha);
    AlphaData.assign(File.begin() + static_cast<std::ptrdiff_t>(Split), File.end());
    File.resize(Split);
    Data = std::move(File);
    return;
  }
  std::string Scratch;
  if (TXMLNode D = Node.FindChild("Data")) Data = HexTextToBin(D.TextView(Scratch));
  if (TXMLNode A = Node.FindChild("AlphaData")) AlphaData = HexTextToBin(A.TextView(Scratch));
}

void TSWFDefineBitsJPEG3::WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  Node.SetInt("ID", CharacterID);
  if (!JPEGMarkers) Node.SetBool("JPEGMarkers", false);
  // The JPEG part is written also when there is no alpha data, so that no image is lost.
  if (Data.empty() && AlphaData.empty()) return;
  // Writes one file of JPEG bytes then alpha bytes, with Alpha holding the alpha length that
  // ReadFromXML splits by.
  if (Settings.IsExternal(dkImage)) {
    std::vector<uint8_t> Both;
    Both.reserve(Data.size() + AlphaData.size());
    Both.insert(Both.end(), Data.begin(), Data.end());
    Both.insert(Both.end(), AlphaData.begin(), AlphaData.end());
    WriteDataToXML(Node, Node, Settings, dkImage, Both.data(), Both.size());
    Node.SetInt("Alpha", AlphaDataSize());
    return;
  }
  if (!Data.empty()) Node.AddChild("Data").SetHexText(Data.data(), Data.size());
  if (!AlphaData.empty()) Node.AddChild("AlphaData").SetHexText(AlphaData.data(), AlphaData.size());
}

// ---- TSWFDefineBitsLossless, TSWFDefineBitsLossless2 ----

namespace {
struct TFormatName {
  uint8_t Format;
  const char* Name;
};
// Read in this order; writing takes the first row of a format, "32bit" for 5 with alpha.
const TFormatName FormatNames[] = {{3, "8bit"}, {4, "15bit"}, {5, "24bit"}, {5, "32bit"}};
} // namespace

std::string BitmapFormatName(uint8_t Format, bool WithAlpha) {
  // Format 5 has two rows and the loop finds "24bit" first, so the alpha case is tested before it.
  if (Format == 5 && WithAlpha) return "32bit";
  for (const TFormatName& F : FormatNames)
    if (F.Format == Format) return F.Name;
  return std::to_string(Format);
}

uint8_t BitmapFormatFromName(const std::string& Name) {
  // Matching ignores case, and "32bit" reads as 5 like "24bit". A number string such as "7" gives
  // 7; "300" or "abc" gives 2.
  for (const TFormatName& F : FormatNames)
    if (SameText(F.Name, Name)) return F.Format;
  int64_t V = 0;
  if (TryStrToInt64(Name, V) && V >= 0 && V <= 255) return static_cast<uint8_t>(V);
  return 2;
}

void TSWFDefineBitsLossless::Assign(const TBasedSWFObject& Source) {
  TSWFImageTag::Assign(Source);
  if (auto* S = dynamic_cast<const TSWFDefineBitsLossless*>(&Source)) {
    BitmapColorTableSize = S->BitmapColorTableSize;
    BitmapFormat = S->BitmapFormat;
    BitmapHeight = S->BitmapHeight;
    BitmapWidth = S->BitmapWidth;
  }
}

void TSWFDefineBitsLossless::ReadFromStream(TBitsEngine& BE) {
  int64_t Left = BodyLeft(*this, BE);
  // The header is id (2), format (1), width (2), height (2); format 3 adds a colour-table size
  // byte. A 50-byte format-3 body leaves 42 bytes of payload.
  RequireBodyBytes(*this, 0, Left, 7, "the bitmap header");
  CharacterID = BE.ReadWord();
  BitmapFormat = BE.ReadByte();
  BitmapWidth = BE.ReadWord();
  BitmapHeight = BE.ReadWord();
  Left -= 7;
  if (BitmapFormat == 3) {
    RequireBodyBytes(*this, 7, Left, 1, "the colour table size");
    BitmapColorTableSize = BE.ReadByte();
    --Left;
  }
  ReadPayload(BE, Left, Data);
  OwnsData = true;
}

void TSWFDefineBitsLossless::WriteTagBody(TBitsEngine& BE) {
  BE.WriteWord(CharacterID);
  BE.WriteByte(BitmapFormat);
  BE.WriteWord(BitmapWidth);
  BE.WriteWord(BitmapHeight);
  if (BitmapFormat == 3) BE.WriteByte(BitmapColorTableSize);
  WriteData(BE);
}

void TSWFDefineBitsLossless::ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  CharacterID = static_cast<uint16_t>(Node.GetInt("ID"));
  BitmapWidth = static_cast<uint16_t>(Node.GetInt("Width"));
  BitmapHeight = static_cast<uint16_t>(Node.GetInt("Height"));
  BitmapFormat = BitmapFormatFromName(Node.GetString("BitmapFormat"));
  // Read only for format 3 and only when present; otherwise BitmapColorTableSize keeps its value.
  if (BitmapFormat == 3 && Node.HasAttribute("BitmapColorTableSize"))
    BitmapColorTableSize = static_cast<uint8_t>(Node.GetInt("BitmapColorTableSize"));
  Data = ReadDataFromXML(Node, Node.FindChild("Data"), Settings, dkImage);
  OwnsData = true;
}

void TSWFDefineBitsLossless::WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  Node.SetInt("ID", CharacterID);
  Node.SetInt("Width", BitmapWidth);
  Node.SetInt("Height", BitmapHeight);
  // Only DefineBitsLossless2 (36) names format 5 "32bit"; format 4 is "15bit" for both.
  Node.SetString("BitmapFormat", BitmapFormatName(BitmapFormat, TagID == 36));
  if (BitmapFormat == 3) Node.SetInt("BitmapColorTableSize", BitmapColorTableSize);
  if (Data.empty()) return;
  if (Settings.IsExternal(dkImage)) WriteDataToXML(Node, Node, Settings, dkImage, Data.data(), Data.size());
  else Node.AddChild("Data").SetHexText(Data.data(), Data.size());
}

} // namespace quire
