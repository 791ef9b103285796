// What runs a movie's actions for the Flash engine: the runtime's host for frame actions, init
// actions, clip events and button actions, together with the frame clock that drives them.
//
// CreateScriptHost returns the best host the build has: the ActionScript interpreter when it is
// part of the library, otherwise TFrameActionScripts, which runs what the magazine player needs of
// a movie's actions (timeline navigation and FSCommand) through the FrameActions module.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "engine/Player.h"
#include "player/FrameActions.h"

namespace quire {

class TScriptHost {
public:
  virtual ~TScriptHost() = default;
  // A command from the movie: a GetURL whose URL starts with "FSCommand:" (in any case); Command
  // is what follows the prefix, Args the request's target. Both keep the movie's bytes.
  std::function<void(const std::string& Command, const std::string& Args)> OnFSCommand;

  // The host to give the player (TPlayer(Movie, &Host())).
  virtual TTimelineHost& Host() = 0;
  // Binds the host to that player; called once, before the first Advance.
  virtual void Attach(TPlayer& Player) = 0;
  // One frame of the movie: the player's Advance and whatever the host runs with it.
  virtual void Advance() = 0;
  // For the trace: "frame actions" or "ActionScript".
  virtual const char* Name() const = 0;
};

// Runs the actions with the FrameActions module: each action block is parsed and run against the
// timeline it belongs to (a frame's timeline, the clip of a clip event, the timeline holding a
// button). Everything else an action may do is skipped.
class TFrameActionScripts : public TScriptHost, public TTimelineHost {
public:
  TTimelineHost& Host() override { return *this; }
  void Attach(TPlayer& Player) override { FPlayer = &Player; }
  void Advance() override {
    if (FPlayer) FPlayer->Advance();
  }
  const char* Name() const override { return "frame actions"; }

  void RunInitActions(TTimeline& Root, const TActionBlock& Block) override;
  void RunFrameActions(TTimeline& Timeline, int Frame, const std::vector<TActionBlock>& Blocks) override;
  void RunClipEvent(TDisplayObject& Object, uint32_t Event, const TActionBlock& Block) override;
  void RunButtonAction(TDisplayObject& Button, uint16_t Condition, const TActionBlock& Block) override;

  // Runs one block of action byte code against Timeline.
  void Run(TTimeline& Timeline, const TActionBlock& Block);

private:
  TPlayer* FPlayer = nullptr; // not owned
};

// The best script host of this build for Movie (which must outlive it).
std::unique_ptr<TScriptHost> CreateScriptHost(const TMovie& Movie);

} // namespace quire
