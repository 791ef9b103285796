#include "player/ScriptHost.h"

#if __has_include("avm1/AVM1.h")
#include "avm1/AVM1.h"
#define QUIRE_HAS_AVM1 1
#endif

namespace quire {

namespace {

// The frame actions' view of one timeline of the runtime.
class TTimelineTarget : public TFrameActionHost {
public:
  TTimelineTarget(TTimeline& ATimeline, const TScriptHost& AScripts) : T(ATimeline), Scripts(AScripts) {}
  int CurrentFrame() const override { return T.CurrentFrame; }
  void Stop() override { T.Stop(); }
  void Play() override { T.Play(); }
  void GotoFrame(int Frame) override { T.GotoFrame(Frame, T.Playing); }
  bool GotoLabel(const std::string& Label) override { return T.GotoLabel(Label, T.Playing); }
  void GetURL(const std::string& Url, const std::string& Target) override {
    std::string Command;
    if (IsFSCommandURL(Url, Command) && Scripts.OnFSCommand) Scripts.OnFSCommand(Command, Target);
    // Other URLs would open a browser window; the player has none.
  }

private:
  TTimeline& T;
  const TScriptHost& Scripts;
};

#ifdef QUIRE_HAS_AVM1
// The ActionScript interpreter as the engine's script host.
class TAVM1Scripts : public TScriptHost {
public:
  explicit TAVM1Scripts(const TMovie& Movie) : FVM(Movie) {
    FVM.OnFSCommand = [this](const std::string& C, const std::string& A) {
      if (OnFSCommand) OnFSCommand(C, A);
    };
  }
  TTimelineHost& Host() override { return FVM; }
  void Attach(TPlayer& Player) override { FVM.Attach(Player); }
  void Advance() override { FVM.Advance(); }
  const char* Name() const override { return "ActionScript"; }

private:
  avm1::TAVM1 FVM;
};
#endif

} // namespace

void TFrameActionScripts::Run(TTimeline& Timeline, const TActionBlock& Block) {
  if (!Block.Data || Block.Size == 0) return;
  TTimelineTarget Target(Timeline, *this);
  ExecuteFrameActions(ParseFrameActions(Block.Data, Block.Size), Target);
}

void TFrameActionScripts::RunInitActions(TTimeline& Root, const TActionBlock& Block) { Run(Root, Block); }

void TFrameActionScripts::RunFrameActions(TTimeline& Timeline, int, const std::vector<TActionBlock>& Blocks) {
  for (const TActionBlock& B : Blocks) Run(Timeline, B);
}

void TFrameActionScripts::RunClipEvent(TDisplayObject& Object, uint32_t, const TActionBlock& Block) {
  // A clip's event handlers act on the clip itself.
  if (Object.Timeline) Run(*Object.Timeline, Block);
}

void TFrameActionScripts::RunButtonAction(TDisplayObject& Button, uint16_t, const TActionBlock& Block) {
  // A button's actions act on the timeline that holds the button.
  if (Button.Parent) Run(*Button.Parent, Block);
}

std::unique_ptr<TScriptHost> CreateScriptHost(const TMovie& Movie) {
#ifdef QUIRE_HAS_AVM1
  return std::make_unique<TAVM1Scripts>(Movie);
#else
  (void)Movie;
  return std::make_unique<TFrameActionScripts>();
#endif
}

} // namespace quire
