// The Flash control host: the control the windows play their movies in, and its extension that
// turns raw mouse messages into mouse and click events.
//
// TShockwaveFlash keeps the contract of the Shockwave Flash control as the windows use it
// (Movie, ScaleMode, WMode, Menu, Play, Stop and the FSCommand event) over TFlashEngine, which
// plays the movie at its frame rate on the main thread and draws its frames; the control shows
// them in its rectangle of the window and hands the window's mouse input to the movie. The
// control handles no command itself: it raises FSCommand(command, args) to its host.
//
// ScaleMode 3 ("no scale") draws the stage 1:1, centred in the control; WMode "Transparent"
// leaves what the movie does not cover to the window behind the control (its colour) instead of
// painting the movie's background colour there.
//
// Frame dump: when QUIRE_FRAME_DUMP names a folder, a control that stops (at the latest when its
// window goes) writes the last picture of its window to FOLDER/<window name>.png.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/GuiControls.h"
#include "player/FlashEngine.h"

namespace quire {

// Identifiers of the control and its interfaces, as a window definition would name them.
constexpr const char* CLASS_ShockwaveFlash = "{D27CDB6E-AE6D-11CF-96B8-444553540000}";
constexpr const char* IID_IShockwaveFlash = "{D27CDB6C-AE6D-11CF-96B8-444553540000}";
constexpr const char* DIID_ShockwaveFlashEvents = "{D27CDB6D-AE6D-11CF-96B8-444553540000}";

class TShockwaveFlash : public TControl {
public:
  using TReadyStateChangeEvent = std::function<void(TComponent* Sender, int NewState)>;  // dispid -609
  using TProgressEvent = std::function<void(TComponent* Sender, int PercentDone)>;       // dispid 1958
  using TFSCommandEvent =
      std::function<void(TComponent* Sender, const std::u16string& Command, const std::u16string& Args)>; // dispid 150
  using TFlashCallEvent = std::function<void(TComponent* Sender, const std::u16string& Request)>; // dispid 197

  explicit TShockwaveFlash(TForm* Parent);
  ~TShockwaveFlash() override;

  TReadyStateChangeEvent OnReadyStateChange;
  TProgressEvent OnProgress;
  TFSCommandEvent OnFSCommand;
  TFlashCallEvent OnFlashCall;

  // Movie (dispid 102): setting it loads the movie file at that path.
  const std::u16string& Movie() const { return FMovie; }
  void SetMovie(const std::u16string& Path);
  // ScaleMode (dispid 120).
  int ScaleMode() const { return FScaleMode; }
  void SetScaleMode(int Value);
  // WMode (dispid 133): "Transparent" (any case) composes the movie over the window.
  const std::u16string& WMode() const { return FWMode; }
  void SetWMode(const std::u16string& Value);
  // Menu (dispid 135): whether the control shows its own menu on a right click.
  bool Menu() const { return FMenu; }
  void SetMenu(bool Value) { FMenu = Value; }
  // Starts playing the loaded movie at its frame rate.
  void Play();
  // Stops playing.
  void Stop();

  TFlashEngine& Engine() { return FEngine; }
  void WndProc(TMessage& Message) override;
  void Paint(TCanvas& Canvas) override;
  // The window's picture as this control last painted it (straight RGBA, the window's client
  // size); empty before the first paint.
  TImage WindowPicture() const;

protected:
  // The control's own handling of a message (the movie's mouse input).
  virtual void ControlMessage(TMessage& Message);
  void Resized() override;

private:
  void RaiseFSCommand(const std::string& Command, const std::string& Args);
  // Writes WindowPicture to the frame dump folder, when there is one and something was painted.
  void DumpFrame() const;
  TFlashEngine FEngine;
  // What the control last put on the window: opaque RGBA at its place in the window, over the
  // window's colour.
  std::vector<uint8_t> FShown;
  int FShownWidth = 0, FShownHeight = 0, FShownLeft = 0, FShownTop = 0;
  int FWindowWidth = 0, FWindowHeight = 0;
  uint32_t FWindowColor = 0;
  std::u16string FMovie;
  std::u16string FWMode = u"Window";
  int FScaleMode = 0;
  bool FMenu = true;
  TTimerId FTimer = 0;
};

class TShockwaveFlashEx : public TShockwaveFlash {
public:
  using TMouseEvent = std::function<void(TComponent* Sender, TMouseButton Button, const TShiftState& Shift, int X, int Y)>;
  using TMouseMoveEvent = std::function<void(TComponent* Sender, const TShiftState& Shift, int X, int Y)>;

  explicit TShockwaveFlashEx(TForm* Parent) : TShockwaveFlash(Parent) {}

  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  TNotifyEvent OnClick;
  // Keeps button clicks from the movie (the events are still raised).
  bool LockMouseClick = false;

  void WndProc(TMessage& Message) override;

private:
  // Set by a left or right press, cleared by the release that consumes it.
  bool MousePressed = false;
};

// Registers "TShockwaveFlash" with the control registry (idempotent).
void RegisterShockwaveFlash();

// Keeps "TShockwaveFlashEx" registered while it lives: the program registers it when it starts
// and removes it when it ends.
class TShockwaveFlashExRegistration {
public:
  TShockwaveFlashExRegistration();
  ~TShockwaveFlashExRegistration();
  TShockwaveFlashExRegistration(const TShockwaveFlashExRegistration&) = delete;
  TShockwaveFlashExRegistration& operator=(const TShockwaveFlashExRegistration&) = delete;
};

} // namespace quire
