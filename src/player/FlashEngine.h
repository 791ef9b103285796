// The engine behind the stand-in Flash control: loads a movie with libquire, keeps its main
// timeline (frames, labels, frame actions, background colour) and steps it one frame per tick.
// The control drives the ticks at the movie's frame rate on the main thread; frame actions
// navigate the timeline and send the movie's commands to the host (FSCommand).
// Drawing the frames' shapes is not done yet: a frame is the stage cleared to the background.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "player/FrameActions.h"

namespace quire {

struct TMovieFrame {
  std::vector<std::string> Labels;
  // The action lists of the frame's DoAction tags, in movie order.
  std::vector<std::vector<TFrameAction>> Actions;
};

// A movie's main timeline as the engine plays it.
struct TMovieTimeline {
  uint8_t Version = 0;
  uint16_t FrameRate = 0;  // 8.8
  int32_t Width = 0;       // twips
  int32_t Height = 0;      // twips
  uint32_t Background = 0xFFFFFF; // 0x00BBGGRR
  std::vector<TMovieFrame> Frames;
};

// Reads the timeline of a movie file. Raises what the reader raises for an unreadable file;
// a file that is not a movie gives EFormatError.
TMovieTimeline LoadMovieTimeline(const std::string& FileName);
// The same from the bytes of a movie.
TMovieTimeline LoadMovieTimeline(const uint8_t* Data, size_t Size);

class TFlashEngine : public TFrameActionHost {
public:
  // A command from the movie: the command and its argument as stored in the movie (8-bit).
  std::function<void(const std::string& Command, const std::string& Args)> OnFSCommand;
  // Asked after the displayed frame changed.
  std::function<void()> OnChange;

  // Loads a movie; false (and an empty timeline) when the file cannot be played. Error gives why.
  bool Load(const std::string& FileName);
  void Load(TMovieTimeline Timeline);
  bool Loaded() const { return FLoaded; }
  const std::string& Error() const { return FError; }
  const TMovieTimeline& Timeline() const { return FTimeline; }
  int FrameCount() const { return static_cast<int>(FTimeline.Frames.size()); }
  // Milliseconds between frames at the movie's rate (a rate of 0 plays at 12 frames per second;
  // rates above 120 are held at 120).
  uint32_t FrameInterval() const;

  // Starts or resumes playing; the first call shows frame 0 and runs its actions.
  void Start();
  // Stops the timeline (the control's Stop).
  void Halt();
  // One tick of the frame clock: advances one frame when playing (back to frame 0 after the last).
  void Tick();
  bool Playing() const { return FPlaying; }

  // TFrameActionHost
  int CurrentFrame() const override { return FCurrent; }
  void Stop() override { FPlaying = false; }
  void Play() override { FPlaying = true; }
  void GotoFrame(int Frame) override;
  bool GotoLabel(const std::string& Label) override;
  void GetURL(const std::string& Url, const std::string& Target) override;

  // The pointer as the movie sees it (control coordinates).
  int MouseX = 0, MouseY = 0;
  bool MouseDown = false;

private:
  // Shows Frame and runs its actions, then those of any frame they jump to.
  void EnterFrame(int Frame);

  TMovieTimeline FTimeline;
  bool FLoaded = false;
  std::string FError;
  int FCurrent = -1;
  bool FPlaying = false;
  int FJumpTo = -1;
};

} // namespace quire
