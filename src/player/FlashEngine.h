// The engine behind the stand-in Flash control: loads a movie with libquire into the movie
// runtime (TMovie, TPlayer), runs its actions through the best script host of the build, steps it
// one frame per tick and draws its frames with TRenderer.
//
// The control drives the ticks at the movie's frame rate on the main thread, asks for a frame when
// it paints, and hands the window's mouse input on in control pixels. Frame actions navigate the
// timelines and send the movie's commands to the host (FSCommand); the engine handles no command.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Player.h"
#include "player/ScriptHost.h"
#include "render/Image.h"
#include "render/Renderer.h"

namespace quire {

class TFlashEngine {
public:
  TFlashEngine();
  ~TFlashEngine();
  TFlashEngine(const TFlashEngine&) = delete;
  TFlashEngine& operator=(const TFlashEngine&) = delete;

  // A command from the movie: the command and its argument as stored in the movie (8-bit).
  std::function<void(const std::string& Command, const std::string& Args)> OnFSCommand;
  // Asked after what the movie shows changed (a frame, a button state).
  std::function<void()> OnChange;

  // Loads a movie; false (and nothing loaded) when the file cannot be played. Error gives why.
  // Safe from the movie's own callbacks (a host that loads another movie on an FSCommand): the
  // movie playing is freed once its call has returned.
  bool Load(const std::string& FileName);
  // The same from the bytes of a movie.
  bool LoadFromBytes(std::vector<uint8_t> Bytes);
  bool Loaded() const { return FPlayer != nullptr; }
  const std::string& Error() const { return FError; }
  // The loaded movie and its runtime state (null when nothing is loaded).
  const TMovie* Movie() const { return FMovie.get(); }
  TPlayer* Player() { return FPlayer.get(); }
  // The script host running the movie's actions (null when nothing is loaded).
  const TScriptHost* Scripts() const { return FScripts.get(); }
  uint8_t Version() const { return FMovie ? FMovie->Version : 0; }
  int FrameCount() const;
  // The root timeline's frame (0-based); -1 before the first frame.
  int CurrentFrame() const;
  // Milliseconds between frames at the movie's rate (a rate of 0 plays at 12 frames per second;
  // rates above 120 are held at 120).
  uint32_t FrameInterval() const;

  // Starts or resumes the frame clock; the first call shows frame 0 and runs its actions.
  void Start();
  // Stops the frame clock (the control's Stop); the movie keeps its state.
  void Halt();
  // One tick of the frame clock: one frame of the movie when the clock runs.
  void Tick();
  bool Playing() const { return FPlaying; }

  // How frames are drawn: the control's ScaleMode, WMode "Transparent" and quality.
  int ScaleMode = smNoScale;
  bool Transparent = false;
  bool AntiAlias = true;
  // The size of the control in pixels; 0 × 0 (the default) takes the stage size.
  void SetViewSize(int Width, int Height);
  int ViewWidth() const;
  int ViewHeight() const;
  // The current frame drawn at the view size (premultiplied RGBA), drawn again only when the
  // movie, the size or the drawing settings changed. Empty when nothing is loaded.
  const TImage& Frame();

  // Mouse input in control pixels; drives the movie's buttons.
  void MouseMove(int X, int Y) { Mouse(X, Y, 0); }
  void MouseDown(int X, int Y) { Mouse(X, Y, 1); }
  void MouseUp(int X, int Y) { Mouse(X, Y, -1); }
  // The pointer as the movie last saw it (control pixels) and the left button.
  int MouseX = 0, MouseY = 0;
  bool MouseIsDown = false;

private:
  bool Take(std::unique_ptr<TMovie> Movie);
  void Unload();
  void Changed();
  // The pointer moved to X, Y, then the left button went down (Button 1) or up (-1).
  void Mouse(int X, int Y, int Button);
  // Control pixels to the stage pixels the player's mouse calls take.
  void ToStage(int X, int Y, double& SX, double& SY) const;

  // A loaded movie with what runs and draws it; freed in the reverse order of these fields.
  struct TLoaded {
    std::unique_ptr<TMovie> Movie;
    std::unique_ptr<TScriptHost> Scripts;
    std::unique_ptr<TPlayer> Player;
    std::unique_ptr<TRenderer> Renderer;
  };
  // Counts the calls into the movie under way; while there are any, a replaced movie waits in
  // FRetired.
  class TBusy {
  public:
    explicit TBusy(TFlashEngine& E) : FE(E) { ++FE.FBusy; }
    ~TBusy();
    TBusy(const TBusy&) = delete;
    TBusy& operator=(const TBusy&) = delete;

  private:
    TFlashEngine& FE;
  };

  std::unique_ptr<TMovie> FMovie;
  std::unique_ptr<TScriptHost> FScripts;
  std::unique_ptr<TPlayer> FPlayer;
  std::unique_ptr<TRenderer> FRenderer;
  int FBusy = 0;
  std::vector<TLoaded> FRetired;
  std::string FError;
  bool FPlaying = false;
  bool FStarted = false;
  // The frame as last drawn and what it was drawn for.
  TImage FFrame;
  bool FDirty = true;
  int FDrawnScaleMode = -1;
  bool FDrawnTransparent = false, FDrawnAntiAlias = true;
  int FViewWidth = 0, FViewHeight = 0;
};

} // namespace quire
