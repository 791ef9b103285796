/*
 * Builds borderless SDL windows (forms) from a stored definition and keeps each form's geometry,
 * visibility, window state and z-order itself, pushing them to SDL after each change. Child
 * controls are created by class name through a process-wide factory registry; forms own them and
 * paint them onto the window surface in creation order. Raw SDL events reach a form through
 * HandleWindowEvent and are turned into window messages for the control under the pointer, the
 * mouse-capture control or the active control. Controls report size, visibility and alignment
 * changes back to their form, which realigns and marks itself for repainting through the
 * application.
 */
#include "platform/GuiControls.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <map>

namespace quire {

namespace {

std::string Geometry(const TBounds& B) {
  return std::to_string(B.Left) + "," + std::to_string(B.Top) + " " + std::to_string(B.Width) + "x" + std::to_string(B.Height);
}

std::map<std::string, TControlFactory>& ClassRegistry() {
  // Allocated once and never destroyed, so registrations and lookups stay usable while other
  // static objects are being constructed or torn down.
  static auto* M = new std::map<std::string, TControlFactory>;
  return *M;
}

} // namespace

TColor ColorToRGB(TColor Color) {
  // The button-face system colour resolves to a fixed grey; any other colour keeps only its low 24
  // bits, so 0x80000005 would become 0x00000005.
  if (Color == clBtnFace) return 0x00F0F0F0;
  return Color & 0x00FFFFFF;
}

// ---- canvas ----

void TCanvas::FillRect(int Left, int Top, int Width, int Height, TColor Color) {
  if (!FSurface) return;
  // Clip to the control, then to the surface.
  int L = std::max(Left, 0), T = std::max(Top, 0);
  // Clipping example: Left -5, Width 20 on a 10-wide canvas gives L 0 and R 10, so 10 pixels are
  // filled starting at the canvas origin FX.
  int R = std::min(Left + Width, FWidth), B = std::min(Top + Height, FHeight);
  if (R <= L || B <= T) return;
  SDL_Rect Rect{FX + L, FY + T, R - L, B - T};
  TColor C = ColorToRGB(Color);
  // The 0x00BBGGRR layout puts red in the low byte, so the bytes are passed to SDL_MapRGB in red,
  // green, blue order.
  SDL_FillRect(FSurface, &Rect, SDL_MapRGB(FSurface->format, C & 0xFF, (C >> 8) & 0xFF, (C >> 16) & 0xFF));
}

// ---- class registry ----

void RegisterClass(const std::string& ClassName, TControlFactory Factory) { ClassRegistry()[ClassName] = std::move(Factory); }

// A later RegisterClass under the same name replaces the earlier factory rather than being
// rejected.
void UnRegisterClass(const std::string& ClassName) { ClassRegistry().erase(ClassName); }

const TControlFactory* FindClass(const std::string& ClassName) {
  auto It = ClassRegistry().find(ClassName);
  // The pointer refers into the registry map and stays valid until that name is unregistered.
  return It == ClassRegistry().end() ? nullptr : &It->second;
}

std::unique_ptr<TControl> CreateControl(const std::string& ClassName, TForm* Parent) {
  const TControlFactory* F = FindClass(ClassName);
  if (!F) throw EClassNotFound("Class " + ClassName + " not found");
  return (*F)(Parent);
}

// ---- controls ----

TControl::TControl(TForm* Parent) : FParent(Parent) {}

TControl::~TControl() {
  // Clears the form's active-control and mouse-capture pointers so they cannot point at this freed
  // control.
  if (FParent) FParent->ForgetControl(this);
}

void TControl::SetBounds(int Left, int Top, int Width, int Height) {
  // Negative sizes are clamped to 0 before the no-change test, so SetWidth(-3) on a 0-wide control
  // does nothing.
  Width = std::max(Width, 0);
  Height = std::max(Height, 0);
  if (Left == FLeft && Top == FTop && Width == FWidth && Height == FHeight) return;
  bool Sized = Width != FWidth || Height != FHeight;
  FLeft = Left;
  FTop = Top;
  FWidth = Width;
  FHeight = Height;
  if (FParent) GuiTrace("control " + FParent->Name + "." + Name + " " + Geometry({Left, Top, Width, Height}));
  // Resized runs only on a size change; a pure move only traces and invalidates.
  if (Sized) Resized();
  Invalidate();
}

void TControl::SetVisible(bool V) {
  if (V == FVisible) return;
  FVisible = V;
  // Realign only places visible alClient controls, so showing or hiding one must re-run it.
  if (FParent) FParent->Realign();
  Invalidate();
}

void TControl::SetAlign(TAlign A) {
  FAlign = A;
  if (FParent) FParent->Realign();
}

void TControl::ClientToScreen(int X, int Y, int& ScreenX, int& ScreenY) const {
  // Example: point 5 in a control at Left 10 on a form at Left 100 gives screen X 115.
  ScreenX = X + FLeft + (FParent ? FParent->Left() : 0);
  ScreenY = Y + FTop + (FParent ? FParent->Top() : 0);
}

void TControl::WndProc(TMessage& Message) { Message.Result = 0; }

void TControl::Paint(TCanvas&) {}

void TControl::Invalidate() {
  if (FParent) FParent->Invalidate();
}

// ---- forms ----

TForm::TForm(const TFormDefinition& D) {
  // The application is initialised before any SDL window is created.
  Application().Initialize();
  Name = D.Name;
  Caption = D.Caption;
  Color = D.Color;
  FontName = D.FontName;
  FontHeight = D.FontHeight;
  FBounds = {D.Left, D.Top, std::max(D.ClientWidth, 0), std::max(D.ClientHeight, 0)};
  FNormalBounds = FBounds;
  // The SDL window is at least 1x1 even when the definition's client size is 0; it stays hidden
  // until SetVisible(true).
  FWindow = SDL_CreateWindow(Caption.c_str(), FBounds.Left, FBounds.Top, std::max(FBounds.Width, 1), std::max(FBounds.Height, 1),
                             SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS);
  if (!FWindow) throw EGuiError(std::string("Cannot create window ") + Name + ": " + SDL_GetError());
  Application().FormCreated(this);
  Trace("create " + Name + " " + Geometry(FBounds));
  // A throwing constructor never runs the destructor, so the catch block undoes FormCreated, the
  // controls and the window by hand before rethrowing EClassNotFound or any other failure.
  try {
    for (const TControlDefinition& C : D.Controls) {
      std::unique_ptr<TControl> Ctl = CreateControl(C.ClassName, this);
      Ctl->Name = C.Name;
      Ctl->TabOrder = C.TabOrder;
      Ctl->SetBounds(C.Left, C.Top, C.Width, C.Height);
      // Controls are appended in definition order, which is also painting order and, reversed,
      // hit-testing order.
      AddControl(std::move(Ctl));
    }
  } catch (...) {
    FControls.clear();
    Application().FormDestroyed(this);
    SDL_DestroyWindow(FWindow);
    throw;
  }
}

TForm::~TForm() {
  // Setting FDestroyed first makes a later BeforeDestruction skip OnDestroy.
  FDestroyed = true;
  // Controls go before the window while the form's fields still exist, because each control's
  // destructor calls back into ForgetControl.
  FControls.clear();
  Application().FormDestroyed(this);
  if (FWindow) SDL_DestroyWindow(FWindow);
  Trace("destroy " + Name);
}

void TForm::AfterConstruction() {
  if (OnCreate) {
    try {
      OnCreate(this);
    } catch (const std::exception& E) {
      // An exception from OnCreate is reported and swallowed; the form is still marked built
      // below.
      Application().HandleException(E);
    }
  }
  FBuilt = true;
}

void TForm::BeforeDestruction() {
  if (FDestroyed) return;
  FDestroyed = true;
  if (OnDestroy) OnDestroy(this);
}

void TForm::Trace(const std::string& What) const { GuiTrace(What); }

uint32_t TForm::WindowId() const { return FWindow ? SDL_GetWindowID(FWindow) : 0; }

void TForm::ApplyBounds() {
  SDL_SetWindowPosition(FWindow, FBounds.Left, FBounds.Top);
  SDL_SetWindowSize(FWindow, std::max(FBounds.Width, 1), std::max(FBounds.Height, 1));
}

void TForm::SetBounds(int Left, int Top, int Width, int Height) {
  TBounds New{Left, Top, std::max(Width, 0), std::max(Height, 0)};
  if (New == FBounds) return;
  bool Sized = New.Width != FBounds.Width || New.Height != FBounds.Height;
  FBounds = New;
  // Only a normal-state form records its restore bounds, so the display-sized bounds set while
  // maximised never overwrite them.
  if (FState == TWindowState::wsNormal) FNormalBounds = FBounds;
  ApplyBounds();
  Trace("bounds " + Name + " " + Geometry(FBounds));
  if (Sized) {
    Realign();
    Invalidate();
    // OnResize is held back until AfterConstruction has run, so sizing controls during
    // construction raises no event.
    if (FBuilt && OnResize) OnResize(this);
  }
}

void TForm::SetVisible(bool V) {
  if (V == FVisible) return;
  FVisible = V;
  if (V) {
    SDL_ShowWindow(FWindow);
    // Showing invalidates so the next paint pass fills the newly visible window.
    Invalidate();
    Trace("show " + Name + " " + Geometry(FBounds) + (FState == TWindowState::wsMaximized ? " maximized" : " normal"));
  } else {
    SDL_HideWindow(FWindow);
    Trace("hide " + Name);
  }
}

void TForm::Show() {
  SetVisible(true);
  // The application's form order is updated before SDL raises the native window.
  Application().RaiseForm(this, FTopMost);
  SDL_RaiseWindow(FWindow);
}

void TForm::Invalidate() {
  FNeedsPaint = true;
  Application().Invalidate();
}

void TForm::Repaint() {
  // The flag is cleared even when the form is hidden or has no surface, so a hidden form does not
  // stay pending.
  FNeedsPaint = false;
  if (!FVisible) return;
  SDL_Surface* S = SDL_GetWindowSurface(FWindow);
  if (!S) return;
  TCanvas Whole(S, 0, 0, S->w, S->h);
  Whole.FillRect(0, 0, S->w, S->h, Color);
  for (const auto& C : FControls) {
    if (!C->Visible()) continue;
    // Each control's canvas is clipped to the surface's right and bottom edges: a control at Left
    // 700, Width 200 on an 800-wide surface gets a 100-wide canvas.
    TCanvas Canvas(S, C->Left(), C->Top(), std::min(C->Width(), S->w - C->Left()), std::min(C->Height(), S->h - C->Top()));
    C->Paint(Canvas);
  }
  SDL_UpdateWindowSurface(FWindow);
}

void TForm::SetWindowState(TWindowState S) {
  if (S == FState) return;
  if (S == TWindowState::wsMaximized) {
    // Restore bounds are saved and the state set before SetBounds, so SetBounds sees wsMaximized
    // and leaves FNormalBounds alone.
    FNormalBounds = FBounds;
    FState = S;
    Trace("state " + Name + " maximized");
    TBounds D = Application().PrimaryDisplay();
    // Headless runs keep the application's primary display; otherwise the window's own display is
    // used when SDL reports its bounds.
    if (!Application().Headless()) {
      int Index = SDL_GetWindowDisplayIndex(FWindow);
      SDL_Rect R;
      if (Index >= 0 && SDL_GetDisplayBounds(Index, &R) == 0) D = {R.x, R.y, R.w, R.h};
    }
    SetBounds(D.Left, D.Top, D.Width, D.Height);
  } else {
    // State is set to normal first, so SetBounds records the restored bounds as the normal bounds
    // again.
    FState = S;
    Trace("state " + Name + " normal");
    SetBounds(FNormalBounds.Left, FNormalBounds.Top, FNormalBounds.Width, FNormalBounds.Height);
  }
}

void TForm::Realign() {
  for (const auto& C : FControls)
    if (C->Visible() && C->Align() == TAlign::alClient) C->SetBounds(0, 0, FBounds.Width, FBounds.Height);
}

TControl* TForm::FindControl(const std::string& ControlName) const {
  for (const auto& C : FControls)
    if (C->Name == ControlName) return C.get();
  return nullptr;
}

TControl* TForm::AddControl(std::unique_ptr<TControl> Control) {
  FControls.push_back(std::move(Control));
  Invalidate();
  return FControls.back().get();
}

void TForm::DestroyControl(TControl* Control) {
  auto It = std::find_if(FControls.begin(), FControls.end(), [&](const auto& P) { return P.get() == Control; });
  if (It == FControls.end()) return;
  // The control is taken out of the list before it is freed, so its destructor runs while the form
  // no longer lists it; an unknown pointer is ignored.
  std::unique_ptr<TControl> Doomed = std::move(*It);
  FControls.erase(It);
  Doomed.reset();
  Invalidate();
}

void TForm::ForgetControl(TControl* Control) {
  if (FActiveControl == Control) FActiveControl = nullptr;
  if (FMouseCapture == Control) FMouseCapture = nullptr;
}

TControl* TForm::ControlAt(int X, int Y) const {
  // Searches from the last-added control down, so the control painted on top wins; the right and
  // bottom edges are exclusive.
  for (auto It = FControls.rbegin(); It != FControls.rend(); ++It) {
    const TControl& C = **It;
    if (C.Visible() && X >= C.Left() && Y >= C.Top() && X < C.Left() + C.Width() && Y < C.Top() + C.Height()) return It->get();
  }
  return nullptr;
}

void TForm::SendMouse(uint32_t Msg, int X, int Y, uint64_t Keys) {
  // A capturing control receives every mouse message, even outside its rectangle, so coordinates
  // can be negative and are packed as signed 16-bit values.
  TControl* C = FMouseCapture ? FMouseCapture : ControlAt(X, Y);
  if (!C) return;
  TMessage M;
  M.Msg = Msg;
  M.WParam = Keys;
  M.LParam = MakeMouseLParam(X - C->Left(), Y - C->Top());
  C->WndProc(M);
}

void TForm::HandleWindowEvent(const void* Event) {
  const SDL_Event& E = *static_cast<const SDL_Event*>(Event);
  auto Keys = [](uint32_t Buttons) {
    uint64_t K = 0;
    // Maps SDL's button mask and current modifier state onto the MK_ flags that mouse messages
    // carry in WParam.
    if (Buttons & SDL_BUTTON_LMASK) K |= MK_LBUTTON;
    if (Buttons & SDL_BUTTON_RMASK) K |= MK_RBUTTON;
    if (Buttons & SDL_BUTTON_MMASK) K |= MK_MBUTTON;
    SDL_Keymod Mod = SDL_GetModState();
    if (Mod & KMOD_SHIFT) K |= MK_SHIFT;
    if (Mod & KMOD_CTRL) K |= MK_CONTROL;
    return K;
  };
  switch (E.type) {
  case SDL_WINDOWEVENT:
    if (E.window.event == SDL_WINDOWEVENT_EXPOSED) Invalidate();
    else if (E.window.event == SDL_WINDOWEVENT_CLOSE) {
      Trace("close " + Name);
      // Closing the main form ends the application; closing any other form only hides it.
      if (Application().MainForm() == this) Application().Terminate();
      else Hide();
    }
    break;
  case SDL_MOUSEMOTION: SendMouse(WM_MOUSEMOVE, E.motion.x, E.motion.y, Keys(E.motion.state)); break;
  case SDL_MOUSEBUTTONDOWN:
  case SDL_MOUSEBUTTONUP: {
    bool Down = E.type == SDL_MOUSEBUTTONDOWN;
    // SDL's click count marks the second press of a double click; releases are never double
    // clicks.
    bool Double = Down && E.button.clicks >= 2;
    uint32_t Msg = 0;
    if (E.button.button == SDL_BUTTON_LEFT) Msg = Down ? (Double ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN) : WM_LBUTTONUP;
    else if (E.button.button == SDL_BUTTON_RIGHT) Msg = Down ? (Double ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN) : WM_RBUTTONUP;
    else if (E.button.button == SDL_BUTTON_MIDDLE) Msg = Down ? (Double ? WM_MBUTTONDBLCLK : WM_MBUTTONDOWN) : WM_MBUTTONUP;
    // Buttons other than left, right and middle produce no message.
    if (!Msg) break;
    // Capture is taken by the control under the pointer on the first press and kept while any
    // button stays down.
    if (Down && !FMouseCapture) FMouseCapture = ControlAt(E.button.x, E.button.y);
    SendMouse(Msg, E.button.x, E.button.y, Keys(SDL_GetMouseState(nullptr, nullptr)));
    // Capture is released only once SDL reports that no buttons remain pressed.
    if (!Down && SDL_GetMouseState(nullptr, nullptr) == 0) FMouseCapture = nullptr;
    break;
  }
  case SDL_MOUSEWHEEL: {
    int X = 0, Y = 0;
    SDL_GetMouseState(&X, &Y);
    TControl* C = ControlAt(X, Y);
    if (!C) break;
    TMessage M;
    M.Msg = WM_MOUSEWHEEL;
    // The wheel delta is scaled by 120 and kept in 16 bits above the key flags: y = -1 gives -120,
    // stored as 0xFF88.
    M.WParam = (static_cast<uint64_t>(static_cast<uint16_t>(E.wheel.y * 120)) << 16) | Keys(SDL_GetMouseState(nullptr, nullptr));
    int SX = 0, SY = 0;
    C->ClientToScreen(X - C->Left(), Y - C->Top(), SX, SY);
    // Unlike the other mouse messages, the wheel message carries screen coordinates.
    M.LParam = MakeMouseLParam(SX, SY);
    C->WndProc(M);
    break;
  }
  case SDL_KEYDOWN:
  case SDL_KEYUP:
    // Key messages go only to the active control; WParam holds the SDL key code.
    if (FActiveControl) {
      TMessage M;
      M.Msg = E.type == SDL_KEYDOWN ? WM_KEYDOWN : WM_KEYUP;
      M.WParam = static_cast<uint64_t>(E.key.keysym.sym);
      FActiveControl->WndProc(M);
    }
    break;
  default: break;
  }
}

// ---- z-order ----

void SetWindowPos(TForm& Form, intptr_t InsertAfter, int X, int Y, int CX, int CY, unsigned Flags) {
  if (!(Flags & SWP_NOZORDER)) {
    const char* Where = "top";
    if (InsertAfter == HWND_TOPMOST) {
      Form.SetTopMost(true);
      Application().RaiseForm(&Form, true);
      Where = "topmost";
    } else if (InsertAfter == HWND_NOTOPMOST) {
      Form.SetTopMost(false);
      Application().RaiseForm(&Form, false);
      Where = "notopmost";
    } else if (InsertAfter == HWND_BOTTOM) {
      Form.SetTopMost(false);
      Application().LowerForm(&Form);
      Where = "bottom";
    } else {
      // HWND_TOP and any other value raise the form while keeping its current topmost flag.
      Application().RaiseForm(&Form, Form.TopMost());
    }
    // SDL's always-on-top setting follows the form's topmost flag after every z-order change.
    SDL_SetWindowAlwaysOnTop(Form.Handle(), Form.TopMost() ? SDL_TRUE : SDL_FALSE);
    // The native window is raised unless it was sent to the bottom, activation was suppressed or
    // it is hidden.
    if (InsertAfter != HWND_BOTTOM && !(Flags & SWP_NOACTIVATE) && Form.Visible()) SDL_RaiseWindow(Form.Handle());
    GuiTrace("zorder " + Form.Name + " " + Where);
  }
  // SWP_NOMOVE and SWP_NOSIZE keep the form's current position or size; SetBounds then does
  // nothing when nothing changed.
  int L = (Flags & SWP_NOMOVE) ? Form.Left() : X;
  int T = (Flags & SWP_NOMOVE) ? Form.Top() : Y;
  int W = (Flags & SWP_NOSIZE) ? Form.Width() : CX;
  int H = (Flags & SWP_NOSIZE) ? Form.Height() : CY;
  Form.SetBounds(L, T, W, H);
  if (Flags & SWP_SHOWWINDOW) Form.SetVisible(true);
  // With both show and hide flags the form ends hidden, because hide is applied last.
  if (Flags & SWP_HIDEWINDOW) Form.SetVisible(false);
}

// ---- popup menus ----

void TPopupMenu::Popup(int X, int Y) {
  PopupX = X;
  PopupY = Y;
  ++PopupCount;
  GuiTrace("popup " + Name + " " + std::to_string(X) + "," + std::to_string(Y));
  if (OnPopup) OnPopup(this);
}

} // namespace quire
