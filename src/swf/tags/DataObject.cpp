/*
 * Implements the payload tag base and the helpers that move bulk data. Assign copies either the
 * write callback or the payload, and WriteData emits whichever of the two is set. ReadPayload
 * clamps a requested length to the bytes the stream still holds, and takes a byte-aligned memory
 * stream straight from its buffer. The XML helpers put a payload either into a data file named by
 * the settings or as hex text, and read it back in the same priority: file first, then hex text.
 * RequireBodyBytes turns a short body into an EFormatError that names the tag and the body offset.
 */
#include "swf/tags/DataObject.h"

#include "platform/Files.h"
#include "swf/core/XmlHelpers.h"

namespace quire {

void TSWFDataObject::Assign(const TBasedSWFObject& Source) {
  TSWFObject::Assign(Source);
  auto* S = dynamic_cast<const TSWFDataObject*>(&Source);
  if (!S) return;
  // A source with a write callback passes on only the callback; this object's Data and OwnsData
  // stay as they were.
  if (S->OnDataWrite) {
    OnDataWrite = S->OnDataWrite;
    return;
  }
  // Data is copied only when the source has bytes, so an empty source payload leaves this payload
  // unchanged.
  if (S->DataSize() > 0) Data = S->Data;
  OwnsData = S->OwnsData;
}

void TSWFDataObject::WriteData(TBitsEngine& BE) {
  if (OnDataWrite) OnDataWrite(*this, BE);
  else if (!Data.empty()) BE.WriteBytes(Data.data(), Data.size());
}

void ReadPayload(TBitsEngine& BE, int64_t Count, std::vector<uint8_t>& Out) {
  // Count is clamped to 0..BytesLeft: asking for 100 bytes with 40 left reads 40 and Out ends with
  // size 40.
  if (Count < 0) Count = 0;
  int64_t Left = BE.BytesLeft();
  if (Count > Left) Count = Left > 0 ? Left : 0;
  // The direct copy needs a memory stream at a byte boundary (BitCount 0); any other stream goes
  // through resize and ReadBytes.
  if (TMemoryStream* M = BE.Stream->AsMemoryStream(); M && BE.BitCount == 0 && Count > 0) {
    // Straight from the bytes (no zero fill first).
    const uint8_t* P = M->Memory() + M->Position();
    Out.assign(P, P + Count);
    M->Seek(Count, TSeekOrigin::soCurrent);
    return;
  }
  Out.resize(static_cast<size_t>(Count));
  if (Count > 0) BE.ReadBytes(Out.data(), static_cast<size_t>(Count));
}

bool WriteDataToXML(TXMLNode& Node, TXMLNode Target, TXMLReadWriteSettings& Settings, int Kind, const uint8_t* Data,
                    size_t Size, const std::string& NameSuffix) {
  if (Settings.IsExternal(Kind)) {
    std::string Name = Settings.GetNextFileName(Kind);
    // The suffix goes in front of the last FileExt.size() characters. With a 4-character FileExt,
    // name "img3.jpg" and suffix "_a", the result is "img3_a.jpg".
    if (!NameSuffix.empty() && Name.size() >= Settings.FileExt.size())
      Name.insert(Name.size() - Settings.FileExt.size(), NameSuffix);
    Node.SetString("File", Settings.GetRelativeDataDir(Kind) + Name);
    std::string Dir = Settings.GetDataDir(Kind);
    if (!Dir.empty()) ForceDirectories(Dir);
    std::string Path = Dir + Name;
    // Any file already at Path is removed before the new bytes are written.
    DeleteFile(Path);
    WriteFileBytes(Path, Data, Size);
    return true;
  }
  Target.SetHexText(Data, Size);
  return false;
}

std::vector<uint8_t> ReadDataFile(const TXMLNode& Node, const TXMLReadWriteSettings& Settings, int Kind, bool& Found) {
  Found = Node.HasAttribute("File");
  if (!Found) return {};
  std::string Path = Settings.ExpandPath(Kind, Node.GetString("File"));
  // A "File" attribute naming a missing file still sets Found. ReadDataFromXML then returns the
  // empty result and does not fall back to hex text.
  if (!FileExists(Path)) return {};
  return ReadFileBytes(Path);
}

std::vector<uint8_t> ReadDataFromXML(const TXMLNode& Node, const TXMLNode& Target, const TXMLReadWriteSettings& Settings,
                                     int Kind) {
  bool HasFile = false;
  std::vector<uint8_t> R = ReadDataFile(Node, Settings, Kind, HasFile);
  if (HasFile || !Target) return R;
  std::string Scratch;
  std::string_view Text = Target.TextView(Scratch);
  // Scratch backs the view when the node cannot expose its text directly, so it must outlive Text.
  return Text.empty() ? R : HexTextToBin(Text);
}

void RequireBodyBytes(const TSWFObject& Tag, int64_t Offset, int64_t Left, int64_t Need, const std::string& What) {
  // A negative Left is reported as 0 left. Need 4 with Left 2 at offset 6 gives "... at body byte
  // 6 needs 4 bytes, 2 left".
  if (Need <= Left) return;
  throw EFormatError(GetTagName(Tag.TagID) + " (tag " + std::to_string(Tag.TagID) + "): " + What + " at body byte " +
                     std::to_string(Offset) + " needs " + std::to_string(Need) + " bytes, " +
                     std::to_string(Left < 0 ? 0 : Left) + " left");
}

} // namespace quire
