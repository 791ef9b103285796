#include "player/ShockwaveEx.h"

#include "platform/Text.h"

namespace quire {

namespace {

// Movie text is UTF-8 from version 6 on, the system code page before.
std::u16string MovieText(const std::string& S, uint8_t Version) {
  return UTF8ToUTF16(Version >= 6 ? S : SystemToUTF8(S));
}

std::string Quoted(const std::u16string& S) { return "\"" + UTF16ToUTF8(S) + "\""; }

} // namespace

TShockwaveFlash::TShockwaveFlash(TForm* Parent) : TControl(Parent) {
  FEngine.OnFSCommand = [this](const std::string& C, const std::string& A) { RaiseFSCommand(C, A); };
  FEngine.OnChange = [this]() { Invalidate(); };
}

TShockwaveFlash::~TShockwaveFlash() {
  if (FTimer) Application().RemoveTimer(FTimer);
}

void TShockwaveFlash::SetMovie(const std::u16string& Path) {
  Stop();
  FMovie = Path;
  const std::string File = UTF16ToUTF8(Path);
  const std::string Who = (Parent() ? Parent()->Name + "." : std::string()) + Name;
  // An unloadable movie is the control's own business: it shows nothing and raises nothing.
  if (FEngine.Load(File)) {
    const TMovieTimeline& T = FEngine.Timeline();
    GuiTrace("movie " + Who + " " + File + " frames=" + std::to_string(T.Frames.size()) + " interval=" +
             std::to_string(FEngine.FrameInterval()) + "ms");
    if (OnProgress) OnProgress(this, 100);
    if (OnReadyStateChange) OnReadyStateChange(this, 4);
  } else {
    GuiTrace("movie " + Who + " " + File + " not loaded: " + FEngine.Error());
  }
}

void TShockwaveFlash::Play() {
  if (!FEngine.Loaded()) return;
  if (!FTimer) FTimer = Application().AddTimer(FEngine.FrameInterval(), [this]() { FEngine.Tick(); });
  FEngine.Start();
}

void TShockwaveFlash::Stop() {
  if (FTimer) {
    Application().RemoveTimer(FTimer);
    FTimer = 0;
  }
  FEngine.Halt();
}

void TShockwaveFlash::RaiseFSCommand(const std::string& Command, const std::string& Args) {
  const std::u16string C = MovieText(Command, FEngine.Timeline().Version);
  const std::u16string A = MovieText(Args, FEngine.Timeline().Version);
  GuiTrace("fscommand " + Quoted(C) + " " + Quoted(A));
  if (OnFSCommand) OnFSCommand(this, C, A);
}

void TShockwaveFlash::WndProc(TMessage& Message) { ControlMessage(Message); }

void TShockwaveFlash::ControlMessage(TMessage& Message) {
  if (Message.Msg >= WM_MOUSEFIRST && Message.Msg <= WM_MOUSELAST && Message.Msg != WM_MOUSEWHEEL) {
    FEngine.MouseX = MouseX(Message.LParam);
    FEngine.MouseY = MouseY(Message.LParam);
    if (Message.Msg == WM_LBUTTONDOWN || Message.Msg == WM_LBUTTONDBLCLK) FEngine.MouseDown = true;
    else if (Message.Msg == WM_LBUTTONUP) FEngine.MouseDown = false;
  }
  Message.Result = 0;
}

void TShockwaveFlash::Paint(TCanvas& Canvas) {
  TColor Back = FEngine.Loaded() ? FEngine.Timeline().Background : clWhite;
  Canvas.FillRect(0, 0, Canvas.Width(), Canvas.Height(), Back);
}

// ---- TShockwaveFlashEx ----

void TShockwaveFlashEx::WndProc(TMessage& Message) {
  const uint32_t Msg = Message.Msg;
  if (Msg < WM_MOUSEMOVE || Msg > WM_MOUSEWHEEL) {
    TShockwaveFlash::WndProc(Message);
    return;
  }
  const TShiftState Shift = KeysToShiftState(Message.WParam);
  const int X = MouseX(Message.LParam);
  const int Y = MouseY(Message.LParam);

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
      PopupMenu->Popup(SX, SY);
    }
    break;
  default: break;
  }

  bool Swallow = false;
  if (Msg == WM_RBUTTONDOWN) Swallow = !Menu();
  else if (Msg == WM_LBUTTONDOWN || Msg == WM_LBUTTONUP || Msg == WM_LBUTTONDBLCLK || Msg == WM_RBUTTONUP)
    Swallow = LockMouseClick;
  if (Swallow) Message.Result = 0;
  else TShockwaveFlash::WndProc(Message);
}

// ---- registration ----

void RegisterShockwaveFlash() {
  RegisterClass("TShockwaveFlash", [](TForm* Parent) { return std::make_unique<TShockwaveFlash>(Parent); });
}

TShockwaveFlashExRegistration::TShockwaveFlashExRegistration() {
  RegisterClass("TShockwaveFlashEx", [](TForm* Parent) { return std::make_unique<TShockwaveFlashEx>(Parent); });
}

TShockwaveFlashExRegistration::~TShockwaveFlashExRegistration() { UnRegisterClass("TShockwaveFlashEx"); }

} // namespace quire
