// quire pack: what it writes, and what it refuses.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include "platform/Files.h"
#include "platform/Resources.h"
#include "player/player_support.h"
#include "player/tools/MovieBuilder.h"

namespace quire::test {
namespace {

// Runs the command-line tool through the shell with all its output discarded, and returns its exit
// status, or -1 when it did not exit normally.
int Quire(const std::string& Args) {
  const std::string Cmd = std::string(QUIRE_CLI_PATH) + " " + Args + " >/dev/null 2>&1";
  const int Rc = std::system(Cmd.c_str());
  return WIFEXITED(Rc) ? WEXITSTATUS(Rc) : -1;
}

// Reads a whole RCDATA resource by name into a buffer sized from the stream.
std::vector<uint8_t> Read(TResourceModule& M, const char* Name) {
  TResourceStream S(M, Name, RT_RCDATA);
  std::vector<uint8_t> B(static_cast<size_t>(S.Size()));
  S.ReadBuffer(B.data(), S.Size());
  return B;
}

class Pack : public ::testing::Test {
protected:
  void SetUp() override {
    // Sizes are in twips. The movie is written compressed and the splash uncompressed, so pack
    // sees both forms.
    TMovieBuilder M(8, 2000, 1000, 12);
    M.ShowFrame();
    Movie = M.Bytes(true);
    WriteFileBytes(D.File("mag.swf"), Movie.data(), Movie.size());
    TMovieBuilder S(6, 400, 300, 12);
    S.ShowFrame();
    Splash = S.Bytes(false);
    WriteFileBytes(D.File("splash.swf"), Splash.data(), Splash.size());
  }
  // Every packing command starts from the built player program unless a case names another player.
  std::string Common() const { return "pack --player " + std::string(QUIRE_PLAYER_PATH) + " "; }
  TScratchDir D;
  std::vector<uint8_t> Movie, Splash;
};

TEST_F(Pack, WritesAnExecutableMagazine) {
  ASSERT_EQ(Quire(Common() + "--movie " + D.File("mag.swf") + " --size 1000x600 --origin 100,50 --splash " + D.File("splash.swf") +
                  " -o " + D.File("magazine")),
            0);
  struct stat St {};
  ASSERT_EQ(stat(D.File("magazine").c_str(), &St), 0);
  // Owner may read, write and run the file; everyone else may read and run it.
  EXPECT_EQ(St.st_mode & 0777, 0755u);
  TResourceModule M(D.File("magazine"));
  ASSERT_TRUE(M.HasDirectory());
  // The output starts with the entire player program, and its resources follow right after those
  // bytes.
  EXPECT_EQ(M.StubSize(), static_cast<int64_t>(ReadFileBytes(QUIRE_PLAYER_PATH).size()));
  EXPECT_EQ(Read(M, "SWF"), Movie);
  // Size 1000x600 at origin 100,50 gives left 100, right 100 + 1000 = 1100, top 50, bottom 50 +
  // 600 = 650.
  EXPECT_EQ(Read(M, "INFO"), InfoRecord(100, 1100, 50, 650));
  EXPECT_EQ(Read(M, "SPLASH"), Splash);

  // A magazine given as the player is stripped to its program first.
  ASSERT_EQ(Quire("pack --player " + D.File("magazine") + " --movie " + D.File("splash.swf") + " --size 973x710 -o " + D.File("second")), 0);
  TResourceModule M2(D.File("second"));
  // Equal stub sizes show that the first magazine's appended resources were removed, not packed a
  // second time.
  EXPECT_EQ(M2.StubSize(), M.StubSize());
  EXPECT_EQ(Read(M2, "SWF"), Splash);
  EXPECT_EQ(Read(M2, "INFO"), InfoRecord(0, 973, 0, 710));
  // No --splash is given here, so nothing of the old splash carries over.
  EXPECT_EQ(M2.FindResource("SPLASH", RT_RCDATA), nullptr);
}

TEST_F(Pack, RefusesBadInputAndBadUsage) {
  WriteFileBytes(D.File("text.swf"), reinterpret_cast<const uint8_t*>("hello, world"), 12);
  auto Broken = Movie;
  // The eight-byte SWF header stays intact, so only the compressed body is damaged and the failure
  // has to come from decompressing it.
  for (size_t I = 8; I < Broken.size(); ++I) Broken[I] ^= 0x33;
  WriteFileBytes(D.File("broken.swf"), Broken.data(), Broken.size());
  const std::string Mag = " --movie " + D.File("mag.swf");
  const std::string Out = " -o " + D.File("out");
  struct Case {
    const char* What;
    std::string Args;
    int Status;
  };
  // Status 1 means a bad input file and 2 means bad usage; for example, origin 65000 plus height
  // 600 is 65600, which is past 65535.
  const std::vector<Case> Cases = {
      {"a movie that is not SWF", Common() + "--movie " + D.File("text.swf") + " --size 9x9" + Out, 1},
      {"a splash that is not SWF", Common() + Mag + " --size 9x9 --splash " + D.File("text.swf") + Out, 1},
      {"damaged compressed data", Common() + "--movie " + D.File("broken.swf") + " --size 9x9" + Out, 1},
      {"a missing movie", Common() + "--movie " + D.File("none.swf") + " --size 9x9" + Out, 1},
      {"a player that is not a program", "pack --player " + D.File("mag.swf") + Mag + " --size 9x9" + Out, 1},
      {"a missing player", "pack --player " + D.File("none") + Mag + " --size 9x9" + Out, 1},
      {"a size past 16 bits", Common() + Mag + " --size 65536x1" + Out, 2},
      {"an edge past 16 bits", Common() + Mag + " --size 1x600 --origin 0,65000" + Out, 2},
      {"a size of nothing", Common() + Mag + " --size 0x5" + Out, 2},
      {"a size that is not WxH", Common() + Mag + " --size 973*710" + Out, 2},
      {"a negative origin", Common() + Mag + " --size 9x9 --origin -1,0" + Out, 2},
      {"no size", Common() + Mag + Out, 2},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(Quire(C.Args), C.Status) << C.What;
    // A refused run must not leave an output file behind.
    EXPECT_FALSE(FileExists(D.File("out"))) << C.What;
  }
}

TEST_F(Pack, RefusesToOverwriteItsOwnInput) {
  ASSERT_EQ(Quire(Common() + "--movie " + D.File("mag.swf") + " --size 9x9 -o " + D.File("magazine")), 0);
  const auto Before = ReadFileBytes(D.File("magazine"));
  for (const std::string& Args :
       {Common() + "--movie " + D.File("mag.swf") + " --size 9x9 -o " + D.File("mag.swf"),
        Common() + "--movie " + D.File("mag.swf") + " --size 9x9 --splash " + D.File("splash.swf") + " -o " + D.File("splash.swf"),
        "pack --player " + D.File("magazine") + " --movie " + D.File("mag.swf") + " --size 9x9 -o " + D.File("magazine")}) {
    // Each command names one of its own inputs as the output: the movie, the splash, or the
    // player.
    EXPECT_EQ(Quire(Args), 2) << Args;
  }
  EXPECT_EQ(ReadFileBytes(D.File("mag.swf")), Movie);
  EXPECT_EQ(ReadFileBytes(D.File("splash.swf")), Splash);
  // All three inputs are unchanged byte for byte afterwards.
  EXPECT_EQ(ReadFileBytes(D.File("magazine")), Before);
}

} // namespace
} // namespace quire::test
