// Windows and controls over SDL2: borderless top-level forms built from a window definition,
// child controls created by class name through a registry, alignment, the active control,
// window state and z-order, painting into the window's pixel buffer, and popup menus.
//
// The platform layer keeps each form's geometry and state itself and applies them to SDL: the
// offscreen driver has no window manager, and a real display must behave the same. A maximised
// form covers the bounds of its display.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Errors.h"
#include "platform/GuiApplication.h"
#include "platform/GuiMessages.h"

struct SDL_Window;
struct SDL_Surface;

namespace quire {

class TForm;
class TPopupMenu;

// Base of forms, controls and menus; the Sender of their events.
class TComponent {
public:
  virtual ~TComponent() = default;
  std::string Name;
};

using TNotifyEvent = std::function<void(TComponent* Sender)>;

// Colours as 0x00BBGGRR; system colours have the top bit set.
using TColor = uint32_t;
constexpr TColor clBtnFace = 0x8000000F;
constexpr TColor clWhite = 0x00FFFFFF;
constexpr TColor clBlack = 0x00000000;
// The RGB value of a colour (system colours resolved).
TColor ColorToRGB(TColor Color);

// Drawing onto a form's pixel buffer, clipped to a control's rectangle.
class TCanvas {
public:
  TCanvas(SDL_Surface* Surface, int OriginX, int OriginY, int Width, int Height)
      : FSurface(Surface), FX(OriginX), FY(OriginY), FWidth(Width), FHeight(Height) {}
  void FillRect(int Left, int Top, int Width, int Height, TColor Color);
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  // The pixel buffer (32-bit, may be null when the window has none).
  SDL_Surface* Surface() const { return FSurface; }

private:
  SDL_Surface* FSurface;
  int FX, FY, FWidth, FHeight;
};

enum class TAlign { alNone, alClient };

class TControl : public TComponent {
public:
  explicit TControl(TForm* Parent);
  ~TControl() override;

  TForm* Parent() const { return FParent; }
  int Left() const { return FLeft; }
  int Top() const { return FTop; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetLeft(int V) { SetBounds(V, FTop, FWidth, FHeight); }
  void SetTop(int V) { SetBounds(FLeft, V, FWidth, FHeight); }
  void SetWidth(int V) { SetBounds(FLeft, FTop, V, FHeight); }
  void SetHeight(int V) { SetBounds(FLeft, FTop, FWidth, V); }
  void SetBounds(int Left, int Top, int Width, int Height);
  bool Visible() const { return FVisible; }
  void SetVisible(bool V);
  TAlign Align() const { return FAlign; }
  // Setting the alignment realigns the parent at once.
  void SetAlign(TAlign A);
  int TabOrder = 0;
  TPopupMenu* PopupMenu = nullptr; // not owned

  // Converts a point of the control's client area to screen coordinates.
  void ClientToScreen(int X, int Y, int& ScreenX, int& ScreenY) const;
  // Delivers a message to the control.
  virtual void WndProc(TMessage& Message);
  virtual void Paint(TCanvas& Canvas);
  // Asks the parent form to repaint.
  void Invalidate();

protected:
  // Called after the control's size changed.
  virtual void Resized() {}

private:
  TForm* FParent;
  int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  bool FVisible = true;
  TAlign FAlign = TAlign::alNone;
};

// The stored definition of a control inside a window.
struct TControlDefinition {
  std::string ClassName;
  std::string Name;
  int Left = 0, Top = 0, Width = 0, Height = 0;
  int TabOrder = 0;
};

// The stored definition of a borderless window.
struct TFormDefinition {
  std::string Name;
  std::string Caption;
  int Left = 0, Top = 0, ClientWidth = 0, ClientHeight = 0;
  TColor Color = clBtnFace;
  std::string FontName = "MS Sans Serif";
  int FontHeight = -11;
  std::vector<TControlDefinition> Controls;
};

// Control classes by name, so that a window definition can name them.
using TControlFactory = std::function<std::unique_ptr<TControl>(TForm* Parent)>;
class EClassNotFound : public EQuireError {
public:
  using EQuireError::EQuireError;
};
void RegisterClass(const std::string& ClassName, TControlFactory Factory);
void UnRegisterClass(const std::string& ClassName);
// The factory registered under ClassName, or nullptr.
const TControlFactory* FindClass(const std::string& ClassName);
// Creates a control of a registered class; EClassNotFound otherwise.
std::unique_ptr<TControl> CreateControl(const std::string& ClassName, TForm* Parent);

enum class TWindowState { wsNormal, wsMaximized };

// A borderless top-level window. Create forms through Application().CreateForm so that their
// create handler runs; the application owns them.
class TForm : public TComponent {
public:
  explicit TForm(const TFormDefinition& Definition);
  ~TForm() override;
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;

  std::string Caption;
  TColor Color = clBtnFace;
  std::string FontName;
  int FontHeight = 0;
  TNotifyEvent OnCreate, OnDestroy, OnResize;

  // Runs OnCreate (reporting an exception through the application) and marks the form built.
  void AfterConstruction();
  // Runs OnDestroy once; the application calls it before freeing the form.
  void BeforeDestruction();

  int Left() const { return FBounds.Left; }
  int Top() const { return FBounds.Top; }
  // Borderless: the window's size is its client size.
  int Width() const { return FBounds.Width; }
  int Height() const { return FBounds.Height; }
  int ClientWidth() const { return FBounds.Width; }
  int ClientHeight() const { return FBounds.Height; }
  TBounds Bounds() const { return FBounds; }
  void SetLeft(int V) { SetBounds(V, FBounds.Top, FBounds.Width, FBounds.Height); }
  void SetTop(int V) { SetBounds(FBounds.Left, V, FBounds.Width, FBounds.Height); }
  void SetWidth(int V) { SetBounds(FBounds.Left, FBounds.Top, V, FBounds.Height); }
  void SetHeight(int V) { SetBounds(FBounds.Left, FBounds.Top, FBounds.Width, V); }
  void SetClientWidth(int V) { SetWidth(V); }
  void SetClientHeight(int V) { SetHeight(V); }
  void SetBounds(int Left, int Top, int Width, int Height);

  bool Visible() const { return FVisible; }
  void SetVisible(bool V);
  // Makes the form visible and brings it to the front.
  void Show();
  void Hide() { SetVisible(false); }
  // Paints the form now (when visible).
  void Repaint();
  void Update() { Repaint(); }
  void Invalidate();
  bool NeedsPaint() const { return FNeedsPaint; }

  TWindowState WindowState() const { return FState; }
  // Maximised: the bounds of the form's display (the normal bounds are kept for the return).
  void SetWindowState(TWindowState S);
  bool TopMost() const { return FTopMost; }
  void SetTopMost(bool V) { FTopMost = V; }

  TControl* ActiveControl() const { return FActiveControl; }
  void SetActiveControl(TControl* C) { FActiveControl = C; }
  // Places the alClient controls over the whole client area.
  void Realign();

  // Controls owned by the form, in creation order.
  const std::vector<std::unique_ptr<TControl>>& Controls() const { return FControls; }
  TControl* FindControl(const std::string& Name) const;
  // Frees an owned control.
  void DestroyControl(TControl* Control);
  TControl* AddControl(std::unique_ptr<TControl> Control);
  // Called by a control that is going away.
  void ForgetControl(TControl* Control);

  SDL_Window* Handle() const { return FWindow; }
  uint32_t WindowId() const;
  // Delivers an SDL event for this window (main thread).
  void HandleWindowEvent(const void* Event);

private:
  void ApplyBounds();
  void Trace(const std::string& What) const;
  TControl* ControlAt(int X, int Y) const;
  void SendMouse(uint32_t Msg, int X, int Y, uint64_t Keys);

  SDL_Window* FWindow = nullptr;
  TBounds FBounds;
  TBounds FNormalBounds;
  bool FVisible = false;
  bool FBuilt = false;
  bool FDestroyed = false;
  bool FTopMost = false;
  bool FNeedsPaint = true;
  TWindowState FState = TWindowState::wsNormal;
  TControl* FActiveControl = nullptr;
  TControl* FMouseCapture = nullptr;
  std::vector<std::unique_ptr<TControl>> FControls;
};

// Z-order handles and flags of SetWindowPos.
constexpr intptr_t HWND_TOP = 0;
constexpr intptr_t HWND_BOTTOM = 1;
constexpr intptr_t HWND_TOPMOST = -1;
constexpr intptr_t HWND_NOTOPMOST = -2;
constexpr unsigned SWP_NOSIZE = 0x0001;
constexpr unsigned SWP_NOMOVE = 0x0002;
constexpr unsigned SWP_NOZORDER = 0x0004;
constexpr unsigned SWP_NOACTIVATE = 0x0010;
constexpr unsigned SWP_SHOWWINDOW = 0x0040;
constexpr unsigned SWP_HIDEWINDOW = 0x0080;

// Places Form in the z-order (unless SWP_NOZORDER) and sets its position and size (unless
// SWP_NOMOVE / SWP_NOSIZE). HWND_NOTOPMOST takes the form out of the topmost band and puts it on
// top of the other windows; HWND_TOPMOST puts it in that band.
void SetWindowPos(TForm& Form, intptr_t InsertAfter, int X, int Y, int CX, int CY, unsigned Flags);

// A popup menu: items with click handlers, opened at a screen point. There is no native menu
// on this platform; Popup records the point, raises OnPopup and traces it.
class TPopupMenu : public TComponent {
public:
  struct TItem {
    std::string Caption;
    TNotifyEvent OnClick;
  };
  std::vector<TItem> Items;
  TNotifyEvent OnPopup;
  virtual void Popup(int X, int Y);
  int PopupX = 0, PopupY = 0;
  int PopupCount = 0;
};

} // namespace quire
