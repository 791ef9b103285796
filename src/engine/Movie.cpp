/*
 * Parses a movie's tag stream into a TMovie. The body after the header is copied into FBody, and
 * ReadTimeline walks it into frames of place and remove commands, actions, init actions and
 * labels, handing every other tag to Define, which fills a dictionary of characters keyed by id.
 * Action blocks, character bodies, video frames and sounds keep raw pointers into FBody rather
 * than copies, so FBody must stay unchanged for as long as the movie is used. Sprites are read by
 * the same ReadTimeline one level deeper. ReadPlaceObject and ReadButton decode their tags with a
 * bit reader over a single tag body, and a tag that throws is logged in TagErrors while reading
 * goes on.
 */
#include "engine/Movie.h"

#include <algorithm>
#include <cstring>

#include "platform/Errors.h"
#include "platform/Streams.h"
#include "swf/reader/StreamReader.h"
#include "swf/tags/Morph.h"
#include "swf/tags/Shapes.h"

namespace quire {

namespace {

// ASCII case-insensitive equality; it is used to match frame labels.
bool SameLabel(const std::string& A, const std::string& B) {
  if (A.size() != B.size()) return false;
  for (size_t I = 0; I < A.size(); ++I)
    if (std::tolower(static_cast<unsigned char>(A[I])) != std::tolower(static_cast<unsigned char>(B[I]))) return false;
  return true;
}

// A bit engine over a read-only view of one tag body.
struct TBodyReader {
  TMemoryStream Stream;
  TBitsEngine BE;
  TBodyReader(const uint8_t* Data, size_t Size) : BE(Stream) { Stream.SetPointer(Data, static_cast<int64_t>(Size)); }
  int64_t Pos() { return Stream.Position(); }
};

// Reads two flag bytes, or four from version 6 on. Each byte is bit-reversed, so a file byte 0x40
// becomes 0x02. From the third byte three bits move to 0x10000..0x40000, and the fourth byte is
// discarded.
uint32_t ReadEventFlags(TBitsEngine& BE, uint8_t Version) {
  uint32_t B0 = BE.ReadByte(), B1 = BE.ReadByte();
  // Byte 0 bit 7 is KeyUp (0x1) ... bit 0 Load (0x80): reverse the bit order of each byte.
  auto Rev = [](uint32_t B) {
    uint32_t R = 0;
    for (int I = 0; I < 8; ++I)
      if (B & (1u << I)) R |= 1u << (7 - I);
    return R;
  };
  uint32_t Flags = Rev(B0) | (Rev(B1) << 8);
  if (Version >= 6) {
    uint32_t B2 = BE.ReadByte();
    BE.ReadByte();
    if (B2 & 0x04) Flags |= 0x10000;
    // 0x20000 is the bit that ReadPlaceObject treats as carrying a key code byte.
    if (B2 & 0x02) Flags |= 0x20000;
    if (B2 & 0x01) Flags |= 0x40000;
  }
  return Flags;
}

} // namespace

// Returns the first frame that has a label matching in any case, or -1 if none does.
int TTimelineDef::FindLabel(const std::string& Label) const {
  for (size_t F = 0; F < Frames.size(); ++F)
    for (const std::string& L : Frames[F].Labels)
      if (SameLabel(L, Label)) return static_cast<int>(F);
  return -1;
}

// Code 4 has a fixed layout, with a colour transform only if bytes remain. Codes 26 and 70 read
// fields in flag order, and code 70 has a second flag byte.
TPlaceCommand ReadPlaceObject(uint16_t Code, const uint8_t* Body, size_t Size, uint8_t Version) {
  TBodyReader R(Body, Size);
  TBitsEngine& BE = R.BE;
  TPlaceCommand P;
  if (Code == 4) {
    P.HasCharacter = true;
    P.CharacterID = BE.ReadWord();
    P.Depth = BE.ReadWord();
    P.HasMatrix = true;
    P.Matrix = TMatrix2D::FromRec(BE.ReadMatrix());
    if (BE.BytesLeft() > 0) {
      TSWFColorTransformRec C;
      BE.ReadColorTransform(C, false);
      P.HasColorTransform = true;
      P.ColorTransform = TColorXf::FromRec(C);
    }
    return P;
  }
  uint8_t F1 = BE.ReadByte();
  uint8_t F2 = Code == 70 ? BE.ReadByte() : 0;
  P.Move = F1 & 0x01;
  P.HasCharacter = F1 & 0x02;
  P.HasMatrix = F1 & 0x04;
  P.HasColorTransform = F1 & 0x08;
  P.HasRatio = F1 & 0x10;
  P.HasName = F1 & 0x20;
  P.HasClipDepth = F1 & 0x40;
  bool HasClipActions = F1 & 0x80;
  P.Depth = BE.ReadWord();
  // The class name of code 70 is read only to step past it.
  if (Code == 70 && ((F2 & 0x08) || ((F2 & 0x10) && P.HasCharacter))) BE.ReadString(); // class name
  if (P.HasCharacter) P.CharacterID = BE.ReadWord();
  if (P.HasMatrix) P.Matrix = TMatrix2D::FromRec(BE.ReadMatrix());
  if (P.HasColorTransform) {
    TSWFColorTransformRec C;
    BE.ReadColorTransform(C, true);
    P.ColorTransform = TColorXf::FromRec(C);
  }
  if (P.HasRatio) P.Ratio = BE.ReadWord();
  if (P.HasName) P.Name = BE.ReadString();
  if (P.HasClipDepth) P.ClipDepth = BE.ReadWord();
  if (Code == 70) {
    if (F2 & 0x01) {
      auto L = std::make_shared<TSWFFilterList>();
      L->ReadFromStream(BE);
      P.Filters = std::move(L);
      P.HasFilters = true;
    }
    if (F2 & 0x02) P.HasBlendMode = true, P.BlendMode = BE.ReadByte();
    if (F2 & 0x04) P.HasCacheAsBitmap = true, P.CacheAsBitmap = BE.ReadByte() != 0;
    if (F2 & 0x20) P.HasVisible = true, P.Visible = BE.ReadByte() != 0;
    if (F2 & 0x40) P.HasBackground = true, P.Background = BE.ReadRGBA(); // opaque background
  }
  if (HasClipActions) {
    // Versions below 5 are read as 5. Then come a reserved word, the all-events flags, and event
    // records up to zero flags or the end of the body.
    uint8_t V = Version < 5 ? 5 : Version;
    BE.ReadWord();
    P.ClipEvents = ReadEventFlags(BE, V);
    while (BE.BytesLeft() > 0) {
      uint32_t Events = ReadEventFlags(BE, V);
      if (Events == 0) break;
      uint32_t Len = BE.ReadDWord();
      TActionBlock A;
      A.TagCode = Code;
      A.Events = Events;
      // The key code byte counts within the record's length.
      if ((Events & 0x20000) && Len > 0) A.KeyCode = BE.ReadByte(), --Len;
      int64_t Left = BE.BytesLeft();
      // The length is clamped to the bytes left, so Data and Size stay inside the body.
      if (Len > Left) Len = static_cast<uint32_t>(Left);
      // The action data points into Body and is not copied.
      A.Data = Body + R.Pos();
      A.Size = Len;
      R.Stream.SetPosition(R.Pos() + Len);
      P.ClipActions.push_back(A);
    }
  }
  return P;
}

// Records end at a zero flag byte. Code 7 puts all remaining bytes into one action block; code 34
// reads condition records starting from an offset measured from the offset field itself.
std::unique_ptr<TButtonDef> ReadButton(uint16_t Code, const uint8_t* Body, size_t Size) {
  TBodyReader R(Body, Size);
  TBitsEngine& BE = R.BE;
  auto B = std::make_unique<TButtonDef>();
  BE.ReadWord(); // id
  uint16_t ActionOffset = 0;
  int64_t OffsetPos = 0;
  if (Code == 34) {
    B->TrackAsMenu = BE.ReadByte() & 1;
    OffsetPos = R.Pos();
    ActionOffset = BE.ReadWord();
  }
  while (BE.BytesLeft() > 0) {
    uint8_t Flags = BE.ReadByte();
    if (Flags == 0) break;
    TButtonRecord Rec;
    // The low four flag bits are the button states.
    Rec.States = Flags & 0x0F;
    Rec.CharacterID = BE.ReadWord();
    Rec.Depth = BE.ReadWord();
    Rec.Matrix = TMatrix2D::FromRec(BE.ReadMatrix());
    if (Code == 34) {
      TSWFColorTransformRec C;
      BE.ReadColorTransform(C, true);
      Rec.ColorTransform = TColorXf::FromRec(C);
      if (Flags & 0x10) {
        auto L = std::make_shared<TSWFFilterList>();
        L->ReadFromStream(BE);
        Rec.Filters = std::move(L);
      }
      if (Flags & 0x20) Rec.BlendMode = BE.ReadByte();
    }
    B->Records.push_back(std::move(Rec));
  }
  if (Code == 7) {
    TActionBlock A;
    A.TagCode = 7;
    A.Events = bcOverDownToOverUp;
    A.Data = Body + R.Pos();
    A.Size = Size - static_cast<size_t>(R.Pos());
    B->Actions.push_back(A);
  } else if (ActionOffset != 0) {
    int64_t Pos = OffsetPos + ActionOffset;
    // Each condition record has a 2-byte offset to the next (0 marks the last) and 2-byte
    // conditions: low 9 bits events, top 7 the key code. With Pos 20 and Next 30, the actions are
    // bytes 24..49 and the next record starts at 50; ends are clamped to Size.
    while (Pos + 4 <= static_cast<int64_t>(Size)) {
      R.Stream.SetPosition(Pos);
      uint16_t Next = BE.ReadWord();
      uint16_t Cond = BE.ReadWord();
      TActionBlock A;
      A.TagCode = 34;
      A.Events = Cond & 0x1FF;
      A.KeyCode = static_cast<uint8_t>(Cond >> 9);
      A.Data = Body + Pos + 4;
      int64_t End = Next ? std::min<int64_t>(Pos + Next, Size) : static_cast<int64_t>(Size);
      A.Size = End > Pos + 4 ? static_cast<size_t>(End - Pos - 4) : 0;
      B->Actions.push_back(A);
      if (Next == 0) break;
      Pos += Next;
    }
  }
  return B;
}

void TMovie::LoadFromFile(const std::string& FileName) {
  TSWFStreamReader Reader;
  Reader.LoadFromFile(FileName);
  if (!Reader.HeaderValid) throw EFormatError(FileName + ": not a Flash movie (no FWS or CWS signature)");
  Version = Reader.Version();
  FrameRect = {Reader.FrameRect.Left, Reader.FrameRect.Right, Reader.FrameRect.Top, Reader.FrameRect.Bottom};
  // The 8.8 fixed-point rate becomes a float, so 0x1800 gives 24.
  FrameRate = Reader.FrameRate / 256.f;
  TMemoryStream& Body = Reader.GetBody();
  // The body is copied so that it outlives the reader; all later pointers refer to FBody.
  FBody.assign(Body.Memory(), Body.Memory() + Body.Size());
  ReadTimeline(FBody.data(), FBody.size(), Root, 0);
}

// Same steps as LoadFromFile; File may go away after the call because the body is copied into
// FBody.
void TMovie::LoadFromBytes(std::vector<uint8_t> File) {
  TSWFStreamReader Reader;
  TMemoryStream M;
  M.SetPointer(File.data(), static_cast<int64_t>(File.size()));
  Reader.LoadFromStream(M);
  if (!Reader.HeaderValid) throw EFormatError("not a Flash movie (no FWS or CWS signature)");
  Version = Reader.Version();
  FrameRect = {Reader.FrameRect.Left, Reader.FrameRect.Right, Reader.FrameRect.Top, Reader.FrameRect.Bottom};
  FrameRate = Reader.FrameRate / 256.f;
  TMemoryStream& Body = Reader.GetBody();
  FBody.assign(Body.Memory(), Body.Memory() + Body.Size());
  ReadTimeline(FBody.data(), FBody.size(), Root, 0);
}

// The body holds the stream id, the frame number, then the frame data. Frames for an unknown id or
// a non-video character are dropped.
void TMovie::AddVideoFrame(const uint8_t* Body, size_t Size) {
  if (Size < 4) return;
  uint16_t ID = static_cast<uint16_t>(Body[0] | (Body[1] << 8)), Frame = static_cast<uint16_t>(Body[2] | (Body[3] << 8));
  auto It = FDictionary.find(ID);
  if (It == FDictionary.end() || !It->second.Video) return;
  It->second.Video->Frames.emplace(Frame, std::make_pair(Body + 4, Size - 4)); // the first frame of a number stands
}

const TCharacter* TMovie::Find(uint16_t ID) const {
  auto It = FDictionary.find(ID);
  return It == FDictionary.end() ? nullptr : &It->second;
}

// Each tag header has the code in its top 10 bits and the length in its low 6; length 0x3F means a
// 32-bit length follows. Header 0x0040 is code 1 with length 0.
void TMovie::ReadTimeline(const uint8_t* Data, size_t Size, TTimelineDef& Timeline, int Level) {
  size_t Pos = 0;
  TFrameDef Frame;
  bool Pending = false; // tags seen since the last ShowFrame
  while (Pos + 2 <= Size) {
    uint16_t H = static_cast<uint16_t>(Data[Pos] | (Data[Pos + 1] << 8));
    Pos += 2;
    uint16_t Code = H >> 6;
    size_t Len = H & 0x3F;
    if (Len == 0x3F) {
      if (Pos + 4 > Size) break;
      Len = Data[Pos] | (Data[Pos + 1] << 8) | (Data[Pos + 2] << 16) | (static_cast<size_t>(Data[Pos + 3]) << 24);
      Pos += 4;
    }
    if (Len > Size - Pos) Len = Size - Pos; // a body that runs past the end is cut there
    const uint8_t* Body = Data + Pos;
    Pos += Len;
    // Code 0 (End) stops the walk.
    if (Code == 0) break;
    try {
      switch (Code) {
      case 1: // ShowFrame
        Timeline.Frames.push_back(std::move(Frame));
        Frame = TFrameDef();
        Pending = false;
        // continue skips setting Pending, because the frame has just been closed.
        continue;
      case 4: case 26: case 70: {
        TFrameCommand C;
        C.Kind = TFrameCommand::fcPlace;
        C.Place = ReadPlaceObject(Code, Body, Len, Version);
        Frame.Commands.push_back(std::move(C));
        break;
      }
      case 5: case 28: {
        TFrameCommand C;
        C.Kind = TFrameCommand::fcRemove;
        // Code 5 has a character id before the depth, so its depth is in bytes 2..3; code 28's
        // depth is in bytes 0..1.
        C.Place.Depth = Len >= 2 ? static_cast<uint16_t>(Body[Code == 5 ? 2 : 0] | (Body[Code == 5 ? 3 : 1] << 8)) : 0;
        if (Code == 5 && Len < 4) break;
        Frame.Commands.push_back(std::move(C));
        break;
      }
      case 12: {
        TActionBlock A;
        A.TagCode = 12, A.Data = Body, A.Size = Len;
        Frame.Actions.push_back(A);
        break;
      }
      case 59: {
        if (Len < 2) break;
        TActionBlock A;
        A.TagCode = 59, A.SpriteID = static_cast<uint16_t>(Body[0] | (Body[1] << 8)), A.Data = Body + 2, A.Size = Len - 2;
        Frame.InitActions.push_back(A);
        break;
      }
      case 43: {
        size_t N = 0;
        while (N < Len && Body[N]) ++N;
        Frame.Labels.emplace_back(reinterpret_cast<const char*>(Body), N);
        break;
      }
      case 9:
        if (Len >= 3) {
          Frame.Background = TSWFRGBRec{Body[0], Body[1], Body[2]};
          // Only a colour set before the root's first ShowFrame becomes the movie's background.
          if (Level == 0 && Timeline.Frames.empty()) Background = *Frame.Background;
        }
        break;
      case 8:
        if (Level == 0) JPEGTables.assign(Body, Body + Len);
        break;
      case 72: case 82:
        HasAS3 = true;
        break;
      case 65: // ScriptLimits
        if (Level == 0 && Len >= 2) MaxRecursionDepth = static_cast<uint16_t>(Body[0] | (Body[1] << 8));
        break;
      case 56: { // ExportAssets: count, then (character id, name) pairs
        size_t P = 2, N = Len >= 2 ? (Body[0] | (Body[1] << 8)) : 0;
        // The loop also stops when fewer than three bytes remain for an id and name.
        for (size_t I = 0; I < N && P + 2 < Len; ++I) {
          uint16_t ID = static_cast<uint16_t>(Body[P] | (Body[P + 1] << 8));
          size_t E = P + 2;
          while (E < Len && Body[E]) ++E;
          Exports.emplace(std::string(reinterpret_cast<const char*>(Body) + P + 2, E - P - 2), ID);
          P = E + 1;
        }
        break;
      }
      case 61:
        AddVideoFrame(Body, Len);
        break;
      default:
        Define(Code, Body, Len, Level);
        break;
      }
    } catch (const std::exception& E) {
      // Pending is still set after the failure, and reading continues with the next tag.
      TagErrors.emplace_back(Code, E.what());
    }
    Pending = true;
  }
  // Tags after the last ShowFrame form a final frame only if they added commands, actions or
  // labels.
  if (Pending && (!Frame.Commands.empty() || !Frame.Actions.empty() || !Frame.Labels.empty()))
    Timeline.Frames.push_back(std::move(Frame));
  // Every timeline ends up with at least one frame, even an empty one.
  if (Timeline.Frames.empty()) Timeline.Frames.emplace_back();
}

// Codes not listed here are ignored, and a repeated id is skipped. Shapes and morphs are parsed
// fully to get their bounds, text gets a bounds rect, sprites a nested timeline, buttons their
// records and video its header.
void TMovie::Define(uint16_t Code, const uint8_t* Body, size_t Size, int Level) {
  if (Code == 14) { // DefineSound
    if (Size >= 2) Sounds.emplace(static_cast<uint16_t>(Body[0] | (Body[1] << 8)), std::make_pair(Body, Size));
    return;
  }
  TCharacterKind Kind;
  switch (Code) {
  case 2: case 22: case 32: case 83: Kind = TCharacterKind::Shape; break;
  case 46: case 84: Kind = TCharacterKind::Morph; break;
  case 6: case 21: case 35: case 20: case 36: Kind = TCharacterKind::Bitmap; break;
  case 39: Kind = TCharacterKind::Sprite; break;
  case 7: case 34: Kind = TCharacterKind::Button; break;
  case 10: case 48: case 75: Kind = TCharacterKind::Font; break;
  case 11: case 33: Kind = TCharacterKind::Text; break;
  case 37: Kind = TCharacterKind::EditText; break;
  case 60: Kind = TCharacterKind::Video; break;
  default: return;
  }
  if (Size < 2) return;
  uint16_t ID = static_cast<uint16_t>(Body[0] | (Body[1] << 8));
  if (FDictionary.count(ID)) return; // the first definition of an id stands
  TCharacter C;
  C.ID = ID, C.TagCode = Code, C.Kind = Kind, C.Body = Body, C.BodySize = Size;
  if (Kind == TCharacterKind::Shape || Kind == TCharacterKind::Morph) {
    std::unique_ptr<TSWFObject> Tag = CreateSWFObject(Code);
    Tag->BodySize = static_cast<uint32_t>(Size);
    Tag->SetSWFVersion(Version);
    TBodyReader R(Body, Size);
    Tag->ReadFromStream(R.BE);
    if (auto* S = dynamic_cast<TSWFDefineShape*>(Tag.get())) {
      C.Bounds = S->ShapeBounds.GetRectRec();
    } else if (auto* M = dynamic_cast<TSWFDefineMorphShape*>(Tag.get())) {
      C.Bounds = M->StartBounds.GetRectRec();
    }
    C.Tag = std::move(Tag);
  } else if (Kind == TCharacterKind::Text || Kind == TCharacterKind::EditText) {
    TBodyReader R(Body, Size);
    // Skips the id to reach the bounds rect.
    R.BE.ReadWord();
    TRect B = R.BE.ReadRect();
    C.Bounds = {B.Left, B.Right, B.Top, B.Bottom};
  } else if (Kind == TCharacterKind::Sprite) {
    // A sprite defined inside a sprite is not registered.
    if (Level > 0) return; // sprites do not nest
    C.Timeline = std::make_unique<TTimelineDef>();
    C.Timeline->ID = ID;
    // Skips the id and the frame count.
    if (Size >= 4) ReadTimeline(Body + 4, Size - 4, *C.Timeline, Level + 1);
    else C.Timeline->Frames.emplace_back();
  } else if (Kind == TCharacterKind::Button) {
    C.Button = ReadButton(Code, Body, Size);
  } else if (Kind == TCharacterKind::Video) {
    // ID, NumFrames, Width, Height, flags (reserved 4, deblocking 3, smoothing 1), codec.
    if (Size < 10) return;
    C.Video = std::make_unique<TVideoDef>();
    C.Video->Width = static_cast<uint16_t>(Body[4] | (Body[5] << 8));
    C.Video->Height = static_cast<uint16_t>(Body[6] | (Body[7] << 8));
    C.Video->Deblocking = (Body[8] >> 1) & 7;
    C.Video->Smoothing = Body[8] & 1;
    C.Video->Codec = Body[9];
    // Bounds are in twips at 20 per pixel, so 320x240 gives 6400x4800.
    C.Bounds = {0, C.Video->Width * 20, 0, C.Video->Height * 20};
  }
  FDictionary.emplace(ID, std::move(C));
}

} // namespace quire
