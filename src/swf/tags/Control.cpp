/*
 * Reads and writes control tags in three ways: from and to their binary body, from and to XML, and
 * by copying from another object. TSWFControlTag gives every tag the same reading frame. BeginRead
 * marks where the body starts. BodyLeft limits each read to what both the declared BodySize and
 * the stream still hold. NeedBytes and Malformed raise EFormatError with the offset within the
 * body. ReadTrailing keeps whatever the fields did not use, so that WriteTagBody writes it back
 * after them. Each ReadFromStream therefore calls BeginRead first and ReadTrailing last, and XML
 * carries the kept bytes as a hex "TrailingData" attribute.
 */
#include "swf/tags/Control.h"

#include <algorithm>

#include "platform/Text.h"
#include "swf/core/MD5.h"
#include "swf/core/XmlHelpers.h"

namespace quire {

namespace {
// An integer attribute that must fit 0..Max; raises EConvertError naming it otherwise.
uint32_t ReadUnsigned(const TXMLNode& Node, const char* Name, uint32_t Max) {
  // The check runs on the 64-bit value, so a negative value, or 70000 for a word with Max 0xFFFF,
  // raises instead of wrapping in the cast below.
  int64_t V = Node.GetInt(Name);
  if (V < 0 || V > static_cast<int64_t>(Max))
    throw EConvertError(std::string("Attribute \"") + Name + "\": " + std::to_string(V) + " is out of range 0.." +
                        std::to_string(Max));
  return static_cast<uint32_t>(V);
}
// An absent attribute gives Default without a check; a present one must still fit 0..Max.
uint32_t ReadUnsigned(const TXMLNode& Node, const char* Name, uint32_t Max, uint32_t Default) {
  return Node.HasAttribute(Name) ? ReadUnsigned(Node, Name, Max) : Default;
}
} // namespace

// ---- TSWFControlTag ----

void TSWFControlTag::Assign(const TBasedSWFObject& Source) {
  TSWFObject::Assign(Source);
  // Trailing bytes travel with the copy, so a copied tag writes the same body as its source.
  if (auto* S = dynamic_cast<const TSWFControlTag*>(&Source)) TrailingData = S->TrailingData;
}

void TSWFControlTag::BeginRead(TBitsEngine& BE) {
  // FBodyStart anchors BodyLeft and the offsets in error messages, so no other read helper may run
  // before this.
  FBodyStart = BE.Stream->Position();
  // Cleared so that reading a second body into the same object keeps none of the first one's extra
  // bytes.
  TrailingData.clear();
}

int64_t TSWFControlTag::BodyLeft(TBitsEngine& BE) const {
  int64_t Consumed = BE.Stream->Position() - FBodyStart;
  int64_t Left = static_cast<int64_t>(BodySize) - Consumed;
  // Takes the smaller of the declared bytes not yet read and the bytes the stream has left, and
  // never goes below 0. Example: BodySize 10 with 4 bytes read and 3 left in the stream gives 3; a
  // read that overran the body gives 0.
  return std::max<int64_t>(0, std::min(Left, BE.BytesLeft()));
}

void TSWFControlTag::Malformed(TBitsEngine& BE, const std::string& What) const {
  // Always throws; the offset is counted from the body's start, not the file's.
  throw EFormatError(GetTagName(TagID) + " tag (code " + std::to_string(TagID) + "): " + What + " (at byte " +
                     std::to_string(BE.Stream->Position() - FBodyStart) + " of its " + std::to_string(BodySize) +
                     "-byte body)");
}

void TSWFControlTag::NeedBytes(TBitsEngine& BE, int64_t Count, const char* What) const {
  int64_t Left = BodyLeft(BE);
  if (Left < Count)
    Malformed(BE, std::string(What) + " needs " + std::to_string(Count) + " bytes, the body ends after " +
                      std::to_string(Left));
}

// Reads the whole rest of the body at once, then moves back to just past the first zero. Example:
// "ab\0cd" left returns "ab" and leaves the two bytes "cd" to be read next.
std::string TSWFControlTag::ReadBodyString(TBitsEngine& BE, const char* What) {
  int64_t Left = BodyLeft(BE);
  std::string S;
  S.resize(static_cast<size_t>(Left));
  int64_t At = BE.Stream->Position();
  BE.ReadBytes(S.data(), S.size());
  size_t Z = S.find('\0');
  if (Z == std::string::npos) {
    // Moving back to the string's start makes the error report the offset where the string began.
    BE.Stream->SetPosition(At);
    Malformed(BE, std::string(What) + ": the string has no terminating zero before the end of the body");
  }
  S.resize(Z);
  BE.Stream->SetPosition(At + static_cast<int64_t>(Z) + 1);
  return S;
}

void TSWFControlTag::ReadTrailing(TBitsEngine& BE) {
  // The bit reader's last byte is flushed first, so reads of whole bytes start on a byte boundary.
  BE.FlushLastByte(false);
  int64_t Left = BodyLeft(BE);
  TrailingData.resize(static_cast<size_t>(Left));
  if (Left > 0) BE.ReadBytes(TrailingData.data(), TrailingData.size());
}

void TSWFControlTag::WriteTrailing(TBitsEngine& BE) const {
  if (!TrailingData.empty()) BE.WriteBytes(TrailingData.data(), TrailingData.size());
}

void TSWFControlTag::TrailingToXML(TXMLNode& Node) const {
  if (!TrailingData.empty()) Node.SetString("TrailingData", BinToHexText(TrailingData));
}

void TSWFControlTag::TrailingFromXML(const TXMLNode& Node) {
  // A missing attribute reads as empty text, which clears TrailingData.
  TrailingData = HexTextToBin(Node.GetString("TrailingData", ""));
}

// ---- SetBackgroundColor ----

TSWFSetBackgroundColor::TSWFSetBackgroundColor() : TSWFControlTag(9), Color(std::make_unique<TSWFRGB>()) {}

void TSWFSetBackgroundColor::Assign(const TBasedSWFObject& Source) {
  TSWFControlTag::Assign(Source);
  if (auto* S = dynamic_cast<const TSWFSetBackgroundColor*>(&Source)) Color->Assign(*S->Color);
}

void TSWFSetBackgroundColor::ReadFromStream(TBitsEngine& BE) {
  BeginRead(BE);
  // Checked before reading, so a short body raises EFormatError naming the colour instead of
  // reading past the tag.
  NeedBytes(BE, 3, "the colour");
  Color->SetRGB(BE.ReadRGB());
  ReadTrailing(BE);
}

void TSWFSetBackgroundColor::WriteTagBody(TBitsEngine& BE) {
  BE.WriteRGB(Color->GetRGB());
  WriteTrailing(BE);
}

void TSWFSetBackgroundColor::ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings&) {
  Color->SetRGB(ReadColorAttribute(Node, "Color"));
  TrailingFromXML(Node);
}

void TSWFSetBackgroundColor::WriteToXML(TXMLNode& Node, TXMLReadWriteSettings&) {
  SetColorAttribute(Node, "Color", Color->GetRGB());
  TrailingToXML(Node);
}

// ---- FrameLabel ----

void TSWFFrameLabel::Assign(const TBasedSWFObject& Source) {
  TSWFControlTag::Assign(Source);
  if (auto* S = dynamic_cast<const TSWFFrameLabel*>(&Source)) IsAnchor = S->IsAnchor, Name = S->Name;
}

void TSWFFrameLabel::ReadFromStream(TBitsEngine& BE) {
  BeginRead(BE);
  Name = ReadBodyString(BE, "the label");
  IsAnchor = false;
  // The anchor flag is the single byte after the name. A zero byte there is no anchor; it stays
  // in TrailingData so that it is written back.
  if (BodyLeft(BE) == 1) {
    // This runs only when exactly one byte follows the name. With two or more, all of them go to
    // TrailingData and IsAnchor stays false.
    uint8_t Flag = BE.ReadByte();
    if (Flag != 0) IsAnchor = true;
    else BE.Stream->Seek(-1, TSeekOrigin::soCurrent);
  }
  ReadTrailing(BE);
}

void TSWFFrameLabel::WriteTagBody(TBitsEngine& BE) {
  BE.WriteString(Name, true, false);
  // Any nonzero flag read becomes the single value 1 here; a zero byte that was read comes back
  // through TrailingData instead.
  if (IsAnchor) BE.WriteByte(1);
  WriteTrailing(BE);
}

void TSWFFrameLabel::ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings&) {
  Name = Node.GetString("Name");
  IsAnchor = Node.GetBool("isAnchor", false);
  TrailingFromXML(Node);
}

void TSWFFrameLabel::WriteToXML(TXMLNode& Node, TXMLReadWriteSettings&) {
  Node.SetString("Name", Name);
  Node.SetBool("isAnchor", IsAnchor);
  TrailingToXML(Node);
}

// ---- Protect, EnableDebugger, EnableDebugger2 ----

void TSWFProtect::SetPassword(const std::string& Password) {
  // An empty password clears the hash rather than hashing empty text.
  Hash = Password.empty() ? std::string() : MD5Crypt(Password, "");
}

void TSWFProtect::Assign(const TBasedSWFObject& Source) {
  TSWFControlTag::Assign(Source);
  if (auto* S = dynamic_cast<const TSWFProtect*>(&Source)) Hash = S->Hash, Reserved = S->Reserved;
}

void TSWFProtect::ReadFromStream(TBitsEngine& BE) {
  BeginRead(BE);
  Hash.clear();
  Reserved = 0;
  // A body too short for the word before the hash holds no hash; its stray byte is dropped.
  if (BodyLeft(BE) < 2) {
    BE.Stream->Seek(BodyLeft(BE), TSeekOrigin::soCurrent);
    return;
  }
  // At least two bytes are left here, so the word is read whole.
  Reserved = BE.ReadWord();
  // The hash runs to the first zero byte, or to the end of the body when it has none.
  std::string Rest(static_cast<size_t>(BodyLeft(BE)), '\0');
  int64_t At = BE.Stream->Position();
  BE.ReadBytes(Rest.data(), Rest.size());
  size_t Z = Rest.find('\0');
  // With no zero byte, npos takes the whole rest as the hash.
  Hash = Rest.substr(0, Z);
  // Moves past the zero, or to the body's end when there is none, so ReadTrailing keeps only the
  // bytes after the terminator.
  BE.Stream->SetPosition(At + static_cast<int64_t>(Z == std::string::npos ? Rest.size() : Z + 1));
  ReadTrailing(BE);
}

void TSWFProtect::WriteTagBody(TBitsEngine& BE) {
  // With nothing to store, the body stays empty. A body of one stray byte, which the reader drops,
  // is therefore written back empty.
  if (Hash.empty() && Reserved == 0 && TrailingData.empty()) return;
  BE.WriteWord(Reserved);
  BE.WriteString(Hash, true, false);
  WriteTrailing(BE);
}

void TSWFProtect::ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings&) {
  // Hash wins over Password when both are given; when neither is given, the hash is cleared.
  if (Node.HasAttribute("Hash")) Hash = Node.GetString("Hash");
  else if (Node.HasAttribute("Password")) SetPassword(Node.GetString("Password"));
  else Hash.clear();
  Reserved = static_cast<uint16_t>(ReadUnsigned(Node, "Reserved", 0xFFFF, 0));
  TrailingFromXML(Node);
}

void TSWFProtect::WriteToXML(TXMLNode& Node, TXMLReadWriteSettings&) {
  if (!Hash.empty()) Node.SetString("Hash", Hash);
  if (Reserved != 0) Node.SetInt("Reserved", Reserved);
  TrailingToXML(Node);
}

// ---- ExportAssets, ImportAssets, ImportAssets2 ----

void TSWFExportAssets::SetAsset(const std::string& Name, uint16_t ID) {
  // Names match without regard to case; the first match gets the new ID, and only a name with no
  // match is appended.
  for (TSWFAsset& A : Assets)
    if (SameText(A.Name, Name)) {
      A.ID = ID;
      return;
    }
  Assets.push_back({Name, ID});
}

void TSWFExportAssets::Assign(const TBasedSWFObject& Source) {
  TSWFControlTag::Assign(Source);
  if (auto* S = dynamic_cast<const TSWFExportAssets*>(&Source)) Assets = S->Assets;
}

void TSWFExportAssets::ReadAssets(TBitsEngine& BE) {
  Assets.clear();
  NeedBytes(BE, 2, "the entry count");
  uint16_t Count = BE.ReadWord();
  // Each entry takes at least three bytes (id and terminating zero).
  if (Count * int64_t{3} > BodyLeft(BE))
    Malformed(BE, std::to_string(Count) + " entries claimed, the body has room for at most " +
                      std::to_string(BodyLeft(BE) / 3));
  // The reserve runs only after the check above, so a claimed count cannot reserve more entries
  // than the body could hold.
  Assets.reserve(Count);
  for (uint16_t I = 0; I < Count; ++I) {
    // Checked again for each entry because names longer than one character use up the room faster
    // than the estimate allows.
    NeedBytes(BE, 3, "an entry");
    TSWFAsset A;
    A.ID = BE.ReadWord();
    A.Name = ReadBodyString(BE, "the entry's name");
    Assets.push_back(std::move(A));
  }
}

void TSWFExportAssets::WriteAssets(TBitsEngine& BE) const {
  // The count is a 16-bit word, so a larger list is refused rather than truncated.
  if (Assets.size() > 0xFFFF)
    throw EFormatError(GetTagName(TagID) + " tag: " + std::to_string(Assets.size()) +
                       " entries, at most 65535 fit the count");
  BE.WriteWord(static_cast<uint16_t>(Assets.size()));
  for (const TSWFAsset& A : Assets) {
    BE.WriteWord(A.ID);
    BE.WriteString(A.Name, true, false);
  }
}

void TSWFExportAssets::ReadAssetsFromXML(const TXMLNode& Node) {
  // Every entry is kept as listed, duplicates included, as a movie may hold them.
  Assets.clear();
  for (const TXMLNode& C : Node.Elements())
    Assets.push_back({C.GetString("Name"), static_cast<uint16_t>(ReadUnsigned(C, "ID", 0xFFFF))});
}

void TSWFExportAssets::WriteAssetsToXML(TXMLNode& Node) const {
  for (const TSWFAsset& A : Assets) {
    TXMLNode C = Node.AddChild("Object");
    C.SetInt("ID", A.ID);
    C.SetString("Name", A.Name);
  }
}

void TSWFExportAssets::ReadFromStream(TBitsEngine& BE) {
  BeginRead(BE);
  ReadAssets(BE);
  ReadTrailing(BE);
}

void TSWFExportAssets::WriteTagBody(TBitsEngine& BE) {
  WriteAssets(BE);
  WriteTrailing(BE);
}

void TSWFExportAssets::ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings&) {
  ReadAssetsFromXML(Node);
  TrailingFromXML(Node);
}

void TSWFExportAssets::WriteToXML(TXMLNode& Node, TXMLReadWriteSettings&) {
  // The trailing bytes go on the tag's node as an attribute before the entry children are added.
  TrailingToXML(Node);
  WriteAssetsToXML(Node);
}

void TSWFImportAssets::Assign(const TBasedSWFObject& Source) {
  TSWFExportAssets::Assign(Source);
  if (auto* S = dynamic_cast<const TSWFImportAssets*>(&Source)) URL = S->URL;
}

void TSWFImportAssets::ReadFromStream(TBitsEngine& BE) {
  BeginRead(BE);
  // The URL string comes before the entry count, so the asset reader starts right after its
  // terminating zero.
  URL = ReadBodyString(BE, "the URL");
  ReadAssets(BE);
  ReadTrailing(BE);
}

void TSWFImportAssets::WriteTagBody(TBitsEngine& BE) {
  BE.WriteString(URL, true, false);
  WriteAssets(BE);
  WriteTrailing(BE);
}

void TSWFImportAssets::ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings&) {
  URL = Node.GetString("URL");
  ReadAssetsFromXML(Node);
  TrailingFromXML(Node);
}

void TSWFImportAssets::WriteToXML(TXMLNode& Node, TXMLReadWriteSettings&) {
  Node.SetString("URL", URL);
  TrailingToXML(Node);
  WriteAssetsToXML(Node);
}

void TSWFImportAssets2::Assign(const TBasedSWFObject& Source) {
  TSWFImportAssets::Assign(Source);
  if (auto* S = dynamic_cast<const TSWFImportAssets2*>(&Source)) Reserved = S->Reserved;
}

void TSWFImportAssets2::ReadFromStream(TBitsEngine& BE) {
  BeginRead(BE);
  URL = ReadBodyString(BE, "the URL");
  // The reserved word sits between the URL and the entries; its own check gives a clearer error
  // than the entry count's check would.
  NeedBytes(BE, 2, "the reserved word");
  Reserved = BE.ReadWord();
  ReadAssets(BE);
  ReadTrailing(BE);
}

void TSWFImportAssets2::WriteTagBody(TBitsEngine& BE) {
  BE.WriteString(URL, true, false);
  BE.WriteWord(Reserved);
  WriteAssets(BE);
  WriteTrailing(BE);
}

void TSWFImportAssets2::ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  TSWFImportAssets::ReadFromXML(Node, Settings);
  // An absent attribute means 1, which pairs with WriteToXML leaving the attribute out for 1, so
  // that value round-trips without it.
  Reserved = static_cast<uint16_t>(ReadUnsigned(Node, "Reserved", 0xFFFF, 1));
}

void TSWFImportAssets2::WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  TSWFImportAssets::WriteToXML(Node, Settings);
  if (Reserved != 1) Node.SetInt("Reserved", Reserved);
}

// ---- ScriptLimits ----

void TSWFScriptLimits::Assign(const TBasedSWFObject& Source) {
  TSWFControlTag::Assign(Source);
  if (auto* S = dynamic_cast<const TSWFScriptLimits*>(&Source))
    MaxRecursionDepth = S->MaxRecursionDepth, ScriptTimeoutSeconds = S->ScriptTimeoutSeconds;
}

void TSWFScriptLimits::ReadFromStream(TBitsEngine& BE) {
  BeginRead(BE);
  // Both words are checked at once, so a body of 2 or 3 bytes fails before either limit is read.
  NeedBytes(BE, 4, "the two limits");
  MaxRecursionDepth = BE.ReadWord();
  ScriptTimeoutSeconds = BE.ReadWord();
  ReadTrailing(BE);
}

void TSWFScriptLimits::WriteTagBody(TBitsEngine& BE) {
  BE.WriteWord(MaxRecursionDepth);
  BE.WriteWord(ScriptTimeoutSeconds);
  WriteTrailing(BE);
}

void TSWFScriptLimits::ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings&) {
  MaxRecursionDepth = static_cast<uint16_t>(ReadUnsigned(Node, "MaxRecursionDepth", 0xFFFF));
  ScriptTimeoutSeconds = static_cast<uint16_t>(ReadUnsigned(Node, "ScriptTimeoutSeconds", 0xFFFF));
  TrailingFromXML(Node);
}

void TSWFScriptLimits::WriteToXML(TXMLNode& Node, TXMLReadWriteSettings&) {
  Node.SetInt("MaxRecursionDepth", MaxRecursionDepth);
  Node.SetInt("ScriptTimeoutSeconds", ScriptTimeoutSeconds);
  TrailingToXML(Node);
}

// ---- SetTabIndex ----

void TSWFSetTabIndex::Assign(const TBasedSWFObject& Source) {
  TSWFControlTag::Assign(Source);
  if (auto* S = dynamic_cast<const TSWFSetTabIndex*>(&Source)) Depth = S->Depth, TabIndex = S->TabIndex;
}

void TSWFSetTabIndex::ReadFromStream(TBitsEngine& BE) {
  BeginRead(BE);
  NeedBytes(BE, 4, "the depth and tab index");
  Depth = BE.ReadWord();
  TabIndex = BE.ReadWord();
  ReadTrailing(BE);
}

void TSWFSetTabIndex::WriteTagBody(TBitsEngine& BE) {
  BE.WriteWord(Depth);
  BE.WriteWord(TabIndex);
  WriteTrailing(BE);
}

void TSWFSetTabIndex::ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings&) {
  // Both attributes are required and must fit 16 bits; a missing or larger value raises
  // EConvertError.
  Depth = static_cast<uint16_t>(ReadUnsigned(Node, "Depth", 0xFFFF));
  TabIndex = static_cast<uint16_t>(ReadUnsigned(Node, "TabIndex", 0xFFFF));
  TrailingFromXML(Node);
}

void TSWFSetTabIndex::WriteToXML(TXMLNode& Node, TXMLReadWriteSettings&) {
  Node.SetInt("Depth", Depth);
  Node.SetInt("TabIndex", TabIndex);
  TrailingToXML(Node);
}

// ---- FileAttributes ----

void TSWFFileAttributes::Assign(const TBasedSWFObject& Source) {
  TSWFControlTag::Assign(Source);
  if (auto* S = dynamic_cast<const TSWFFileAttributes*>(&Source))
    HasMetadata = S->HasMetadata, UseNetwork = S->UseNetwork, OtherFlags = S->OtherFlags;
}

void TSWFFileAttributes::ReadFromStream(TBitsEngine& BE) {
  BeginRead(BE);
  NeedBytes(BE, 4, "the flag word");
  uint32_t Flags = BE.ReadDWord();
  // Only the low 16 bits are tested for the two flags.
  HasMetadata = CheckBit(static_cast<uint16_t>(Flags), 5);
  UseNetwork = CheckBit(static_cast<uint16_t>(Flags), 1);
  // Every other bit, reserved ones included, is kept so the word writes back unchanged.
  OtherFlags = Flags & ~(HasMetadataBit | UseNetworkBit);
  ReadTrailing(BE);
}

void TSWFFileAttributes::WriteTagBody(TBitsEngine& BE) {
  // Masked again so that bits set in OtherFlags cannot contradict the two booleans.
  uint32_t Flags = OtherFlags & ~(HasMetadataBit | UseNetworkBit);
  if (HasMetadata) Flags |= HasMetadataBit;
  if (UseNetwork) Flags |= UseNetworkBit;
  BE.WriteDWord(Flags);
  WriteTrailing(BE);
}

void TSWFFileAttributes::ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings&) {
  HasMetadata = Node.GetBool("HasMetadata");
  UseNetwork = Node.GetBool("UseNetwork");
  // The XML value is masked the same way, so the named attributes alone decide the two flags.
  OtherFlags = ReadUnsigned(Node, "OtherFlags", 0xFFFFFFFF, 0) & ~(HasMetadataBit | UseNetworkBit);
  TrailingFromXML(Node);
}

void TSWFFileAttributes::WriteToXML(TXMLNode& Node, TXMLReadWriteSettings&) {
  Node.SetBool("HasMetadata", HasMetadata);
  Node.SetBool("UseNetwork", UseNetwork);
  if (OtherFlags != 0) Node.SetInt("OtherFlags", OtherFlags);
  TrailingToXML(Node);
}

// ---- Metadata ----

void TSWFMetadata::Assign(const TBasedSWFObject& Source) {
  TSWFControlTag::Assign(Source);
  if (auto* S = dynamic_cast<const TSWFMetadata*>(&Source)) Metadata = S->Metadata;
}

void TSWFMetadata::ReadFromStream(TBitsEngine& BE) {
  BeginRead(BE);
  // UTF-8 in the file; the writer encodes from the system code page, so the reader decodes to it
  // (the identity with a UTF-8 code page).
  Metadata = UTF8ToSystem(ReadBodyString(BE, "the metadata text"));
  ReadTrailing(BE);
}

void TSWFMetadata::WriteTagBody(TBitsEngine& BE) {
  BE.WriteString(Metadata, true, true);
  WriteTrailing(BE);
}

void TSWFMetadata::ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings&) {
  Metadata.clear();
  // Only the first child is taken as the value. A single CDATA child is preferred, then plain
  // element text; any other shape leaves Metadata empty.
  TXMLNode Value = Node.ChildCount() > 0 ? Node.Child(0) : TXMLNode();
  if (Value) {
    if (Value.ChildCount() == 1 && Value.Child(0).NodeType() == TXMLNodeType::ntCData) Metadata = Value.Child(0).NodeValue();
    else if (Value.IsTextElement()) Metadata = Value.Text();
  }
  TrailingFromXML(Node);
}

void TSWFMetadata::WriteToXML(TXMLNode& Node, TXMLReadWriteSettings&) {
  TrailingToXML(Node);
  // Written as CDATA, so markup in the text survives unescaped and is read back by the first
  // branch above.
  Node.AddChild("Value").AddCDATA(Metadata);
}

// ---- DefineScalingGrid ----

TSWFDefineScalingGrid::TSWFDefineScalingGrid() : TSWFControlTag(78), Splitter(std::make_unique<TSWFRect>()) {}

void TSWFDefineScalingGrid::Assign(const TBasedSWFObject& Source) {
  TSWFControlTag::Assign(Source);
  if (auto* S = dynamic_cast<const TSWFDefineScalingGrid*>(&Source)) {
    CharacterID = S->CharacterID;
    Splitter->Assign(*S->Splitter);
  }
}

void TSWFDefineScalingGrid::ReadFromStream(TBitsEngine& BE) {
  BeginRead(BE);
  // Three bytes cover the id and the rectangle's first byte, which holds its field width.
  NeedBytes(BE, 3, "the character id and rectangle");
  CharacterID = BE.ReadWord();
  // The rectangle's size follows from its 5-bit field width.
  int64_t At = BE.Stream->Position();
  // The top five bits of that byte are the width. The stream is moved back after peeking so that
  // ReadRect reads the byte again.
  uint32_t NBits = BE.ReadByte() >> 3;
  BE.Stream->SetPosition(At);
  // The rectangle uses 5 + 4 × NBits bits, rounded up to whole bytes. Example: NBits 15 gives 65
  // bits, so (65 + 7) / 8 = 9 bytes.
  NeedBytes(BE, (5 + 4 * NBits + 7) / 8, "the rectangle");
  Splitter->SetRect(BE.ReadRect());
  ReadTrailing(BE);
}

void TSWFDefineScalingGrid::WriteTagBody(TBitsEngine& BE) {
  BE.WriteWord(CharacterID);
  BE.WriteRect(Splitter->GetRect());
  WriteTrailing(BE);
}

void TSWFDefineScalingGrid::ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings&) {
  // ID is required and range-checked; the rectangle comes from the node's own attributes.
  CharacterID = static_cast<uint16_t>(ReadUnsigned(Node, "ID", 0xFFFF));
  Splitter->SetRect(ReadRectAttributes(Node));
  TrailingFromXML(Node);
}

void TSWFDefineScalingGrid::WriteToXML(TXMLNode& Node, TXMLReadWriteSettings&) {
  Node.SetInt("ID", CharacterID);
  WriteRectAttributes(Node, Splitter->GetRect());
  TrailingToXML(Node);
}

} // namespace quire
