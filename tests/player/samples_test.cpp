// The bundled samples as the Flash engine plays them: the magazine's pages, its buttons and its
// clock's commands, and the splash.
#include <gtest/gtest.h>

#include <set>

#include "player/FlashEngine.h"

namespace quire::test {
namespace {

std::string Sample(const char* Name) { return std::string(QUIRE_SAMPLES_DIR) + "/" + Name; }

struct TSample {
  TFlashEngine Engine;
  std::vector<std::string> Commands;
  explicit TSample(const char* Name) {
    Engine.OnFSCommand = [this](const std::string& C, const std::string& A) { Commands.push_back(C + "(" + A + ")"); };
    EXPECT_TRUE(Engine.Load(Sample(Name))) << Engine.Error();
    Engine.Transparent = true; // as the windows set the control
    Engine.Start();
  }
  void Click(int X, int Y) {
    Engine.MouseMove(X, Y);
    Engine.MouseDown(X, Y);
    Engine.MouseUp(X, Y);
  }
  std::string Label() const {
    const int F = Engine.CurrentFrame();
    for (const char* L : {"cover", "feature", "numbers"})
      if (Engine.Movie()->Root.FindLabel(L) == F) return L;
    return "frame " + std::to_string(F);
  }
};

// Distinct colours of a frame, and how many pixels are not fully covered.
size_t Colours(const TImage& I, size_t* Clear = nullptr) {
  std::set<uint32_t> C;
  size_t N = 0;
  for (size_t P = 0; P < I.Pixels.size(); P += 4) {
    C.insert(I.Pixels[P] | I.Pixels[P + 1] << 8 | I.Pixels[P + 2] << 16 | static_cast<uint32_t>(I.Pixels[P + 3]) << 24);
    N += I.Pixels[P + 3] != 255;
  }
  if (Clear) *Clear = N;
  return C.size();
}

TEST(Samples, MagazinePagesAreDrawnAndTurnedByTheButton) {
  TSample S("magazine.swf");
  ASSERT_EQ(S.Engine.FrameCount(), 3);
  std::vector<TImage> Pages;
  auto Page = [&]() {
    const TImage& F = S.Engine.Frame();
    EXPECT_EQ(F.Width, 973);
    EXPECT_EQ(F.Height, 710);
    size_t Clear = 0;
    // A drawn page: gradients and text give it many colours, and it covers the whole stage.
    EXPECT_GT(Colours(F, &Clear), 200u) << S.Label();
    EXPECT_EQ(Clear, 0u) << S.Label();
    Pages.push_back(F);
  };
  EXPECT_EQ(S.Label(), "cover");
  Page();
  // The page button sits at the bottom right: 773..913 x 630..674.
  S.Click(840, 650);
  EXPECT_EQ(S.Label(), "feature");
  Page();
  S.Engine.Tick(); // the page waits for the button
  EXPECT_EQ(S.Label(), "feature");
  S.Click(840, 650);
  EXPECT_EQ(S.Label(), "numbers");
  Page();
  S.Click(600, 650); // beside the button: nothing
  EXPECT_EQ(S.Label(), "numbers");
  S.Click(840, 650); // the last page's button goes back to the cover
  EXPECT_EQ(S.Label(), "cover");
  Page();
  EXPECT_NE(Pages[0].Pixels, Pages[1].Pixels);
  EXPECT_NE(Pages[1].Pixels, Pages[2].Pixels);
  EXPECT_EQ(Pages[0].Pixels, Pages[3].Pixels); // the cover again, as it was
  EXPECT_TRUE(S.Commands.empty());
}

TEST(Samples, MagazineClockSendsItsCommandsAfterTwoFourAndSevenSeconds) {
  TSample S("magazine.swf");
  // 12 frames per second; the first frame was shown by Start.
  const std::vector<std::pair<int, std::vector<std::string>>> Expected = {
      {2 * 12 - 1, {}},
      {2 * 12, {"fullscreen(true)"}},
      {4 * 12, {"fullscreen(true)", "fullscreen(false)"}},
      {7 * 12 - 1, {"fullscreen(true)", "fullscreen(false)"}},
      {7 * 12, {"fullscreen(true)", "fullscreen(false)", "quit()"}},
      {10 * 12, {"fullscreen(true)", "fullscreen(false)", "quit()"}}, // the clock stops at its end
  };
  int Ticks = 0;
  EXPECT_EQ(S.Engine.FrameInterval(), 83u);
  for (const auto& [At, Commands] : Expected) {
    for (; Ticks < At; ++Ticks) S.Engine.Tick();
    EXPECT_EQ(S.Commands, Commands) << "after " << At << " frames";
  }
  EXPECT_EQ(S.Label(), "cover"); // the pages do not turn by themselves
}

TEST(Samples, SplashShowsItsLogoAndFillsItsBarOnce) {
  TSample S("splash.swf");
  const TImage First = S.Engine.Frame();
  EXPECT_EQ(First.Width, 400);
  EXPECT_EQ(First.Height, 300);
  size_t Clear = 0;
  EXPECT_GT(Colours(First, &Clear), 200u);
  EXPECT_EQ(Clear, 0u);
  // The ring of the logo is orange (left of its hole).
  const uint8_t* Ring = First.Row(110) + 148 * 4;
  EXPECT_GT(Ring[0], 200);
  EXPECT_LT(Ring[2], 100);
  // The loading bar grows along its track (y 274..282, x 100..300) for 2 s, then stays full.
  auto Orange = [](const TImage& I, int X) {
    const uint8_t* P = I.Row(278) + X * 4;
    return P[0] > 200 && P[2] < 120;
  };
  EXPECT_TRUE(Orange(First, 102));
  EXPECT_FALSE(Orange(First, 150));
  for (int I = 0; I < 11; ++I) S.Engine.Tick();
  EXPECT_TRUE(Orange(S.Engine.Frame(), 180));
  EXPECT_FALSE(Orange(S.Engine.Frame(), 220));
  for (int I = 0; I < 20; ++I) S.Engine.Tick();
  EXPECT_EQ(S.Engine.CurrentFrame(), 23);
  EXPECT_TRUE(Orange(S.Engine.Frame(), 295));
}

} // namespace
} // namespace quire::test
