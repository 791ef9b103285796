// Rendering speed on the visual corpus (movies without ActionScript 3), single-threaded, each
// movie at its own stage size: every pass advances each movie one frame and draws it, anti-aliased
// and aliased. Counters: frames per second ("fps") and megapixels per second ("Mpx_per_s").
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "engine/Player.h"
#include "platform/Files.h"
#include "render/Renderer.h"

using namespace quire;

namespace {

// One playable movie. The player and renderer are each built from the movie, and the image is
// reused for every frame rendered.
struct TLoaded {
  std::unique_ptr<TMovie> Movie;
  std::unique_ptr<TPlayer> Player;
  std::unique_ptr<TRenderer> Renderer;
  TImage Image;
};

// Loads the .swf files under movies/visual in sorted path order. Movies that throw on load, use
// ActionScript 3, or have a zero or negative stage width or height are skipped.
struct TVisualCorpus {
  std::vector<std::unique_ptr<TLoaded>> Movies;
  TVisualCorpus() {
    std::string Dir = std::string(QUIRE_CORPUS_DIR) + "/movies/visual";
    if (!DirectoryExists(Dir)) return;
    std::vector<std::string> Paths;
    for (auto& E : std::filesystem::recursive_directory_iterator(Dir))
      if (E.is_regular_file() && E.path().extension() == ".swf") Paths.push_back(E.path().string());
    std::sort(Paths.begin(), Paths.end());
    for (auto& P : Paths) {
      auto L = std::make_unique<TLoaded>();
      L->Movie = std::make_unique<TMovie>();
      try {
        L->Movie->LoadFromFile(P);
      } catch (...) {
        continue;
      }
      // Filtered before the player and renderer are built, so every entry in Movies has all three
      // objects.
      if (L->Movie->HasAS3 || L->Movie->StageWidth() <= 0 || L->Movie->StageHeight() <= 0) continue;
      L->Player = std::make_unique<TPlayer>(*L->Movie);
      L->Renderer = std::make_unique<TRenderer>(*L->Movie);
      Movies.push_back(std::move(L));
    }
  }
};

TVisualCorpus& Corpus() {
  static TVisualCorpus C;
  return C;
}

void RenderCorpus(benchmark::State& State, bool AntiAlias) {
  TVisualCorpus& C = Corpus();
  // With no usable movies, the benchmark reports an error instead of timing an empty loop.
  if (C.Movies.empty()) {
    State.SkipWithError("visual corpus absent");
    return;
  }
  int64_t Frames = 0, Pixels = 0;
  TRenderOptions O;
  O.AntiAlias = AntiAlias;
  for (auto _ : State) {
    for (auto& L : C.Movies) {
      // The player keeps its state between passes. Each pass shows the next frame, and later
      // passes may see different content.
      L->Player->Advance();
      L->Renderer->Render(*L->Player, L->Image, O);
      benchmark::DoNotOptimize(L->Image.Pixels.data());
      ++Frames;
      // Read after Render, which fills the image; its size gives the pixel count for this frame.
      Pixels += static_cast<int64_t>(L->Image.Width) * L->Image.Height;
    }
  }
  // kIsRate divides by elapsed time, which is wall time because of UseRealTime below.
  State.counters["fps"] = benchmark::Counter(static_cast<double>(Frames), benchmark::Counter::kIsRate);
  State.counters["Mpx_per_s"] = benchmark::Counter(Pixels / 1e6, benchmark::Counter::kIsRate);
  State.counters["movies"] = static_cast<double>(C.Movies.size());
}

void BM_RenderVisualCorpusAntiAliased(benchmark::State& State) { RenderCorpus(State, true); }
void BM_RenderVisualCorpusAliased(benchmark::State& State) { RenderCorpus(State, false); }

} // namespace

// Timed in real time, so the rate counters divide by wall time.
BENCHMARK(BM_RenderVisualCorpusAntiAliased)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderVisualCorpusAliased)->Unit(benchmark::kMillisecond)->UseRealTime();
