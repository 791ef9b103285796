// Writes the bundled sample magazine and splash movie:
//   make_samples OUTDIR  ->  OUTDIR/magazine.swf, OUTDIR/splash.swf
//
// The magazine (973 × 710 pixels, 12 frames per second, compressed, version 8) shows its cover,
// then after 2 s asks for full screen, after 4 s for the window again, tries "Quit" (ignored:
// commands are case-sensitive) and after 7 s sends "quit". The splash (400 × 300, version 6,
// compressed) loops its 12 frames.
#include <cstdio>
#include <exception>
#include <string>

#include "platform/Files.h"
#include "player/tools/MovieBuilder.h"

using namespace quire;

namespace {

constexpr int Fps = 12;

std::vector<uint8_t> Magazine() {
  TMovieBuilder M(8, 973 * 20, 710 * 20, Fps);
  M.Background(0x1F, 0x3A, 0x5F);
  auto Frames = [&](int N) {
    for (int I = 0; I < N; ++I) M.ShowFrame();
  };
  // 0: the cover.
  M.Label("cover");
  Frames(2 * Fps);
  // 2 s: full screen, sent as the authoring tool compiles fscommand() with literal arguments.
  M.Label("fullscreen");
  M.Actions(TActionBytes().FSCommand("fullscreen", "true"));
  Frames(2 * Fps);
  // 4 s: back to the window, through the constant pool and the stack.
  M.Label("windowed");
  M.Actions(TActionBytes().ConstantPool({"FSCommand:fullscreen", "false"}).PushConstant(0).PushConstant(1).GetURL2());
  Frames(Fps);
  // 5 s: a jump by label to the closing pages.
  M.Actions(TActionBytes().GoToLabel("closing").Play());
  M.ShowFrame();
  M.Label("skipped");
  M.Actions(TActionBytes().FSCommand("quit", ""));
  M.ShowFrame();
  M.Label("closing");
  M.Actions(TActionBytes().FSCommand("Quit", ""));
  Frames(2 * Fps);
  // 7 s: the end.
  M.Label("end");
  M.Actions(TActionBytes().PushString("FSCommand:quit").PushString("").GetURL2().Stop());
  M.ShowFrame();
  return M.Bytes(true);
}

std::vector<uint8_t> Splash() {
  TMovieBuilder M(6, 400 * 20, 300 * 20, Fps);
  M.Background(0xF5, 0xE6, 0xC8);
  for (int I = 0; I < Fps; ++I) M.ShowFrame();
  return M.Bytes(true);
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_samples OUTDIR\n");
    return 2;
  }
  try {
    std::string Dir = IncludeTrailingPathDelimiter(argv[1]);
    ForceDirectories(Dir);
    auto Mag = Magazine();
    auto Spl = Splash();
    WriteFileBytes(Dir + "magazine.swf", Mag.data(), Mag.size());
    WriteFileBytes(Dir + "splash.swf", Spl.data(), Spl.size());
  } catch (const std::exception& E) {
    std::fprintf(stderr, "make_samples: %s\n", E.what());
    return 1;
  }
  return 0;
}
