// Packed magazine executables run headless (SDL's offscreen driver, a 1920 × 1080 screen),
// observed through the window-event trace, their standard error and their exit status.
// Each run lasts at least the 2 s minimum splash time, so each case is a test of its own and
// ctest runs them side by side.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/Files.h"
#include "platform/Resources.h"
#include "engine/Player.h"
#include "player/FlashThread.h"
#include "render/Renderer.h"
#include "player/player_support.h"
#include "player/tools/MovieBuilder.h"

extern char** environ;

namespace quire::test {
namespace {

struct TTraceLine {
  long long Ms = 0;
  std::string Text;
};

struct TRun {
  int Status = -1;
  std::string Err;
  std::vector<TTraceLine> Trace;

  // Index of the first trace line starting with Prefix at or after From, or -1.
  int Find(const std::string& Prefix, int From = 0) const {
    for (size_t I = static_cast<size_t>(std::max(From, 0)); I < Trace.size(); ++I)
      if (Trace[I].Text.rfind(Prefix, 0) == 0) return static_cast<int>(I);
    return -1;
  }
  int Count(const std::string& Prefix) const {
    int N = 0;
    for (const auto& L : Trace) N += L.Text.rfind(Prefix, 0) == 0 ? 1 : 0;
    return N;
  }
  std::string Dump() const {
    std::string S = "stderr:\n" + Err + "trace:\n";
    for (const auto& L : Trace) S += std::to_string(L.Ms) + " " + L.Text + "\n";
    return S;
  }
};

// Runs Exe headless with its temporary directory, trace and standard error in Dir, and the
// settings Extra ("NAME=value").
TRun RunHeadless(const std::string& Exe, const TScratchDir& Dir, const std::vector<std::string>& Extra = {}) {
  std::vector<std::string> Env;
  for (char** E = environ; *E; ++E) {
    std::string V = *E;
    std::string Name = V.substr(0, V.find('='));
    if (Name == "DISPLAY" || Name == "WAYLAND_DISPLAY" || Name == "XDG_RUNTIME_DIR" || Name == "TMPDIR" || Name.rfind("QUIRE_", 0) == 0)
      continue;
    Env.push_back(V);
  }
  Env.push_back("TMPDIR=" + Dir.Path);
  Env.push_back("QUIRE_TRACE=" + Dir.File("trace"));
  Env.push_back("QUIRE_HEADLESS_SCREEN=1920x1080");
  Env.insert(Env.end(), Extra.begin(), Extra.end());
  std::vector<char*> EnvP;
  for (auto& V : Env) EnvP.push_back(V.data());
  EnvP.push_back(nullptr);
  std::string Arg0 = Exe;
  char* Argv[] = {Arg0.data(), nullptr};

  posix_spawn_file_actions_t Fa;
  posix_spawn_file_actions_init(&Fa);
  posix_spawn_file_actions_addopen(&Fa, 1, "/dev/null", O_WRONLY, 0);
  const std::string ErrFile = Dir.File("stderr");
  posix_spawn_file_actions_addopen(&Fa, 2, ErrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t Pid = 0;
  TRun R;
  int Rc = posix_spawn(&Pid, Exe.c_str(), &Fa, nullptr, Argv, EnvP.data());
  posix_spawn_file_actions_destroy(&Fa);
  if (Rc != 0) {
    R.Err = std::string("spawn failed: ") + std::strerror(Rc);
    return R;
  }
  int WStatus = 0;
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (waitpid(Pid, &WStatus, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > Deadline) {
      kill(Pid, SIGKILL);
      waitpid(Pid, &WStatus, 0);
      R.Err = "timed out\n";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  R.Status = WIFEXITED(WStatus) ? WEXITSTATUS(WStatus) : 128 + WTERMSIG(WStatus);
  std::ifstream E(ErrFile);
  R.Err += std::string(std::istreambuf_iterator<char>(E), {});
  std::ifstream T(Dir.File("trace"));
  for (std::string Line; std::getline(T, Line);) {
    std::istringstream In(Line);
    TTraceLine L;
    In >> L.Ms;
    std::getline(In >> std::ws, L.Text);
    R.Trace.push_back(L);
  }
  return R;
}

std::string PlayerProgram() { return QUIRE_PLAYER_PATH; }

// Writes the player program with Res appended as Dir/magazine.
std::string Pack(const TScratchDir& Dir, const std::vector<TResourceData>& Res) {
  const std::string Out = Dir.File("magazine");
  TResourceModule Player(PlayerProgram());
  TFileStream Stub(PlayerProgram(), TFileMode::fmOpenRead);
  {
    TFileStream F(Out, TFileMode::fmCreate);
    WriteResourceImage(F, Stub, Player.StubSize(), Res);
  }
  chmod(Out.c_str(), 0755);
  return Out;
}

std::vector<uint8_t> SplashMovie() {
  TMovieBuilder M(6, 400 * 20, 300 * 20, 12);
  for (int I = 0; I < 3; ++I) M.ShowFrame();
  return M.Bytes(true);
}

// Plays one frame, then quits.
std::vector<uint8_t> QuittingMagazine() {
  TMovieBuilder M(8, 973 * 20, 710 * 20, 50);
  M.ShowFrame();
  M.Actions(TActionBytes().FSCommand("quit", "")).ShowFrame();
  return M.Bytes(true);
}

void ExpectShownAfterMinimum(const TRun& R) {
  const int Loading = R.Find("loading");
  const int Shown = R.Find("show SimplePlayerForm");
  ASSERT_GE(Loading, 0) << R.Dump();
  ASSERT_GT(Shown, Loading) << R.Dump();
  // Stamps and trace have millisecond resolution: allow the rounding of both.
  EXPECT_GE(R.Trace[static_cast<size_t>(Shown)].Ms - R.Trace[static_cast<size_t>(Loading)].Ms, 1995) << R.Dump();
}

TEST(PlayerRun, SplashThenPlayerAfterTwoSecondsPackedByTheCommandLine) {
  TScratchDir D;
  const auto Mag = QuittingMagazine(), Spl = SplashMovie();
  WriteFileBytes(D.File("mag.swf"), Mag.data(), Mag.size());
  WriteFileBytes(D.File("splash.swf"), Spl.data(), Spl.size());
  const std::string Cmd = std::string(QUIRE_CLI_PATH) + " pack --movie " + D.File("mag.swf") + " --size 973x710 --splash " +
                          D.File("splash.swf") + " --player " + PlayerProgram() + " -o " + D.File("magazine") + " >/dev/null";
  ASSERT_EQ(std::system(Cmd.c_str()), 0);
  const TRun R = RunHeadless(D.File("magazine"), D);
  EXPECT_EQ(R.Status, 0) << R.Dump();

  // The splash is centred at its movie's size and on screen before the player window exists.
  const int Splash = R.Find("show SplashScreenForm");
  ASSERT_GE(Splash, 0) << R.Dump();
  EXPECT_EQ(R.Trace[static_cast<size_t>(Splash)].Text, "show SplashScreenForm 760,390 400x300 normal");
  EXPECT_GT(R.Find("create SimplePlayerForm"), Splash);
  ExpectShownAfterMinimum(R);
  // The hand-over: the splash goes, then the player shows and takes the INFO size.
  const int Gone = R.Find("destroy SplashScreenForm");
  const int Shown = R.Find("show SimplePlayerForm");
  EXPECT_GT(Shown, Gone);
  EXPECT_GT(R.Find("bounds SimplePlayerForm 270,182 973x710", Shown), Shown) << R.Dump();
  EXPECT_GT(R.Find("control SimplePlayerForm.Player 0,0 973x710", Shown), Shown) << R.Dump();
  EXPECT_GT(R.Find("fscommand \"quit\" \"\""), Shown);
  EXPECT_EQ(R.Count("show SimplePlayerForm"), 1) << R.Dump();
  EXPECT_GE(R.Find("exit"), 0);
  EXPECT_EQ(R.Err, "");
  // Both movies were copied to the private temporary directory.
  const std::string Private = D.Path + "/quire-" + std::to_string(getuid()) + "/";
  EXPECT_EQ(ReadFileBytes(Private + "temp.swf"), Mag);
  EXPECT_EQ(ReadFileBytes(Private + "splash.swf"), Spl);
}

TEST(PlayerRun, WithoutSplashThePlayerStillWaitsTwoSeconds) {
  TScratchDir D;
  const TRun R = RunHeadless(Pack(D, {{"INFO", RT_RCDATA, 2052, InfoRecord(100, 1100, 50, 650)},
                                      {"SWF", RT_RCDATA, 2052, QuittingMagazine()}}),
                             D);
  EXPECT_EQ(R.Status, 0) << R.Dump();
  EXPECT_EQ(R.Find("create SplashScreenForm"), -1) << R.Dump();
  ExpectShownAfterMinimum(R);
  // INFO 100, 1100, 50, 650: the origins are only subtracted.
  EXPECT_GE(R.Find("bounds SimplePlayerForm 270,182 1000x600"), 0) << R.Dump();
}

void ExpectOneMessageAndNoPlayer(const TRun& R) {
  EXPECT_EQ(R.Status, 1) << R.Dump();
  size_t N = 0;
  for (size_t P = R.Err.find(LoaderFailureMessage); P != std::string::npos; P = R.Err.find(LoaderFailureMessage, P + 1)) ++N;
  EXPECT_EQ(N, 1u) << R.Dump();
  EXPECT_EQ(R.Count("messagebox"), 1) << R.Dump();
  EXPECT_EQ(R.Find("show SimplePlayerForm"), -1) << R.Dump();
  EXPECT_GT(R.Find("terminate"), R.Find("messagebox")) << R.Dump();
  EXPECT_GE(R.Find("exit"), 0) << R.Dump();
}

TEST(PlayerRun, WithoutInfoOneMessageThenTheEndAndTheSplashStaysTillThen) {
  TScratchDir D;
  const TRun R = RunHeadless(Pack(D, {{"SWF", RT_RCDATA, 0, QuittingMagazine()}, {"SPLASH", RT_RCDATA, 0, SplashMovie()}}), D);
  ExpectOneMessageAndNoPlayer(R);
  EXPECT_EQ(R.Find("hide SplashScreenForm"), -1) << R.Dump();
  EXPECT_GT(R.Find("destroy SplashScreenForm"), R.Find("terminate")) << R.Dump();
}

TEST(PlayerRun, WithoutSwfOneMessageThenTheEnd) {
  TScratchDir D;
  const TRun R = RunHeadless(Pack(D, {{"INFO", RT_RCDATA, 0, InfoRecord(0, 973, 0, 710)}}), D);
  ExpectOneMessageAndNoPlayer(R);
}

TEST(PlayerRun, MovieCommandsDriveTheWindow) {
  TScratchDir D;
  TMovieBuilder M(8, 973 * 20, 710 * 20, 20);
  M.ShowFrame();
  M.Actions(TActionBytes().FSCommand("fullscreen", "true")).ShowFrame();
  M.Actions(TActionBytes().FSCommand("fullscreen", "TRUE")).ShowFrame();
  M.Actions(TActionBytes().FSCommand("Quit", "")).ShowFrame();
  M.Actions(TActionBytes().ConstantPool({"FSCommand:fullscreen", "false"}).PushConstant(0).PushConstant(1).GetURL2()).ShowFrame();
  M.Actions(TActionBytes().FSCommand("quit", "now").Stop()).ShowFrame();
  const TRun R = RunHeadless(
      Pack(D, {{"INFO", RT_RCDATA, 0, InfoRecord(0, 973, 0, 710)}, {"SWF", RT_RCDATA, 0, M.Bytes(true)}}), D);
  EXPECT_EQ(R.Status, 0) << R.Dump();

  const int True = R.Find("fscommand \"fullscreen\" \"true\"");
  const int Upper = R.Find("fscommand \"fullscreen\" \"TRUE\"");
  const int Quit = R.Find("fscommand \"Quit\"");
  const int False = R.Find("fscommand \"fullscreen\" \"false\"");
  const int End = R.Find("fscommand \"quit\" \"now\"");
  ASSERT_TRUE(True >= 0 && Upper > True && Quit > Upper && False > Quit && End > False) << R.Dump();
  // "true": maximised over the screen, the height of the whole desktop, raised.
  EXPECT_EQ(R.Find("state SimplePlayerForm maximized", True), True + 1) << R.Dump();
  EXPECT_GT(R.Find("bounds SimplePlayerForm 0,0 1920x1080", True), True);
  EXPECT_LT(R.Find("zorder SimplePlayerForm notopmost", True), Upper);
  // "TRUE" and "Quit" change nothing about the window.
  for (int I = Upper + 1; I < False; ++I)
    EXPECT_TRUE(R.Trace[static_cast<size_t>(I)].Text.rfind("control ", 0) == 0 || R.Trace[static_cast<size_t>(I)].Text.rfind("fscommand", 0) == 0)
        << R.Trace[static_cast<size_t>(I)].Text;
  // "false": back to normal and centred.
  EXPECT_EQ(R.Find("state SimplePlayerForm normal", False), False + 1);
  const int Centred = R.Find("bounds SimplePlayerForm 473,185 973x710", False);
  EXPECT_GT(Centred, False) << R.Dump();
  EXPECT_LT(Centred, End);
  EXPECT_EQ(R.Find("terminate", End), End + 1) << R.Dump();
}

// The bundled samples packed into a magazine: each window's last picture, as the frame dump
// writes it, shows the movie drawn. The player window ends on the cover as the renderer draws it
// (the movie covers the whole window, so nothing of the window's own colour shows).
TEST(PlayerRun, PackedSamplesAreDrawnInTheirWindows) {
  TScratchDir D;
  const std::string Samples = QUIRE_SAMPLES_DIR;
  const std::string Cmd = std::string(QUIRE_CLI_PATH) + " pack --movie " + Samples + "/magazine.swf --size 973x710 --splash " +
                          Samples + "/splash.swf --player " + PlayerProgram() + " -o " + D.File("magazine") + " >/dev/null";
  ASSERT_EQ(std::system(Cmd.c_str()), 0);
  const std::string Dump = D.File("frames");
  ASSERT_TRUE(ForceDirectories(Dump));
  const TRun R = RunHeadless(D.File("magazine"), D, {"QUIRE_FRAME_DUMP=" + Dump});
  EXPECT_EQ(R.Status, 0) << R.Dump();
  const int True = R.Find("fscommand \"fullscreen\" \"true\"");
  const int False = R.Find("fscommand \"fullscreen\" \"false\"", True);
  const int Quit = R.Find("fscommand \"quit\" \"\"", False);
  ASSERT_TRUE(True >= 0 && False > True && Quit > False) << R.Dump();
  EXPECT_GE(R.Find("framedump SimplePlayerForm " + Dump + "/SimplePlayerForm.png", Quit), 0) << R.Dump();

  TImage Shown = ReadPNGFile(Dump + "/SimplePlayerForm.png");
  TMovie Movie;
  Movie.LoadFromFile(Samples + "/magazine.swf");
  TPlayer Player(Movie);
  Player.Advance();
  TRenderer Renderer(Movie);
  TImage Cover;
  Renderer.Render(Player, Cover);
  Unpremultiply(Cover);
  ASSERT_EQ(Shown.Width, 973);
  ASSERT_EQ(Shown.Height, 710);
  size_t Differ = 0;
  for (size_t P = 0; P < Cover.Pixels.size(); ++P) Differ += Cover.Pixels[P] != Shown.Pixels[P];
  EXPECT_EQ(Differ, 0u);

  // The splash: its logo's orange ring on a dark background, not the window's grey.
  const int Splash = R.Find("framedump SplashScreenForm " + Dump + "/SplashScreenForm.png");
  EXPECT_GE(Splash, 0) << R.Dump();
  EXPECT_LT(Splash, R.Find("show SimplePlayerForm"));
  TImage S = ReadPNGFile(Dump + "/SplashScreenForm.png");
  ASSERT_EQ(S.Width, 400);
  ASSERT_EQ(S.Height, 300);
  const uint8_t* Ring = S.Row(110) + 148 * 4;
  EXPECT_GT(Ring[0], 200);
  EXPECT_LT(Ring[2], 100);
  const uint8_t* Corner = S.Row(5) + 5 * 4;
  EXPECT_LT(Corner[0], 60);
  EXPECT_LT(Corner[2], 100);
}

} // namespace
} // namespace quire::test
