// The splash and player windows over resource files, headless on a 1920 × 1080 screen.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Files.h"
#include "platform/GuiApplication.h"
#include "platform/TempFiles.h"
#include "platform/Text.h"
#include "player/SimplePlayer.h"
#include "player/SplashScreen.h"
#include "player/player_support.h"
#include "player/tools/MovieBuilder.h"

namespace quire::test {
namespace {

const std::vector<uint8_t> Stub = {0x7F, 'E', 'L', 'F'};

// Width and Height are in twips; the bytes are uncompressed unless asked otherwise.
std::vector<uint8_t> MovieOfSize(int32_t Width, int32_t Height, bool Compressed = false) {
  TMovieBuilder M(8, Width, Height, 12);
  M.ShowFrame();
  return M.Bytes(Compressed);
}

// Every test runs on a headless 1920 x 1080 screen and keeps track of the forms and module files
// it creates, so TearDown can free them.
class PlayerWindows : public ::testing::Test {
protected:
  void SetUp() override {
    Application().Initialize(true);
    Application().SetHeadlessScreen(1920, 1080);
    RegisterShockwaveFlash();
  }
  void TearDown() override {
    // A test that destroys a form itself must remove it from Forms, or it would be destroyed a
    // second time here.
    for (TForm* F : Forms) Application().DestroyForm(F);
  }
  // A module file holding Res.
  TResourceModule& Module(const std::vector<TResourceData>& Res) {
    // Numbering by the count of modules gives each one a new file in the scratch directory;
    // unique_ptr keeps earlier references valid as the vector grows.
    const std::string F = Dir.File("module" + std::to_string(Modules.size()));
    WriteResourceFile(F, Stub, Res);
    Modules.push_back(std::make_unique<TResourceModule>(F));
    return *Modules.back();
  }
  template <class T> T* Create(const TResourceModule& M) {
    T* F = Application().CreateForm<T>(M);
    Forms.push_back(F);
    return F;
  }
  std::string TempDir() { return GetPrivateTempDirectory(); }

  TScratchDir Dir;
  // Declared after Dir, so Dir.Path exists by the time TMPDIR is set to it. XDG_RUNTIME_DIR is
  // removed, so the private temporary directory is looked up under the scratch directory.
  TScopedEnv Xdg{"XDG_RUNTIME_DIR", std::nullopt};
  TScopedEnv Tmp{"TMPDIR", Dir.Path};
  std::vector<std::unique_ptr<TResourceModule>> Modules;
  std::vector<TForm*> Forms;
};

TEST_F(PlayerWindows, SplashIsSizedFromItsMovieAndCentredOnTheScreen) {
  struct Case {
    const char* What;
    int32_t Width, Height; // twips
    TBounds Expected;
  };
  // Twips divide by 20, and the position is (screen - size) / 2. So 11000 x 8000 is 550 x 400 at
  // (1920 - 550) / 2 = 685 and (1080 - 400) / 2 = 340. 10010 is 500.5, cut to 500, at 710. 50020 x
  // 30020 is 2501 x 1501 at -581 / 2 = -290 and -421 / 2 = -210.
  const std::vector<Case> Cases = {
      {"550 x 400", 11000, 8000, {685, 340, 550, 400}},
      {"twips to pixels truncate", 10010, 8000, {710, 340, 500, 400}},
      {"larger than the screen: negative, truncated toward zero", 50020, 30020, {-290, -210, 2501, 1501}},
  };
  for (const Case& C : Cases) {
    const auto Movie = MovieOfSize(C.Width, C.Height, true);
    auto* S = Create<TSplashScreenForm>(Module({{"SPLASH", RT_RCDATA, 2052, Movie}}));
    EXPECT_EQ(S->Bounds(), C.Expected) << C.What;
    ASSERT_NE(S->FlashPlayer, nullptr);
    EXPECT_EQ(S->FlashPlayer->Left(), 0);
    EXPECT_EQ(S->FlashPlayer->Width(), C.Expected.Width) << C.What;
    EXPECT_EQ(S->FlashPlayer->Height(), C.Expected.Height) << C.What;
    EXPECT_EQ(S->FlashPlayer->ScaleMode(), 3);
    EXPECT_EQ(S->FlashPlayer->WMode(), u"Transparent");
    EXPECT_EQ(S->FlashPlayer->Movie(), UTF8ToUTF16(TempDir() + "splash.swf"));
    EXPECT_EQ(ReadFileBytes(TempDir() + "splash.swf"), Movie) << C.What;
    EXPECT_TRUE(S->FlashPlayer->Engine().Playing()) << C.What;
  }
}

TEST_F(PlayerWindows, SplashThatIsNotAMovieGetsAnEmptyWindowAtTheCentre) {
  const std::vector<uint8_t> Gif = {'G', 'I', 'F', '8', '9', 'a', 0, 0};
  auto* S = Create<TSplashScreenForm>(Module({{"SPLASH", RT_RCDATA, 0, Gif}}));
  // With no movie size the window has zero size and sits at the screen centre, 1920 / 2 and 1080 /
  // 2.
  EXPECT_EQ(S->Bounds(), (TBounds{960, 540, 0, 0}));
  EXPECT_EQ(ReadFileBytes(TempDir() + "splash.swf"), Gif); // still written and handed to the control
  EXPECT_EQ(S->FlashPlayer->Movie(), UTF8ToUTF16(TempDir() + "splash.swf"));
  EXPECT_FALSE(S->FlashPlayer->Engine().Loaded());
}

TEST_F(PlayerWindows, DamagedSplashIsReportedAndTheWindowKeepsItsDesign) {
  auto Movie = MovieOfSize(11000, 8000, true);
  // Flips every byte after the header, so the compressed body fails to decode.
  for (size_t I = 8; I < Movie.size(); ++I) Movie[I] ^= 0x5A;
  testing::internal::CaptureStderr();
  auto* S = Create<TSplashScreenForm>(Module({{"SPLASH", RT_RCDATA, 0, Movie}}));
  const std::string Err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(Err.empty());
  // Here neither the window size nor the control position comes from the movie, and no splash file
  // is written.
  EXPECT_EQ(S->Bounds(), (TBounds{318, 183, 498, 380}));
  EXPECT_EQ(S->FlashPlayer->Left(), 120);
  EXPECT_FALSE(FileExists(TempDir() + "splash.swf"));
  // Destroying the window stops and frees its control.
  Application().DestroyForm(S);
  // Removed from Forms because it was already destroyed above.
  Forms.pop_back();
}

TEST_F(PlayerWindows, LoadDataReadsInfoAndCopiesTheMovie) {
  const auto Movie = MovieOfSize(100, 100);
  auto* P = Create<TSimplePlayerForm>(Module({{"INFO", RT_RCDATA, 0, InfoRecord(100, 1100, 50, 650)}, {"SWF", RT_RCDATA, 0, Movie}}));
  P->LoadData();
  // LoadData stores the INFO edges and the movie path in PlayerUnit's shared variables, which each
  // later form overwrites.
  EXPECT_EQ(PlayerUnit::Left, 100);
  EXPECT_EQ(PlayerUnit::Right, 1100);
  EXPECT_EQ(PlayerUnit::Top, 50);
  EXPECT_EQ(PlayerUnit::Bottom, 650);
  EXPECT_EQ(PlayerUnit::MovieFileName, TempDir() + "temp.swf");
  EXPECT_EQ(ReadFileBytes(PlayerUnit::MovieFileName), Movie);
  // A second start overwrites the copy.
  const auto Other = MovieOfSize(200, 200);
  auto* Q = Create<TSimplePlayerForm>(Module({{"INFO", RT_RCDATA, 0, InfoRecord(0, 1, 0, 1)}, {"SWF", RT_RCDATA, 0, Other}}));
  Q->LoadData();
  // Both forms copy their movies to the same temp.swf.
  EXPECT_EQ(ReadFileBytes(PlayerUnit::MovieFileName), Other);
}

TEST_F(PlayerWindows, LoadDataFailsOnMissingOrShortResources) {
  const auto Movie = MovieOfSize(100, 100);
  const std::vector<uint8_t> Short = {1, 0, 2, 0, 3};
  EXPECT_THROW(Create<TSimplePlayerForm>(Module({{"SWF", RT_RCDATA, 0, Movie}}))->LoadData(), EResNotFound);
  EXPECT_THROW(Create<TSimplePlayerForm>(Module({{"INFO", RT_RCDATA, 0, InfoRecord(0, 9, 0, 9)}}))->LoadData(), EResNotFound);
  // Five bytes are fewer than the eight INFO needs, so the read fails instead of padding.
  EXPECT_THROW(Create<TSimplePlayerForm>(Module({{"INFO", RT_RCDATA, 0, Short}, {"SWF", RT_RCDATA, 0, Movie}}))->LoadData(),
               EReadError);
  // Bytes after the eighth are ignored.
  auto Long = InfoRecord(0, 973, 0, 710);
  Long.push_back(0xFF);
  EXPECT_NO_THROW(Create<TSimplePlayerForm>(Module({{"INFO", RT_RCDATA, 0, Long}, {"SWF", RT_RCDATA, 0, Movie}}))->LoadData());
}

// Start runs the steps in the order a running player takes them: load the data, show the window,
// then play.
class PlayingWindow : public PlayerWindows {
protected:
  TSimplePlayerForm* Start(uint16_t L, uint16_t R, uint16_t T, uint16_t B) {
    auto* P = Create<TSimplePlayerForm>(Module({{"INFO", RT_RCDATA, 0, InfoRecord(L, R, T, B)}, {"SWF", RT_RCDATA, 0, MovieOfSize(100, 100)}}));
    P->LoadData();
    P->Show();
    P->PlayFlash();
    return P;
  }
  // Calls the FSCommand handler directly, as the movie's control would.
  void Command(TSimplePlayerForm* P, const std::u16string& C, const std::u16string& A) { P->FlashPlayerFSCommand(P->Player, C, A); }
};

TEST_F(PlayingWindow, PlayFlashSizesTheClientAreaFromInfo) {
  struct Case {
    uint16_t L, R, T, B;
    int Width, Height;
  };
  // Size is right minus left and bottom minus top: 1100 - 100 = 1000 and 650 - 50 = 600. The
  // position stays at 270,182 in both cases.
  for (Case C : {Case{0, 973, 0, 710, 973, 710}, Case{100, 1100, 50, 650, 1000, 600}}) {
    auto* P = Start(C.L, C.R, C.T, C.B);
    EXPECT_EQ(P->Bounds(), (TBounds{270, 182, C.Width, C.Height}));
    EXPECT_EQ(P->Player->Left(), 0);
    EXPECT_EQ(P->Player->Width(), C.Width);
    EXPECT_EQ(P->Player->Height(), C.Height);
    EXPECT_EQ(P->Player->ScaleMode(), 3);
    EXPECT_EQ(P->Player->WMode(), u"Transparent");
    EXPECT_EQ(P->Player->Movie(), UTF8ToUTF16(TempDir() + "temp.swf"));
    EXPECT_TRUE(P->Player->Engine().Playing());
    EXPECT_EQ(P->ActiveControl(), P->Player); // the resize handler focuses the movie
  }
}

TEST_F(PlayingWindow, FullscreenCommandsSwitchBetweenMaximisedAndCentred) {
  auto* P = Start(0, 973, 0, 710);
  auto* Other = Create<TSimplePlayerForm>(Module({}));
  Other->Show();
  // Other is in front before the command, so P being in front afterwards shows the command raised
  // it.
  ASSERT_EQ(Application().ZOrder().front(), Other);

  Command(P, u"fullscreen", u"true");
  EXPECT_EQ(P->WindowState(), TWindowState::wsMaximized);
  EXPECT_EQ(P->Bounds(), (TBounds{0, 0, 1920, 1080}));
  EXPECT_EQ(Application().ZOrder().front(), P);
  EXPECT_EQ(P->Player->Width(), 1920);

  // Anything but "true" and "false" only realigns the control.
  for (const char16_t* A : {u"TRUE", u"", u"1"}) {
    Command(P, u"fullscreen", A);
    EXPECT_EQ(P->WindowState(), TWindowState::wsMaximized);
    EXPECT_EQ(P->Bounds(), (TBounds{0, 0, 1920, 1080}));
  }
  // The command name is matched case-sensitively, so this changes nothing.
  Command(P, u"FullScreen", u"false");
  EXPECT_EQ(P->WindowState(), TWindowState::wsMaximized);

  Command(P, u"fullscreen", u"false");
  EXPECT_EQ(P->WindowState(), TWindowState::wsNormal);
  // Centred: (1920 - 973) / 2 = 473 and (1080 - 710) / 2 = 185.
  EXPECT_EQ(P->Bounds(), (TBounds{473, 185, 973, 710}));
  EXPECT_EQ(P->Player->Width(), 973);
  EXPECT_EQ(P->Player->Height(), 710);
}

TEST_F(PlayingWindow, AWindowLargerThanTheScreenIsCentredAtNegativePositions) {
  auto* P = Start(0, 2001, 0, 1201);
  Command(P, u"fullscreen", u"false");
  // (1920 - 2001) / 2 is -40.5 and (1080 - 1201) / 2 is -60.5, and both are truncated toward zero.
  EXPECT_EQ(P->Bounds(), (TBounds{-40, -60, 2001, 1201}));
}

TEST_F(PlayingWindow, OnlyLowerCaseQuitEndsTheProgram) {
  auto* P = Start(0, 973, 0, 710);
  Command(P, u"Quit", u"");
  // Neither name matches quit exactly, so neither ends the program.
  Command(P, u"exec", u"rm");
  EXPECT_FALSE(Application().Terminated());
  Command(P, u"quit", u"whatever");
  EXPECT_TRUE(Application().Terminated());
  // The loop then ends at once and takes the windows with it.
  Application().Run();
  // Run has already destroyed the windows, so Forms is cleared to keep TearDown from destroying
  // them again.
  Forms.clear();
  EXPECT_TRUE(Application().ZOrder().empty());
}

TEST_F(PlayingWindow, FreeResourcesStopsAndDestroysTheControl) {
  auto* P = Start(0, 973, 0, 710);
  P->FreeResources();
  EXPECT_EQ(P->Player, nullptr);
  EXPECT_TRUE(P->Controls().empty());
  P->SetClientWidth(500); // the resize handler copes without a control
  // A second call, with no control left, must also cope.
  P->FreeResources();
}

} // namespace
} // namespace quire::test
