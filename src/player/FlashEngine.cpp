/*
 * Owns one loaded movie at a time, with its script host, player and renderer, and drives it: frame
 * ticks, mouse input and drawing at the control's size. Every call that can run movie code holds a
 * TBusy. An Unload during such a call, as when a command handler loads another movie, parks the
 * old objects in FRetired, and they are freed when the outermost call returns. Changed marks the
 * cached frame dirty and notifies OnChange. Frame redraws only when something it was drawn for has
 * changed.
 */
#include "player/FlashEngine.h"

#include <algorithm>

#include "platform/Errors.h"

namespace quire {

namespace {

// The states of the buttons on the display lists: the mouse changes what the movie shows only
// through them (a state's own look, and the actions a change of state runs).
uint64_t ButtonStates(const TTimeline& T) {
  // Mixes the address and state of every button, nested timelines included, into one value; only a
  // change of this value is tested.
  uint64_t H = 0;
  for (const auto& [Depth, O] : T.DisplayList) {
    if (O->IsButton()) H = H * 1099511628211ull + (reinterpret_cast<uintptr_t>(O.get()) ^ O->ButtonState);
    if (O->Timeline) H = H * 31 + ButtonStates(*O->Timeline);
  }
  return H;
}

} // namespace

TFlashEngine::TFlashEngine() = default;

TFlashEngine::~TFlashEngine() { Unload(); }

TFlashEngine::TBusy::~TBusy() {
  // Only when the outermost call returns is no code of a retired movie still on the stack, so only
  // then can the retired movies be freed.
  if (--FE.FBusy == 0) FE.FRetired.clear();
}

void TFlashEngine::Unload() {
  // Moves all four objects out at once; when nothing is busy, Old dies at the end of this method,
  // freeing the renderer first and the movie last.
  TLoaded Old{std::move(FMovie), std::move(FScripts), std::move(FPlayer), std::move(FRenderer)};
  // A call into the old movie is still under way: keep it until that call returns.
  if (FBusy > 0) FRetired.push_back(std::move(Old));
  FPlaying = FStarted = false;
  FFrame = TImage();
  FDirty = true;
}

bool TFlashEngine::Take(std::unique_ptr<TMovie> Movie) {
  FMovie = std::move(Movie);
  // The host, player and renderer all refer to FMovie, so it must be set before any of them is
  // made.
  FScripts = CreateScriptHost(*FMovie);
  FScripts->OnFSCommand = [this](const std::string& C, const std::string& A) {
    if (OnFSCommand) OnFSCommand(C, A);
  };
  FPlayer = std::make_unique<TPlayer>(*FMovie, &FScripts->Host());
  FScripts->Attach(*FPlayer);
  FRenderer = std::make_unique<TRenderer>(*FMovie);
  FError.clear();
  Changed();
  return true;
}

bool TFlashEngine::Load(const std::string& FileName) {
  Unload();
  try {
    auto M = std::make_unique<TMovie>();
    M->LoadFromFile(FileName);
    return Take(std::move(M));
  } catch (const std::exception& E) {
    // Take may have stored part of a runtime before throwing; this clears it so that a failed load
    // leaves nothing loaded.
    Unload();
    FError = E.what();
    Changed();
    return false;
  }
}

bool TFlashEngine::LoadFromBytes(std::vector<uint8_t> Bytes) {
  Unload();
  try {
    auto M = std::make_unique<TMovie>();
    M->LoadFromBytes(std::move(Bytes));
    return Take(std::move(M));
  } catch (const std::exception& E) {
    Unload();
    FError = E.what();
    Changed();
    return false;
  }
}

int TFlashEngine::FrameCount() const { return FMovie ? static_cast<int>(FMovie->Root.FrameCount()) : 0; }

int TFlashEngine::CurrentFrame() const { return FPlayer ? FPlayer->Root().CurrentFrame : -1; }

uint32_t TFlashEngine::FrameInterval() const {
  double Fps = FMovie ? FMovie->FrameRate : 0;
  // The negated test also catches NaN. Example: 0 becomes 12 fps, giving 1000/12 + 0.5 = 83 ms;
  // 200 is held at 120, giving 8 ms.
  if (!(Fps > 0)) Fps = 12;
  Fps = std::min(Fps, 120.0);
  return static_cast<uint32_t>(std::max(1.0, 1000.0 / Fps + 0.5));
}

void TFlashEngine::Start() {
  if (!FPlayer || FrameCount() == 0) return;
  FPlaying = true;
  if (!FStarted) {
    FStarted = true;
    // Only the first Start runs a tick at once, so frame 0 shows without waiting a full interval;
    // a resume waits for the next tick.
    Tick();
  }
}

void TFlashEngine::Halt() { FPlaying = false; }

void TFlashEngine::Tick() {
  if (!FPlaying || !FScripts) return;
  TBusy Busy(*this);
  FScripts->Advance();
  Changed();
}

void TFlashEngine::Changed() {
  FDirty = true;
  if (OnChange) OnChange();
}

void TFlashEngine::SetViewSize(int Width, int Height) {
  // Negative sizes count as 0. An unchanged size does not mark the frame dirty.
  Width = std::max(Width, 0), Height = std::max(Height, 0);
  if (Width == FViewWidth && Height == FViewHeight) return;
  FViewWidth = Width, FViewHeight = Height;
  FDirty = true;
}

int TFlashEngine::ViewWidth() const {
  // An explicit size is used as set, even if one side is 0 (which makes Frame empty). Only 0 × 0
  // takes the stage size, e.g. 550 × 400.
  if (FViewWidth > 0 || FViewHeight > 0 || !FMovie) return FViewWidth;
  return std::max(1, FMovie->StageWidth());
}

int TFlashEngine::ViewHeight() const {
  if (FViewWidth > 0 || FViewHeight > 0 || !FMovie) return FViewHeight;
  return std::max(1, FMovie->StageHeight());
}

const TImage& TFlashEngine::Frame() {
  if (!FPlayer || ViewWidth() <= 0 || ViewHeight() <= 0) {
    FFrame = TImage();
    return FFrame;
  }
  if (FDirty || ScaleMode != FDrawnScaleMode || Transparent != FDrawnTransparent || AntiAlias != FDrawnAntiAlias ||
      FFrame.Width != ViewWidth() || FFrame.Height != ViewHeight()) {
    TRenderOptions O;
    O.Width = ViewWidth(), O.Height = ViewHeight();
    O.ScaleMode = ScaleMode, O.Transparent = Transparent, O.AntiAlias = AntiAlias;
    FRenderer->Render(*FPlayer, FFrame, O);
    FDrawnScaleMode = ScaleMode, FDrawnTransparent = Transparent, FDrawnAntiAlias = AntiAlias;
    FDirty = false;
  }
  return FFrame;
}

void TFlashEngine::ToStage(int X, int Y, double& SX, double& SY) const {
  // The stage pixels of the runtime are its twips over 20; the view matrix maps twips to pixels.
  TMatrix2D Inv = FRenderer->ViewMatrix(ViewWidth(), ViewHeight(), ScaleMode).Inverted();
  SX = X, SY = Y;
  Inv.Apply(SX, SY);
  // The inverse matrix turns control pixels into twips. Dividing by 20 turns, for example, 200
  // twips into stage pixel 10.
  SX /= 20, SY /= 20;
}

void TFlashEngine::Mouse(int X, int Y, int Button) {
  // The pointer and button are recorded even with no movie loaded.
  MouseX = X, MouseY = Y;
  if (Button > 0) MouseIsDown = true;
  else if (Button < 0) MouseIsDown = false;
  if (!FPlayer) return;
  TBusy Busy(*this);
  const uint64_t Before = ButtonStates(FPlayer->Root());
  double SX, SY;
  ToStage(X, Y, SX, SY);
  FPlayer->MouseMove(SX, SY);
  if (Button > 0) FPlayer->MouseDown();
  else if (Button < 0) FPlayer->MouseUp();
  // Most moves change nothing: the frame is drawn again only when a button changed.
  if (FPlayer && ButtonStates(FPlayer->Root()) != Before) Changed();
}

} // namespace quire
