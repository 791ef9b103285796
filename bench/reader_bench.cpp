// Movie loading over the whole corpus, in bytes of uncompressed body, next to the floor: reading
// the files and inflating them with zlib.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>

#include "platform/Files.h"
#include "swf/reader/StreamReader.h"

using namespace quire;

namespace {

// Loads every .swf under the corpus directory into memory once. It keeps only files with an FWS or
// CWS signature that load and scan without throwing. BodyBytes sums their uncompressed body sizes
// and is the per-iteration byte count every benchmark here reports.
struct TCorpus {
  std::vector<std::vector<uint8_t>> Files; // FWS/CWS movies only
  int64_t BodyBytes = 0;
  TCorpus() {
    std::string Dir = QUIRE_CORPUS_DIR;
    if (!DirectoryExists(Dir)) return;
    for (auto& E : std::filesystem::recursive_directory_iterator(Dir)) {
      if (!E.is_regular_file() || E.path().extension() != ".swf") continue;
      std::vector<uint8_t> B = ReadFileBytes(E.path().string());
      // A file needs at least the 8-byte header, and its first three bytes must be F/C, W, S.
      if (B.size() < 8 || B[1] != 'W' || B[2] != 'S' || (B[0] != 'F' && B[0] != 'C')) continue;
      // Any file that throws while loading or scanning is left out of both Files and BodyBytes.
      try {
        TSWFStreamReader R;
        TMemoryStream M;
        M.SetPointer(B.data(), static_cast<int64_t>(B.size()));
        R.LoadFromStream(M);
        R.ScanBody();
        BodyBytes += R.GetBody().Size();
        Files.push_back(std::move(B));
      } catch (...) {
      }
    }
  }
};
const TCorpus& Corpus() {
  static TCorpus C;
  return C;
}

// The floor: inflate every compressed movie (plain ones are a copy).
void BM_Floor_Inflate(benchmark::State& S) {
  const TCorpus& C = Corpus();
  std::vector<uint8_t> Buf(1 << 16);
  for (auto _ : S) {
    for (auto& F : C.Files) {
      TMemoryStream Src;
      // The body starts after the 8-byte header; only compressed bodies are inflated.
      Src.SetPointer(F.data() + 8, static_cast<int64_t>(F.size() - 8));
      if (F[0] == 'C') {
        TZDecompressionStream Z(Src);
        while (Z.Read(Buf.data(), static_cast<int64_t>(Buf.size())) > 0) {
        }
      } else {
        TMemoryStream Copy;
        // Plain movies are copied, so this pass still touches as many body bytes as BodyBytes
        // counts.
        Copy.CopyFrom(Src, Src.Size());
        benchmark::DoNotOptimize(Copy.Memory());
      }
    }
  }
  S.SetBytesProcessed(S.iterations() * C.BodyBytes);
}
BENCHMARK(BM_Floor_Inflate)->Unit(benchmark::kMillisecond);

// Stage sets how far each movie goes: 0 only loads, 1 also scans the body, and 2 also rebuilds it.
// The three registrations below give these their names.
template <int Stage> void BM_Reader(benchmark::State& S) {
  const TCorpus& C = Corpus();
  for (auto _ : S) {
    for (auto& F : C.Files) {
      TSWFStreamReader R;
      TMemoryStream M;
      M.SetPointer(F.data(), static_cast<int64_t>(F.size()));
      R.LoadFromStream(M);
      if (Stage >= 1) R.ScanBody();
      if (Stage >= 2) R.RebuildBody();
      benchmark::DoNotOptimize(R.GetBody().Size());
    }
  }
  S.SetBytesProcessed(S.iterations() * C.BodyBytes);
}
BENCHMARK(BM_Reader<0>)->Name("BM_Load")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reader<1>)->Name("BM_LoadScan")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reader<2>)->Name("BM_LoadScanRebuild")->Unit(benchmark::kMillisecond);

} // namespace
