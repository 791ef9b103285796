// The stand-in Flash engine: a movie's timeline read with libquire and played frame by frame.
#include <gtest/gtest.h>

#include "player/FlashEngine.h"
#include "player/tools/MovieBuilder.h"

namespace quire::test {
namespace {

struct TPlayed {
  TFlashEngine Engine;
  std::vector<std::string> Commands;
  explicit TPlayed(const std::vector<uint8_t>& Movie) {
    Engine.OnFSCommand = [this](const std::string& C, const std::string& A) { Commands.push_back(C + "(" + A + ")"); };
    Engine.Load(LoadMovieTimeline(Movie.data(), Movie.size()));
  }
};

// cover | (fs true) | stop here | "next": a jump by label, then quit.
std::vector<uint8_t> Navigation(bool Compressed) {
  TMovieBuilder M(8, 2000, 1000, 24);
  M.Background(1, 2, 3).Label("cover").ShowFrame();
  M.Actions(TActionBytes().FSCommand("fullscreen", "true")).ShowFrame();
  M.Actions(TActionBytes().Stop()).ShowFrame();
  M.Label("next").Actions(TActionBytes().FSCommand("quit", "")).ShowFrame();
  return M.Bytes(Compressed);
}

TEST(FlashEngine, ReadsTheTimelineOfPlainAndCompressedMovies) {
  for (bool Z : {false, true}) {
    const auto Bytes = Navigation(Z);
    TMovieTimeline T = LoadMovieTimeline(Bytes.data(), Bytes.size());
    EXPECT_EQ(T.Version, 8);
    EXPECT_EQ(T.FrameRate, 24 * 256);
    EXPECT_EQ(T.Width, 2000);
    EXPECT_EQ(T.Background, 0x030201u);
    ASSERT_EQ(T.Frames.size(), 4u);
    EXPECT_EQ(T.Frames[0].Labels, std::vector<std::string>{"cover"});
    EXPECT_EQ(T.Frames[1].Actions.size(), 1u);
    EXPECT_EQ(T.Frames[3].Labels, std::vector<std::string>{"next"});
  }
  const std::vector<uint8_t> NotAMovie = {'f', 'w', 's', 1, 2, 3, 4, 5};
  EXPECT_THROW(LoadMovieTimeline(NotAMovie.data(), NotAMovie.size()), EFormatError);
}

TEST(FlashEngine, PlaysFrameByFrameAndRunsEachFramesActions) {
  TPlayed P(Navigation(false));
  P.Engine.Tick(); // not started: nothing
  EXPECT_EQ(P.Engine.CurrentFrame(), -1);
  P.Engine.Start();
  EXPECT_EQ(P.Engine.CurrentFrame(), 0);
  P.Engine.Tick();
  EXPECT_EQ(P.Commands, std::vector<std::string>{"fullscreen(true)"});
  P.Engine.Tick(); // frame 2 stops the timeline
  P.Engine.Tick();
  EXPECT_EQ(P.Engine.CurrentFrame(), 2);
  EXPECT_FALSE(P.Engine.Playing());
  P.Engine.Start(); // resumes where it stopped
  P.Engine.Tick();
  EXPECT_EQ(P.Engine.CurrentFrame(), 3);
  EXPECT_EQ(P.Commands.back(), "quit()");
  P.Engine.Tick(); // after the last frame, the first again
  EXPECT_EQ(P.Engine.CurrentFrame(), 0);
}

TEST(FlashEngine, AJumpRunsTheTargetFramesActions) {
  TMovieBuilder M(6, 100, 100, 12);
  M.Actions(TActionBytes().GoToLabel("END").Play()).ShowFrame();
  M.Actions(TActionBytes().FSCommand("skipped", "")).ShowFrame();
  M.Label("end").Actions(TActionBytes().FSCommand("arrived", "").GotoFrame(2).Stop()).ShowFrame();
  TPlayed P(M.Bytes());
  P.Engine.Start();
  // Version 6 matches labels in any case; going to the frame shown runs nothing again.
  EXPECT_EQ(P.Commands, std::vector<std::string>{"arrived()"});
  EXPECT_EQ(P.Engine.CurrentFrame(), 2);
  EXPECT_FALSE(P.Engine.Playing());
}

TEST(FlashEngine, LabelsAreCaseSensitiveFromVersion7) {
  TMovieBuilder M(7, 100, 100, 12);
  M.Actions(TActionBytes().GoToLabel("END")).ShowFrame();
  M.Label("end").Actions(TActionBytes().FSCommand("arrived", "")).ShowFrame();
  TPlayed P(M.Bytes());
  P.Engine.Start();
  EXPECT_TRUE(P.Commands.empty());
  EXPECT_EQ(P.Engine.CurrentFrame(), 0);
}

TEST(FlashEngine, EndlessJumpsAreCutOff) {
  TMovieBuilder M(8, 100, 100, 12);
  M.Actions(TActionBytes().FSCommand("a", "").GotoFrame(1)).ShowFrame();
  M.Actions(TActionBytes().FSCommand("b", "").GotoFrame(0)).ShowFrame();
  TPlayed P(M.Bytes());
  P.Engine.Start();
  EXPECT_EQ(P.Commands.size(), 64u);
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

TEST(FlashEngine, AnUnloadableFileLeavesAnEmptyEngine) {
  TFlashEngine E;
  EXPECT_FALSE(E.Load("/nonexistent/movie.swf"));
  EXPECT_FALSE(E.Loaded());
  EXPECT_FALSE(E.Error().empty());
  E.Start();
  E.Tick();
  EXPECT_EQ(E.CurrentFrame(), -1);
}

} // namespace
} // namespace quire::test
