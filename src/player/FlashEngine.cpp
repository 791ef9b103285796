#include "player/FlashEngine.h"

#include <algorithm>

#include "platform/Errors.h"
#include "platform/Streams.h"
#include "platform/Text.h"
#include "swf/reader/StreamReader.h"

namespace quire {

namespace {

constexpr uint16_t TagEnd = 0, TagShowFrame = 1, TagSetBackgroundColor = 9, TagDoAction = 12, TagFrameLabel = 43;

TMovieTimeline ReadTimeline(TSWFStreamReader& R) {
  if (!R.HeaderValid) throw EFormatError("Not an SWF movie");
  TScanOptions SO;
  SO.Strict = false; // play what can be read of a damaged movie
  R.ScanBody(SO);
  TMovieTimeline T;
  T.Version = R.Version();
  T.FrameRate = R.FrameRate;
  T.Width = R.FrameRect.Right - R.FrameRect.Left;
  T.Height = R.FrameRect.Bottom - R.FrameRect.Top;
  const uint8_t* Body = R.GetBody().Memory();
  const int64_t BodySize = R.GetBody().Size();
  TMovieFrame Frame;
  for (const auto& E : R.Tags) {
    const int64_t Start = static_cast<int64_t>(E->Position) + (E->LongHeader ? 6 : 2);
    if (E->Position < 0 || Start > BodySize) break;
    const uint8_t* Data = Body + Start;
    const size_t Size = static_cast<size_t>(std::clamp<int64_t>(E->BodyLength, 0, BodySize - Start));
    switch (E->TagID) {
    case TagShowFrame:
      T.Frames.push_back(std::move(Frame));
      Frame = TMovieFrame{};
      break;
    case TagSetBackgroundColor:
      if (Size >= 3) T.Background = Data[0] | (Data[1] << 8) | (Data[2] << 16);
      break;
    case TagDoAction: Frame.Actions.push_back(ParseFrameActions(Data, Size)); break;
    case TagFrameLabel: {
      const uint8_t* Nul = std::find(Data, Data + Size, uint8_t{0});
      Frame.Labels.emplace_back(reinterpret_cast<const char*>(Data), static_cast<size_t>(Nul - Data));
      break;
    }
    default: break;
    }
    if (E->TagID == TagEnd) break;
  }
  // Tags after the last ShowFrame make no frame of their own.
  return T;
}

} // namespace

TMovieTimeline LoadMovieTimeline(const std::string& FileName) {
  TSWFStreamReader R;
  R.LoadFromFile(FileName);
  return ReadTimeline(R);
}

TMovieTimeline LoadMovieTimeline(const uint8_t* Data, size_t Size) {
  TMemoryStream M;
  M.SetPointer(Data, static_cast<int64_t>(Size));
  TSWFStreamReader R;
  R.LoadFromStream(M);
  return ReadTimeline(R);
}

bool TFlashEngine::Load(const std::string& FileName) {
  try {
    Load(LoadMovieTimeline(FileName));
    return true;
  } catch (const std::exception& E) {
    Load(TMovieTimeline{});
    FLoaded = false;
    FError = E.what();
    return false;
  }
}

void TFlashEngine::Load(TMovieTimeline Timeline) {
  FTimeline = std::move(Timeline);
  FLoaded = true;
  FError.clear();
  FCurrent = -1;
  FPlaying = false;
  FJumpTo = -1;
  if (OnChange) OnChange();
}

uint32_t TFlashEngine::FrameInterval() const {
  double Fps = FTimeline.FrameRate / 256.0;
  if (Fps <= 0) Fps = 12;
  Fps = std::min(Fps, 120.0);
  return static_cast<uint32_t>(std::max(1.0, 1000.0 / Fps + 0.5));
}

void TFlashEngine::Start() {
  if (!FLoaded || FTimeline.Frames.empty()) return;
  FPlaying = true;
  if (FCurrent < 0) EnterFrame(0);
}

void TFlashEngine::Halt() { FPlaying = false; }

void TFlashEngine::Tick() {
  if (!FPlaying || FTimeline.Frames.empty()) return;
  int Next = FCurrent + 1;
  if (Next >= FrameCount()) Next = 0;
  EnterFrame(Next);
}

void TFlashEngine::GotoFrame(int Frame) {
  if (FTimeline.Frames.empty()) return;
  FJumpTo = std::clamp(Frame, 0, FrameCount() - 1);
}

bool TFlashEngine::GotoLabel(const std::string& Label) {
  // Labels match exactly; movies before version 7 also match them in any case.
  for (int Pass = 0; Pass < 2; ++Pass) {
    if (Pass == 1 && FTimeline.Version >= 7) break;
    for (int F = 0; F < FrameCount(); ++F)
      for (const std::string& L : FTimeline.Frames[static_cast<size_t>(F)].Labels)
        if (Pass == 0 ? L == Label : SameText(L, Label)) {
          FJumpTo = F;
          return true;
        }
  }
  return false;
}

void TFlashEngine::GetURL(const std::string& Url, const std::string& Target) {
  std::string Command;
  if (IsFSCommandURL(Url, Command) && OnFSCommand) OnFSCommand(Command, Target);
  // Other URLs would open a browser window; the player has none.
}

void TFlashEngine::EnterFrame(int Frame) {
  // A frame whose actions jump elsewhere runs the target frame's actions too; a movie that
  // keeps jumping is cut off after a bounded number of jumps in one tick.
  for (int Jumps = 0; Jumps < 64 && Frame >= 0; ++Jumps) {
    FCurrent = Frame;
    FJumpTo = -1;
    for (const auto& List : FTimeline.Frames[static_cast<size_t>(Frame)].Actions) ExecuteFrameActions(List, *this);
    if (FJumpTo == FCurrent) break; // going to the frame shown runs nothing again
    Frame = FJumpTo;
  }
  FJumpTo = -1;
  if (OnChange) OnChange();
}

} // namespace quire
