/*
 * Implements the Flash control on top of TFlashEngine. The constructor routes the engine's
 * FSCommand and change callbacks back into the control. SetMovie loads a file and raises the
 * progress and ready-state events, and Play and Stop add or remove an application timer that ticks
 * the engine at the movie's frame interval. Paint composes the engine's frame over a back colour
 * into FShown and records where that went in the window, so WindowPicture and DumpFrame can only
 * show what the last Paint left. TShockwaveFlashEx raises its own mouse events in WndProc before
 * deciding whether the movie gets the message.
 */
#include "player/ShockwaveEx.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/Files.h"
#include "platform/Text.h"

namespace quire {

namespace {

// Movie text is UTF-8 from version 6 on, the system code page before.
std::u16string MovieText(const std::string& S, uint8_t Version) {
  // From version 6 on the bytes are used as they are; older movies are converted from the system
  // code page to UTF-8 first.
  return UTF8ToUTF16(Version >= 6 ? S : SystemToUTF8(S));
}

std::string Quoted(const std::u16string& S) { return "\"" + UTF16ToUTF8(S) + "\""; }

} // namespace

TShockwaveFlash::TShockwaveFlash(TForm* Parent) : TControl(Parent) {
  // FSCommand passes through RaiseFSCommand, which turns the movie's bytes into UTF-16 and traces
  // them before the window's handler sees them.
  FEngine.OnFSCommand = [this](const std::string& C, const std::string& A) { RaiseFSCommand(C, A); };
  FEngine.OnChange = [this]() { Invalidate(); };
}

TShockwaveFlash::~TShockwaveFlash() {
  // The timer's callback captures this, so it has to be removed before the control is gone.
  if (FTimer) Application().RemoveTimer(FTimer);
}

void TShockwaveFlash::SetScaleMode(int Value) {
  FScaleMode = Value;
  FEngine.ScaleMode = Value;
  Invalidate();
}

void TShockwaveFlash::SetWMode(const std::u16string& Value) {
  FWMode = Value;
  FEngine.Transparent = SameText(UTF16ToUTF8(Value), "Transparent");
  Invalidate();
}

void TShockwaveFlash::SetMovie(const std::u16string& Path) {
  // Stop comes first so that the old movie's timer is removed, the engine halts and the last
  // picture is dumped before the new file replaces it.
  Stop();
  FMovie = Path;
  const std::string File = UTF16ToUTF8(Path);
  const std::string Who = (Parent() ? Parent()->Name + "." : std::string()) + Name;
  // An unloadable movie is the control's own business: it shows nothing and raises nothing.
  if (FEngine.Load(File)) {
    GuiTrace("movie " + Who + " " + File + " frames=" + std::to_string(FEngine.FrameCount()) + " interval=" +
             std::to_string(FEngine.FrameInterval()) + "ms scripts=" + FEngine.Scripts()->Name());
    // Loading is synchronous, so a successful Load reports 100 percent and ready state 4 straight
    // away.
    if (OnProgress) OnProgress(this, 100);
    if (OnReadyStateChange) OnReadyStateChange(this, 4);
  } else {
    GuiTrace("movie " + Who + " " + File + " not loaded: " + FEngine.Error());
  }
}

void TShockwaveFlash::Play() {
  if (!FEngine.Loaded()) return;
  // The timer is created only once and keeps the interval it had then; a later Play only restarts
  // the engine. SetMovie removes the timer through Stop, so a new movie gets its own interval.
  if (!FTimer) FTimer = Application().AddTimer(FEngine.FrameInterval(), [this]() { FEngine.Tick(); });
  FEngine.Start();
}

void TShockwaveFlash::Stop() {
  if (FTimer) {
    Application().RemoveTimer(FTimer);
    FTimer = 0;
  }
  FEngine.Halt();
  DumpFrame();
}

void TShockwaveFlash::RaiseFSCommand(const std::string& Command, const std::string& Args) {
  const std::u16string C = MovieText(Command, FEngine.Version());
  const std::u16string A = MovieText(Args, FEngine.Version());
  GuiTrace("fscommand " + Quoted(C) + " " + Quoted(A));
  if (OnFSCommand) OnFSCommand(this, C, A);
}

void TShockwaveFlash::WndProc(TMessage& Message) { ControlMessage(Message); }

void TShockwaveFlash::ControlMessage(TMessage& Message) {
  // Left double-clicks are passed on as presses. Every message gets Result 0, whatever it is.
  const int X = MouseX(Message.LParam), Y = MouseY(Message.LParam);
  switch (Message.Msg) {
  case WM_MOUSEMOVE: FEngine.MouseMove(X, Y); break;
  case WM_LBUTTONDOWN:
  case WM_LBUTTONDBLCLK: FEngine.MouseDown(X, Y); break;
  case WM_LBUTTONUP: FEngine.MouseUp(X, Y); break;
  default: break;
  }
  Message.Result = 0;
}

void TShockwaveFlash::Resized() {
  FEngine.SetViewSize(Width(), Height());
  Invalidate();
}

void TShockwaveFlash::Paint(TCanvas& Canvas) {
  const int W = Canvas.Width(), H = Canvas.Height();
  if (W <= 0 || H <= 0) return;
  // Transparent: the window's colour shows wherever the movie leaves the pixels clear. Otherwise
  // the movie paints its background itself; a control without a movie is white.
  const TColor Back = FEngine.Transparent ? ColorToRGB(Parent() ? Parent()->Color : clBtnFace) : clWhite;
  // TColor keeps red in the low byte, then green, then blue.
  const uint8_t BR = Back & 0xFF, BG = (Back >> 8) & 0xFF, BB = (Back >> 16) & 0xFF;
  const TImage& F = FEngine.Frame();
  FShown.assign(static_cast<size_t>(W) * H * 4, 0);
  for (int Y = 0; Y < H; ++Y) {
    uint8_t* D = FShown.data() + static_cast<size_t>(Y) * W * 4;
    // Rows below the engine's frame have no source, so they get the plain back colour, and so do
    // columns past its width.
    const uint8_t* S = Y < F.Height ? F.Row(Y) : nullptr;
    for (int X = 0; X < W; ++X, D += 4) {
      // Premultiplied source over the opaque back colour.
      const unsigned A = S && X < F.Width ? S[X * 4 + 3] : 0;
      const unsigned Keep = 255 - A;
      const uint8_t* P = S && X < F.Width ? S + X * 4 : nullptr;
      // Example with A=128, source red 100 and back red 240: Keep is 127, (240*127+127)/255 = 120,
      // and the result is 220. For premultiplied data (each channel at most A) the sum stays
      // within 255.
      D[0] = static_cast<uint8_t>((P ? P[0] : 0) + (BR * Keep + 127) / 255);
      D[1] = static_cast<uint8_t>((P ? P[1] : 0) + (BG * Keep + 127) / 255);
      D[2] = static_cast<uint8_t>((P ? P[2] : 0) + (BB * Keep + 127) / 255);
      D[3] = 255;
    }
  }
  // These record where this paint went in the window's client area; WindowPicture relies on them.
  FShownWidth = W, FShownHeight = H, FShownLeft = Left(), FShownTop = Top();
  // The window colour is stored whatever the WMode is, because WindowPicture fills the rest of the
  // window with it.
  FWindowColor = ColorToRGB(Parent() ? Parent()->Color : clBtnFace);
  SDL_Surface* Target = Canvas.Surface();
  if (!Target) return;
  // Without a surface the window size is not updated; before the first such paint it stays 0, and
  // WindowPicture stays empty.
  FWindowWidth = Target->w, FWindowHeight = Target->h;
  // The surface wraps FShown without copying it, and RGBA32 matches the R,G,B,A byte order of the
  // buffer. With blending off the pixels overwrite the window outright.
  SDL_Surface* Src = SDL_CreateRGBSurfaceWithFormatFrom(FShown.data(), W, H, 32, W * 4, SDL_PIXELFORMAT_RGBA32);
  if (!Src) return;
  SDL_SetSurfaceBlendMode(Src, SDL_BLENDMODE_NONE);
  SDL_Rect To{Left(), Top(), W, H};
  SDL_BlitSurface(Src, nullptr, Target, &To);
  SDL_FreeSurface(Src);
}

TImage TShockwaveFlash::WindowPicture() const {
  if (FShownWidth <= 0 || FWindowWidth <= 0 || FWindowHeight <= 0) return TImage();
  TImage I(FWindowWidth, FWindowHeight);
  // The window colour fills the whole window first, and then the control's pixels are copied with
  // clipping. Example: a control at left -10 that is 100 wide, in an 80-wide window, gives X
  // 10..89 at WX 0..79.
  for (size_t P = 0; P < I.Pixels.size(); P += 4) {
    I.Pixels[P] = FWindowColor & 0xFF, I.Pixels[P + 1] = (FWindowColor >> 8) & 0xFF;
    I.Pixels[P + 2] = (FWindowColor >> 16) & 0xFF, I.Pixels[P + 3] = 255;
  }
  for (int Y = 0; Y < FShownHeight; ++Y) {
    const int WY = FShownTop + Y;
    if (WY < 0 || WY >= I.Height) continue;
    for (int X = 0; X < FShownWidth; ++X) {
      const int WX = FShownLeft + X;
      if (WX < 0 || WX >= I.Width) continue;
      std::memcpy(I.Row(WY) + WX * 4, FShown.data() + (static_cast<size_t>(Y) * FShownWidth + X) * 4, 4);
    }
  }
  return I;
}

void TShockwaveFlash::DumpFrame() const {
  // The variable is read at every Stop. An empty value, or a control without a window, writes
  // nothing.
  const char* Dir = std::getenv("QUIRE_FRAME_DUMP");
  if (!Dir || !*Dir || !Parent()) return;
  const TImage I = WindowPicture();
  if (I.Empty()) return;
  // The file is named after the window, so each Stop overwrites that window's last dump.
  const std::string File = IncludeTrailingPathDelimiter(Dir) + Parent()->Name + ".png";
  try {
    // A new file renamed over the name, so that a reader never sees half a picture.
    const std::string Tmp = File + ".tmp";
    WritePNGFile(Tmp, I);
    if (std::rename(Tmp.c_str(), File.c_str()) != 0) throw EFCreateError("cannot create \"" + File + "\"");
    GuiTrace("framedump " + Parent()->Name + " " + File);
  } catch (const std::exception& E) {
    // A diagnostic aid: its failure must not stop the player.
    GuiTrace("framedump " + Parent()->Name + " failed: " + E.what());
  }
}

// ---- TShockwaveFlashEx ----

void TShockwaveFlashEx::WndProc(TMessage& Message) {
  const uint32_t Msg = Message.Msg;
  // Any message outside the mouse range goes straight to the base handler and from there to
  // ControlMessage.
  if (Msg < WM_MOUSEMOVE || Msg > WM_MOUSEWHEEL) {
    TShockwaveFlash::WndProc(Message);
    return;
  }
  const TShiftState Shift = KeysToShiftState(Message.WParam);
  const int X = MouseX(Message.LParam);
  const int Y = MouseY(Message.LParam);

  // The events are raised first; whether the movie also gets the message is decided afterwards.
  switch (Msg) {
  case WM_MOUSEMOVE:
    if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
    break;
  case WM_LBUTTONDOWN:
    if (OnMouseDown) OnMouseDown(this, TMouseButton::mbLeft, Shift, X, Y);
    MousePressed = true;
    break;
  case WM_LBUTTONUP:
    if (OnMouseUp) OnMouseUp(this, TMouseButton::mbLeft, Shift, X, Y);
    if (MousePressed && OnClick) OnClick(this);
    MousePressed = false;
    break;
  case WM_RBUTTONDOWN: MousePressed = true; break;
  case WM_RBUTTONUP:
    if (PopupMenu && MousePressed) {
      MousePressed = false;
      int SX = 0, SY = 0;
      ClientToScreen(X, Y, SX, SY);
      // The menu opens at screen coordinates, and only after a press was seen in this control.
      PopupMenu->Popup(SX, SY);
    }
    break;
  default: break;
  }

  // A right press is kept from the movie when Menu is off. Left presses, releases and
  // double-clicks, and right releases, are kept from it while LockMouseClick is set. Moves, the
  // wheel and anything else always pass.
  bool Swallow = false;
  if (Msg == WM_RBUTTONDOWN) Swallow = !Menu();
  else if (Msg == WM_LBUTTONDOWN || Msg == WM_LBUTTONUP || Msg == WM_LBUTTONDBLCLK || Msg == WM_RBUTTONUP)
    Swallow = LockMouseClick;
  if (Swallow) Message.Result = 0;
  else TShockwaveFlash::WndProc(Message);
}

// ---- registration ----

void RegisterShockwaveFlash() {
  // The factory is registered under the class name that window definitions use.
  RegisterClass("TShockwaveFlash", [](TForm* Parent) { return std::make_unique<TShockwaveFlash>(Parent); });
}

TShockwaveFlashExRegistration::TShockwaveFlashExRegistration() {
  RegisterClass("TShockwaveFlashEx", [](TForm* Parent) { return std::make_unique<TShockwaveFlashEx>(Parent); });
}

// This removes the registration that the constructor made.
TShockwaveFlashExRegistration::~TShockwaveFlashExRegistration() { UnRegisterClass("TShockwaveFlashEx"); }

} // namespace quire
