// The stand-in Flash engine: a movie loaded into the runtime, played tick by tick with its frame
// actions run by the script host, drawn at the control's size, and driven by the mouse.
#include <gtest/gtest.h>

#include "player/FlashEngine.h"
#include "player/tools/MovieBuilder.h"
#include "swf/tags/Buttons.h"

namespace quire::test {
namespace {

struct TPlayed {
  TFlashEngine Engine;
  std::vector<std::string> Commands;
  explicit TPlayed(const std::vector<uint8_t>& Movie) {
    Engine.OnFSCommand = [this](const std::string& C, const std::string& A) { Commands.push_back(C + "(" + A + ")"); };
    EXPECT_TRUE(Engine.LoadFromBytes(Movie)) << Engine.Error();
  }
};

// cover | (fs true) | stop here | "next": quit.
std::vector<uint8_t> Navigation(bool Compressed) {
  TMovieBuilder M(8, 2000, 1000, 24);
  M.Background(1, 2, 3).Label("cover").ShowFrame();
  M.Actions(TActionBytes().FSCommand("fullscreen", "true")).ShowFrame();
  M.Actions(TActionBytes().Stop()).ShowFrame();
  M.Label("next").Actions(TActionBytes().FSCommand("quit", "")).ShowFrame();
  return M.Bytes(Compressed);
}

TEST(FlashEngine, PlaysFrameByFrameAndRunsEachFramesActions) {
  for (bool Z : {false, true}) {
    TPlayed P(Navigation(Z));
    EXPECT_EQ(P.Engine.FrameCount(), 4);
    EXPECT_EQ(P.Engine.Version(), 8);
    P.Engine.Tick(); // the clock does not run yet: nothing
    EXPECT_EQ(P.Engine.CurrentFrame(), -1);
    P.Engine.Start();
    EXPECT_EQ(P.Engine.CurrentFrame(), 0);
    P.Engine.Tick();
    EXPECT_EQ(P.Commands, std::vector<std::string>{"fullscreen(true)"});
    P.Engine.Tick(); // frame 2 stops the timeline; the clock keeps running
    P.Engine.Tick();
    EXPECT_EQ(P.Engine.CurrentFrame(), 2);
    EXPECT_TRUE(P.Engine.Playing());
    EXPECT_FALSE(P.Engine.Player()->Root().Playing);
    P.Engine.Halt();
    EXPECT_FALSE(P.Engine.Playing());
    P.Engine.Player()->Root().Play();
    P.Engine.Tick(); // halted: nothing
    EXPECT_EQ(P.Engine.CurrentFrame(), 2);
    P.Engine.Start(); // resumes where it was
    P.Engine.Tick();
    EXPECT_EQ(P.Engine.CurrentFrame(), 3);
    EXPECT_EQ(P.Commands.back(), "quit()");
    P.Engine.Tick(); // after the last frame, the first again
    EXPECT_EQ(P.Engine.CurrentFrame(), 0);
  }
}

TEST(FlashEngine, AJumpRunsTheTargetFramesActionsInTheSameTick) {
  TMovieBuilder M(8, 100, 100, 12);
  M.Actions(TActionBytes().GoToLabel("end").Play()).ShowFrame();
  M.Actions(TActionBytes().FSCommand("skipped", "")).ShowFrame();
  M.Label("end").Actions(TActionBytes().FSCommand("arrived", "").GotoFrame(2).Stop()).ShowFrame();
  TPlayed P(M.Bytes());
  P.Engine.Start();
  // Going to the frame shown runs nothing again.
  EXPECT_EQ(P.Commands, std::vector<std::string>{"arrived()"});
  EXPECT_EQ(P.Engine.CurrentFrame(), 2);
  EXPECT_FALSE(P.Engine.Player()->Root().Playing);
}

TEST(FlashEngine, EndlessJumpsAreCutOff) {
  TMovieBuilder M(8, 100, 100, 12);
  M.Actions(TActionBytes().FSCommand("a", "").GotoFrame(1)).ShowFrame();
  M.Actions(TActionBytes().FSCommand("b", "").GotoFrame(0)).ShowFrame();
  TPlayed P(M.Bytes());
  P.Engine.Start(); // returns: the runtime bounds the actions of one tick
  ASSERT_GT(P.Commands.size(), 2u);
  EXPECT_EQ(P.Commands[0], "a()");
  EXPECT_EQ(P.Commands[1], "b()");
}

// A sprite's frame actions act on the sprite and still reach the control's FSCommand event.
TEST(FlashEngine, SpriteFrameActionsSendCommandsAndStopTheSprite) {
  TMovieBuilder Clock(8, 0, 0, 12);
  Clock.ShowFrame();
  Clock.Actions(TActionBytes().FSCommand("fullscreen", "true")).ShowFrame();
  Clock.Actions(TActionBytes().FSCommand("quit", "").Stop()).ShowFrame();
  TMovieBuilder M(8, 100, 100, 12);
  M.Sprite(5, Clock).Place(1, 5).Actions(TActionBytes().Stop()).ShowFrame();
  TPlayed P(M.Bytes());
  P.Engine.Start();
  for (int I = 0; I < 6; ++I) P.Engine.Tick();
  EXPECT_EQ(P.Commands, (std::vector<std::string>{"fullscreen(true)", "quit()"}));
  EXPECT_EQ(P.Engine.CurrentFrame(), 0);
  const TDisplayObject* Clip = P.Engine.Player()->Root().ObjectAt(1);
  ASSERT_NE(Clip, nullptr);
  EXPECT_EQ(Clip->Timeline->CurrentFrame, 2);
  EXPECT_FALSE(Clip->Timeline->Playing);
}

TEST(FlashEngine, FrameIntervalFollowsTheRate) {
  struct Case {
    float Fps;
    uint32_t Ms;
  };
  for (Case C : {Case{12, 83}, Case{24, 42}, Case{0, 83}, Case{0.5f, 2000}, Case{250, 8}}) {
    TMovieBuilder M(8, 100, 100, C.Fps);
    M.ShowFrame();
    TPlayed P(M.Bytes());
    EXPECT_EQ(P.Engine.FrameInterval(), C.Ms) << C.Fps;
  }
}

TEST(FlashEngine, AnUnloadableMovieLeavesAnEmptyEngine) {
  TFlashEngine E;
  EXPECT_FALSE(E.Load("/nonexistent/movie.swf"));
  EXPECT_FALSE(E.Loaded());
  EXPECT_FALSE(E.Error().empty());
  const std::vector<uint8_t> NotAMovie = {'f', 'w', 's', 1, 2, 3, 4, 5};
  EXPECT_FALSE(E.LoadFromBytes(NotAMovie));
  EXPECT_FALSE(E.Error().empty());
  E.Start();
  E.Tick();
  E.MouseDown(1, 1);
  EXPECT_EQ(E.CurrentFrame(), -1);
  EXPECT_TRUE(E.Frame().Empty());
}

// Pixel X, Y of a premultiplied frame as 0xAARRGGBB.
uint32_t Pixel(const TImage& I, int X, int Y) {
  const uint8_t* P = I.Row(Y) + X * 4;
  return static_cast<uint32_t>(P[3]) << 24 | P[0] << 16 | P[1] << 8 | P[2];
}

// A 100 x 80 stage with a red 40 x 20 box at 10, 10 over a blue background.
std::vector<uint8_t> RedBox() {
  TMovieBuilder M(8, 100 * 20, 80 * 20, 12);
  M.Background(0, 0, 255);
  M.Box(1, 40, 20, 255, 0, 0);
  M.Place(1, 1, 10, 10).ShowFrame();
  return M.Bytes();
}

TEST(FlashEngine, DrawsFramesAtTheControlsSizeWithTheControlsSettings) {
  TPlayed P(RedBox());
  P.Engine.Start();
  // Without a size the frame is the stage.
  EXPECT_EQ(P.Engine.Frame().Width, 100);
  EXPECT_EQ(Pixel(P.Engine.Frame(), 20, 15), 0xFFFF0000u);
  EXPECT_EQ(Pixel(P.Engine.Frame(), 5, 5), 0xFF0000FFu);

  // Scale mode 3 in a larger control: 1:1, the stage centred (offset 50, 60).
  P.Engine.ScaleMode = smNoScale;
  P.Engine.SetViewSize(200, 200);
  const TImage& F = P.Engine.Frame();
  ASSERT_EQ(F.Width, 200);
  ASSERT_EQ(F.Height, 200);
  EXPECT_EQ(Pixel(F, 50 + 20, 60 + 15), 0xFFFF0000u);
  EXPECT_EQ(Pixel(F, 50 + 5, 60 + 5), 0xFF0000FFu);
  EXPECT_EQ(Pixel(F, 20, 15), 0xFF0000FFu); // the background colour fills the whole control

  // Transparent: the background colour is not painted; only the box covers pixels.
  P.Engine.Transparent = true;
  const TImage& T = P.Engine.Frame();
  EXPECT_EQ(Pixel(T, 50 + 20, 60 + 15), 0xFFFF0000u);
  EXPECT_EQ(Pixel(T, 50 + 5, 60 + 5), 0u);
  EXPECT_EQ(Pixel(T, 20, 15), 0u);
}

// A button that shows a grey box (green when pressed) and on release goes to the labelled page.
std::vector<uint8_t> ButtonMovie() {
  TMovieBuilder M(8, 200 * 20, 100 * 20, 12);
  M.Box(1, 40, 20, 128, 128, 128);
  M.Box(2, 40, 20, 0, 255, 0);
  TSWFDefineButton2 B;
  B.ButtonID = 3;
  for (auto [States, ID] : {std::pair<uint8_t, uint16_t>{0x0B, 1}, {0x04, 2}}) {
    TSWFButtonRecord& R = B.AddRecord();
    R.ButtonState = States;
    R.CharacterID = ID;
    R.Depth = 1;
    R.GetMatrix();
  }
  TActionBytes Go;
  Go.GoToLabel("page2").FSCommand("turned", "page2");
  TSWFButtonCondAction& C = B.AddCondAction(bcOverDownToOverUp);
  auto Raw = std::make_unique<TSWFActionByteCode>();
  Raw->Data = Go.Bytes;
  C.Actions.push_back(std::move(Raw));
  M.Tag(B);
  // The button at 100, 50 on the stage: pixels 100..140 x 50..70.
  M.Place(1, 3, 100, 50).Actions(TActionBytes().Stop()).ShowFrame();
  M.Label("page2").Actions(TActionBytes().Stop()).ShowFrame();
  return M.Bytes();
}

TEST(FlashEngine, MouseInControlPixelsDrivesTheButtons) {
  TPlayed P(ButtonMovie());
  P.Engine.Start();
  // A 400 x 300 control: the 200 x 100 stage sits at 100, 100, so the button covers 200..240 x 150..170.
  P.Engine.SetViewSize(400, 300);
  int Changes = 0;
  P.Engine.OnChange = [&]() { ++Changes; };
  P.Engine.MouseMove(120, 140); // over the stage, not the button: nothing to draw again
  EXPECT_EQ(Changes, 0);
  EXPECT_EQ(Pixel(P.Engine.Frame(), 210, 160), 0xFF808080u);

  P.Engine.MouseDown(210, 160);
  EXPECT_GT(Changes, 0);
  EXPECT_TRUE(P.Engine.MouseIsDown);
  EXPECT_EQ(Pixel(P.Engine.Frame(), 210, 160), 0xFF00FF00u); // the down state
  EXPECT_TRUE(P.Commands.empty());
  P.Engine.MouseUp(211, 161);
  EXPECT_EQ(P.Commands, std::vector<std::string>{"turned(page2)"});
  EXPECT_EQ(P.Engine.CurrentFrame(), 1);
  EXPECT_EQ(P.Engine.MouseX, 211);

  // A press outside the button and a release over it run nothing.
  P.Engine.Player()->Root().GotoFrame(0, false);
  P.Engine.MouseMove(10, 10);
  P.Engine.MouseDown(10, 10);
  P.Engine.MouseUp(210, 160);
  EXPECT_EQ(P.Commands.size(), 1u);
  EXPECT_EQ(P.Engine.CurrentFrame(), 0);
}

// A host may load another movie from the movie's own command, in a frame or a button's actions:
// the movie that sent it stays alive until its call has returned.
TEST(FlashEngine, ACommandMayLoadAnotherMovie) {
  TMovieBuilder Second(8, 100, 100, 12);
  Second.Label("second").Actions(TActionBytes().FSCommand("arrived", "")).ShowFrame();
  const auto SecondBytes = Second.Bytes();
  for (bool ByButton : {false, true}) {
    const auto First = ByButton ? ButtonMovie() : Navigation(false);
    TPlayed P(First);
    P.Engine.OnFSCommand = [&](const std::string& C, const std::string&) {
      P.Commands.push_back(C);
      if (C == "fullscreen" || C == "turned") {
        EXPECT_TRUE(P.Engine.LoadFromBytes(SecondBytes));
        P.Engine.Start(); // runs the new movie's first frame at once
      }
    };
    P.Engine.Start();
    if (ByButton) P.Engine.MouseMove(210, 160), P.Engine.MouseDown(110, 60), P.Engine.MouseUp(110, 60);
    else P.Engine.Tick();
    EXPECT_EQ(P.Commands, (std::vector<std::string>{ByButton ? "turned" : "fullscreen", "arrived"})) << ByButton;
    EXPECT_EQ(P.Engine.FrameCount(), 1);
    P.Engine.Tick();
    EXPECT_EQ(P.Commands.back(), "arrived");
  }
}

} // namespace
} // namespace quire::test
