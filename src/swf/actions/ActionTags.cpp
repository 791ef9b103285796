/*
 * Reads, writes and copies the bodies of the two tags that carry an action list, both as binary
 * and as XML. ReadActions either parses the body into actions when ParseActions is set, keeping
 * any bytes after the list, or stores the whole body as one raw byte-code action without its final
 * zero. Terminated and TrailingData hold what the list itself lacks, so WriteTagBody writes the
 * end code and trailing bytes back after the list. DoInitAction puts a 16-bit sprite id before the
 * shared body, reading and writing it before delegating.
 */
#include "swf/actions/ActionTags.h"

#include "swf/core/XmlHelpers.h"
#include "swf/tags/DataObject.h"

namespace quire {

uint8_t TSWFDoAction::MinVersion() const { return ActionListMinVersion(Actions()); }

void TSWFDoAction::Assign(const TBasedSWFObject& Source) {
  TSWFObject::Assign(Source);
  auto* S = dynamic_cast<const TSWFDoAction*>(&Source);
  // Self-assignment returns early, since clearing the list below would wipe the source being
  // copied.
  if (!S || S == this) return;
  ParseActions = S->ParseActions;
  Terminated = S->Terminated;
  TrailingData = S->TrailingData;
  // Clearing a list shared with the source would empty what is about to be copied.
  if (&S->Actions() == &Actions()) return; // both use one borrowed list
  Actions().clear();
  CopyActionList(S->Actions(), Actions());
}

void TSWFDoAction::ReadActions(TBitsEngine& BE, int64_t Size) {
  Actions().clear();
  TrailingData.clear();
  // A negative size is read as an empty body.
  if (Size < 0) Size = 0;
  if (ParseActions) {
    const int64_t Start = BE.Stream->Position();
    Terminated = ReadActionList(BE, Actions(), Size);
    // Bytes the list left unread; e.g. Start 100, Size 20, list ending at 115 gives 5 trailing
    // bytes.
    int64_t Rest = Start + Size - BE.Stream->Position();
    if (Rest > 0) ReadPayload(BE, Rest, TrailingData);
    return;
  }
  auto Raw = std::make_unique<TSWFActionByteCode>();
  ReadPayload(BE, Size, Raw->Data);
  // An empty body counts as unterminated, so no end code is written back.
  Terminated = !Raw->Data.empty() && Raw->Data.back() == 0;
  if (Terminated) Raw->Data.pop_back();
  Raw->ActionLength = static_cast<uint16_t>(Raw->Data.size());
  Actions().push_back(std::move(Raw));
}

void TSWFDoAction::ReadFromStream(TBitsEngine& BE) { ReadActions(BE, BodySize); }

void TSWFDoAction::WriteTagBody(TBitsEngine& BE) {
  WriteActionList(BE, Actions());
  if (Terminated) BE.WriteByte(0);
  if (!TrailingData.empty()) BE.WriteBytes(TrailingData.data(), TrailingData.size());
}

void TSWFDoAction::ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  if (OnReadXML) OnReadXML(*this, Node);
  else ReadActionListFromXML(Node, Actions(), Settings);
  // A missing attribute means terminated, matching WriteToXML, which writes it only when false.
  Terminated = !Node.GetBool("Unterminated", false);
  TrailingData = HexTextToBin(Node.GetString("TrailingBytes", ""));
}

void TSWFDoAction::WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  auto Attributes = [&] {
    if (!Terminated) Node.SetBool("Unterminated", true);
    if (!TrailingData.empty()) Node.SetString("TrailingBytes", BinToHexText(TrailingData));
  };
  // These attributes follow the data file's ("File", "FileType") and precede action elements.
  const bool ToFile = Settings.IsExternal(dkActions) && !Actions().empty();
  // An empty list is never written externally, so its attributes always come first.
  if (!ToFile) Attributes();
  WriteActionListToXML(Node, Actions(), Settings);
  if (ToFile) Attributes();
}

void TSWFDoInitAction::Assign(const TBasedSWFObject& Source) {
  TSWFDoAction::Assign(Source);
  if (auto* S = dynamic_cast<const TSWFDoInitAction*>(&Source)) SpriteID = S->SpriteID;
}

void TSWFDoInitAction::ReadFromStream(TBitsEngine& BE) {
  // The sprite id needs two bytes; a shorter body throws rather than reading past it.
  if (BodySize < 2)
    throw EFormatError("DoInitAction: a body of " + std::to_string(BodySize) + " bytes has no room for its sprite id");
  SpriteID = BE.ReadWord();
  // What follows the id, e.g. a body of 10 bytes leaves 8 for actions.
  ReadActions(BE, static_cast<int64_t>(BodySize) - 2);
}

void TSWFDoInitAction::WriteTagBody(TBitsEngine& BE) {
  BE.WriteWord(SpriteID);
  TSWFDoAction::WriteTagBody(BE);
}

void TSWFDoInitAction::ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  int64_t ID = Node.GetInt("ID");
  // Checked before narrowing so that 65536 fails instead of wrapping to 0.
  if (ID < 0 || ID > 0xFFFF) throw EConvertError("Attribute \"ID\": " + std::to_string(ID) + " is outside 0..65535");
  SpriteID = static_cast<uint16_t>(ID);
  TSWFDoAction::ReadFromXML(Node, Settings);
}

void TSWFDoInitAction::WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  Node.SetInt("ID", SpriteID);
  TSWFDoAction::WriteToXML(Node, Settings);
}

} // namespace quire
