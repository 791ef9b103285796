// Whole-movie throughput over the corpus, in bytes of uncompressed body per second:
// the floor (read the files and inflate them with zlib), reading every tag into its object
// (actions parsed), writing it back, SWF -> XML text and XML text -> SWF. The ratio of each to the
// floor is printed as the counter "x_floor" (time per pass / floor time per pass).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

#include "platform/Files.h"
#include "swf/reader/StreamReader.h"

using namespace quire;

namespace {

struct TCorpus {
  std::vector<std::string> Paths;
  std::vector<std::string> XML; // each movie's XML text
  int64_t BodyBytes = 0;
  TCorpus() {
    std::string Dir = QUIRE_CORPUS_DIR;
    if (!DirectoryExists(Dir)) return;
    for (auto& E : std::filesystem::recursive_directory_iterator(Dir)) {
      if (!E.is_regular_file() || E.path().extension() != ".swf") continue;
      try {
        TSWFStreamReader R(E.path().string());
        if (!R.HeaderValid) continue;
        R.ScanBody();
        BodyBytes += R.GetBody().Size();
        Paths.push_back(E.path().string());
      } catch (...) {
      }
    }
    for (auto& P : Paths) XML.push_back(ToXML(P));
  }
  static std::string ToXML(const std::string& Path) {
    TSWFStreamReader R(Path);
    TScanOptions O;
    O.CreateObjects = O.ParseActions = true;
    R.ScanBody(O);
    R.XMLSettings.ExternalKinds.clear();
    TXMLDocument D;
    TXMLNode Root = D.DocumentNode();
    R.SaveToXML(Root);
    return D.SaveToString(false);
  }
};
const TCorpus& Corpus() {
  static TCorpus C;
  return C;
}

double FloorSeconds = 0;

void Finish(benchmark::State& S, double Seconds) {
  S.SetBytesProcessed(S.iterations() * Corpus().BodyBytes);
  if (FloorSeconds > 0 && S.iterations() > 0) S.counters["x_floor"] = Seconds / static_cast<double>(S.iterations()) / FloorSeconds;
}

template <class F> double Timed(benchmark::State& S, F Fn) {
  double Total = 0;
  for (auto _ : S) {
    auto T0 = std::chrono::steady_clock::now();
    Fn();
    Total += std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count();
  }
  return Total;
}

void BM_0_Floor_ReadInflate(benchmark::State& S) {
  std::vector<uint8_t> Buf(1 << 16);
  double T = Timed(S, [&] {
    for (auto& P : Corpus().Paths) {
      std::vector<uint8_t> F = ReadFileBytes(P);
      TMemoryStream Src;
      Src.SetPointer(F.data() + 8, static_cast<int64_t>(F.size() - 8));
      if (F[0] == 'C') {
        TZDecompressionStream Z(Src);
        while (Z.Read(Buf.data(), static_cast<int64_t>(Buf.size())) > 0) {
        }
      }
      benchmark::DoNotOptimize(F.data());
    }
  });
  FloorSeconds = T / static_cast<double>(S.iterations());
  Finish(S, T);
}

void ReadAll(bool Write) {
  for (auto& P : Corpus().Paths) {
    TSWFStreamReader R(P);
    TScanOptions O;
    O.CreateObjects = O.ParseActions = true;
    R.ScanBody(O);
    if (Write) R.RebuildBody();
    benchmark::DoNotOptimize(R.GetBody().Size());
  }
}

void BM_1_ReadTags(benchmark::State& S) { Finish(S, Timed(S, [] { ReadAll(false); })); }
void BM_2_ReadAndWriteTags(benchmark::State& S) { Finish(S, Timed(S, [] { ReadAll(true); })); }

void BM_3_SwfToXmlText(benchmark::State& S) {
  Finish(S, Timed(S, [] {
    for (auto& P : Corpus().Paths) benchmark::DoNotOptimize(TCorpus::ToXML(P).size());
  }));
}

void BM_4_XmlTextToSwf(benchmark::State& S) {
  Finish(S, Timed(S, [] {
    for (auto& X : Corpus().XML) {
      TXMLDocument D;
      D.LoadFromString(X);
      TSWFStreamReader R;
      R.OnError = [](const std::string&) {};
      R.LoadFromXML(D.DocumentNode(), true);
      R.RebuildBody();
      TMemoryStream Out;
      R.SaveToStream(Out);
      benchmark::DoNotOptimize(Out.Size());
    }
  }));
}

BENCHMARK(BM_0_Floor_ReadInflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_1_ReadTags)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_2_ReadAndWriteTags)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_3_SwfToXmlText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_4_XmlTextToSwf)->Unit(benchmark::kMillisecond);

} // namespace
