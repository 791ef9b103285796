#include "swf/tags/Sprite.h"

#include <algorithm>

#include "swf/core/XmlHelpers.h"

namespace quire {

namespace {

// Depth of sprites being read on this thread.
thread_local int Nesting = 0;

template <class E> struct TNestingGuard {
  explicit TNestingGuard(uint16_t SpriteID) {
    if (Nesting >= TSWFDefineSprite::MaxNesting)
      throw E("DefineSprite " + std::to_string(SpriteID) + ": sprites nested more than " +
              std::to_string(TSWFDefineSprite::MaxNesting) + " deep");
    ++Nesting;
  }
  ~TNestingGuard() { --Nesting; }
  TNestingGuard(const TNestingGuard&) = delete;
  TNestingGuard& operator=(const TNestingGuard&) = delete;
};

bool IsEndTag(const TSWFObject& T) { return T.ObjectLevel() == 0 && T.TagID == 0; }

} // namespace

TSWFObject& TSWFDefineSprite::Tag(size_t Index) const {
  if (Index >= Tags.size())
    throw EListError("Sprite tag index " + std::to_string(Index) + " is outside the list of " + std::to_string(Tags.size()));
  return *Tags[Index];
}

uint16_t TSWFDefineSprite::CountShowFrames() const {
  size_t N = std::count_if(Tags.begin(), Tags.end(), [](const auto& T) { return T->TagID == 1; });
  return static_cast<uint16_t>(std::min<size_t>(N, 0xFFFF));
}

void TSWFDefineSprite::SetParseActions(bool Value) {
  ParseActions = Value;
  for (auto& T : Tags) T->SetParseActions(Value);
}

void TSWFDefineSprite::SetSWFVersion(uint8_t Version) {
  if (Version == 0) return;
  SWFVersion = Version;
  for (auto& T : Tags) T->SetSWFVersion(Version);
}

void TSWFDefineSprite::Assign(const TBasedSWFObject& Source) {
  TSWFObject::Assign(Source);
  auto* S = dynamic_cast<const TSWFDefineSprite*>(&Source);
  if (!S || S == this) return;
  SWFVersion = S->SWFVersion;
  SpriteID = S->SpriteID;
  FrameCount = S->FrameCount;
  ParseActions = S->ParseActions;
  Terminated = S->Terminated;
  TrailingData = S->TrailingData;
  Tags.clear();
  for (const auto& T : S->Tags) Tags.push_back(T->Clone());
}

void TSWFDefineSprite::ReadFromStream(TBitsEngine& BE) {
  Tags.clear();
  TrailingData.clear();
  Terminated = true;
  int64_t Size = std::min<int64_t>(BodySize, BE.BytesLeft());
  if (Size < 4)
    throw EFormatError("DefineSprite tag (code 39): a body of " + std::to_string(Size) +
                       " bytes has no room for the sprite id and frame count");
  SpriteID = BE.ReadWord();
  FrameCount = BE.ReadWord();
  TNestingGuard<EFormatError> Guard(SpriteID);

  // The nested tags lie in the rest of the body; each is read from a view of its own body.
  const int64_t Len = Size - 4;
  const int64_t At = BE.Stream->Position();
  auto* M = dynamic_cast<TMemoryStream*>(BE.Stream);
  std::vector<uint8_t> Copy;
  const uint8_t* Data;
  if (M) {
    Data = M->Memory() + At;
  } else {
    Copy.resize(static_cast<size_t>(Len));
    BE.ReadBytes(Copy.data(), Copy.size());
    Data = Copy.data();
  }
  TMemoryStream Seq;
  Seq.SetPointer(Data, Len);
  TBitsEngine E(Seq);
  int64_t Pos = 0; // where the nested tags end
  for (;;) {
    Pos = Seq.Position();
    const int64_t Left = Len - Pos;
    if (Left == 0) {
      Terminated = false; // the body ends without an End tag
      break;
    }
    // A header that does not fit, or a body that runs past the sprite's: the rest of the body
    // cannot be taken as tags and is kept as it is.
    if (Left < 2) {
      Terminated = false;
      break;
    }
    TSWFTagHeader H = ReadTagHeader(E);
    const int64_t HeaderSize = H.Long ? 6 : 2;
    if (Left < HeaderSize || static_cast<int64_t>(H.Length) > Left - HeaderSize) {
      Terminated = false;
      break;
    }
    if (H.Code == 0) {
      // A plain End word ends the sequence; an End with a length (or the long form) cannot be
      // written back by an End tag object, so it stays with the rest as trailing bytes.
      if (!H.Long && H.Length == 0) {
        Tags.push_back(CreateSWFObject(0));
        Pos = Seq.Position();
      } else {
        Terminated = false;
      }
      break;
    }
    const int64_t BodyPos = Pos + HeaderSize;
    std::unique_ptr<TSWFObject> T = CreateSWFObject(H.Code);
    T->LongHeader = H.Long;
    T->SetSWFVersion(SWFVersion);
    T->SetParseActions(ParseActions);
    T->BodySize = H.Length;
    TMemoryStream View;
    View.SetPointer(Data + BodyPos, H.Length);
    TBitsEngine TE(View);
    try {
      T->ReadFromStream(TE);
    } catch (const EFormatError& X) {
      throw EFormatError("DefineSprite " + std::to_string(SpriteID) + ": nested tag " + std::to_string(Tags.size()) + " (" +
                         GetTagName(H.Code) + ", code " + std::to_string(H.Code) + ") at byte " + std::to_string(4 + Pos) +
                         " of the sprite body: " + X.what());
    }
    Tags.push_back(std::move(T));
    // The next header follows this tag's body, whatever its reader consumed.
    Seq.SetPosition(BodyPos + H.Length);
  }
  TrailingData.assign(Data + Pos, Data + Len);
  if (M) M->SetPosition(At + Len);
}

void TSWFDefineSprite::WriteTagBody(TBitsEngine& BE) {
  BE.WriteWord(SpriteID);
  BE.WriteWord(FrameCount);
  for (auto& T : Tags) T->WriteToStream(BE);
  if (Terminated && (Tags.empty() || !IsEndTag(*Tags.back()))) BE.WriteWord(0);
  if (!TrailingData.empty()) BE.WriteBytes(TrailingData.data(), TrailingData.size());
}

void TSWFDefineSprite::ReadFromXML(const TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  int64_t ID = Node.GetInt("ID");
  if (ID < 0 || ID > 0xFFFF) throw EConvertError("Attribute \"ID\": " + std::to_string(ID) + " is out of range 0..65535");
  SpriteID = static_cast<uint16_t>(ID);
  TNestingGuard<EConvertError> Guard(SpriteID);
  Tags.clear();
  for (const TXMLNode& C : Node.Elements()) {
    std::unique_ptr<TSWFObject> T = ReadTagElement(C, Settings, SWFVersion);
    if (!T) continue; // names that name no tag
    T->SetParseActions(ParseActions);
    Tags.push_back(std::move(T));
  }
  FrameCount = CountShowFrames();
  if (Node.HasAttribute("FrameCount")) {
    int64_t N = Node.GetInt("FrameCount");
    if (N < 0 || N > 0xFFFF)
      throw EConvertError("Attribute \"FrameCount\": " + std::to_string(N) + " is out of range 0..65535");
    FrameCount = static_cast<uint16_t>(N);
  }
  Terminated = !Node.GetBool("Unterminated", false);
  TrailingData = HexTextToBin(Node.GetString("TrailingData", ""));
}

void TSWFDefineSprite::WriteToXML(TXMLNode& Node, TXMLReadWriteSettings& Settings) {
  Node.SetInt("ID", SpriteID);
  if (FrameCount != CountShowFrames()) Node.SetInt("FrameCount", FrameCount);
  if (!Terminated) Node.SetBool("Unterminated", true);
  if (!TrailingData.empty()) Node.SetString("TrailingData", BinToHexText(TrailingData));
  for (auto& T : Tags) WriteTagElement(Node, *T, Settings);
}

} // namespace quire
