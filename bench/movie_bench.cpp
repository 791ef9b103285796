// Whole-movie throughput over the corpus, in bytes of uncompressed body per second:
// the floor (read the files and inflate them with zlib), reading every tag into its object
// (actions parsed), writing it back, SWF -> XML text and XML text -> SWF.
//
// The counter "x_floor" is each pass's time over the floor's, both in CPU time of this thread
// (the machine is shared: wall time would count other processes), each taken as the fastest of
// its iterations (interference only ever adds time). "cpu_ms" is that fastest pass.
// At the end, the two targets: read and write every tag within 1.5 x the floor, and the whole
// round trip SWF -> XML text -> SWF (the movie file written as a user gets it, deflated when
// compressed) within 10 x.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <utility>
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
    std::sort(Paths.begin(), Paths.end());
    for (auto& P : Paths) XML.push_back(ToXML(P));
  }
  static std::string ToXML(const std::string& Path) {
    TSWFStreamReader R(Path);
    TScanOptions O;
    O.CreateObjects = O.ParseActions = true;
    R.ScanBody(O);
    R.XMLSettings.ExternalKinds.clear();
    return R.SaveToXMLText(false);
  }
};
// Built before any timing starts (see main below).
const TCorpus& Corpus() {
  static TCorpus C;
  return C;
}

double ThreadCpuSeconds() {
  timespec T;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
  return static_cast<double>(T.tv_sec) + static_cast<double>(T.tv_nsec) * 1e-9;
}

double FloorSeconds = 0; // fastest floor pass, CPU time
double ReadWriteSeconds = 0, RoundTripSeconds = 0, ToXmlSeconds = 0, FromXmlSeconds = 0;

// Runs Fn once per iteration; returns the fastest pass in CPU seconds.
template <class F> double Timed(benchmark::State& S, F Fn) {
  double Best = 0;
  bool First = true;
  for (auto _ : S) {
    double T0 = ThreadCpuSeconds();
    Fn();
    double T = ThreadCpuSeconds() - T0;
    if (First || T < Best) Best = T;
    First = false;
  }
  return Best;
}

void Finish(benchmark::State& S, double Best) {
  S.SetBytesProcessed(S.iterations() * Corpus().BodyBytes);
  S.counters["cpu_ms"] = Best * 1e3;
  if (FloorSeconds > 0) S.counters["x_floor"] = Best / FloorSeconds;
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
  FloorSeconds = T;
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
void BM_2_ReadAndWriteTags(benchmark::State& S) {
  ReadWriteSeconds = Timed(S, [] { ReadAll(true); });
  Finish(S, ReadWriteSeconds);
}

// The movie file from its XML text, as written to disk. The document takes over the text (a
// caller that keeps its text hands over a copy).
int64_t FromXML(std::string X) {
  TXMLDocument D;
  D.LoadFromString(std::move(X));
  TSWFStreamReader R;
  R.OnError = [](const std::string&) {};
  R.LoadFromXML(D.DocumentNode(), true);
  R.RebuildBody();
  TMemoryStream Out;
  R.SaveToStream(Out);
  return Out.Size();
}

void BM_3_SwfToXmlText(benchmark::State& S) {
  ToXmlSeconds = Timed(S, [] {
    for (auto& P : Corpus().Paths) benchmark::DoNotOptimize(TCorpus::ToXML(P).size());
  });
  Finish(S, ToXmlSeconds);
}

void BM_4_XmlTextToSwf(benchmark::State& S) {
  FromXmlSeconds = Timed(S, [] {
    for (auto& X : Corpus().XML) benchmark::DoNotOptimize(FromXML(X));
  });
  Finish(S, FromXmlSeconds);
}

void BM_5_SwfToXmlToSwf(benchmark::State& S) {
  RoundTripSeconds = Timed(S, [] {
    for (auto& P : Corpus().Paths) benchmark::DoNotOptimize(FromXML(TCorpus::ToXML(P)));
  });
  Finish(S, RoundTripSeconds);
}

// The targets, each next to the floor of the same run.
void PrintTargets() {
  if (FloorSeconds <= 0) return;
  const double MB = static_cast<double>(Corpus().BodyBytes) / 1e6;
  std::printf("\nfloor (read + inflate)     %7.1f MB/s\n", MB / FloorSeconds);
  if (ReadWriteSeconds > 0)
    std::printf("read + write               %7.1f MB/s  %5.2f x floor  (target <= 1.5)\n", MB / ReadWriteSeconds,
                ReadWriteSeconds / FloorSeconds);
  if (ToXmlSeconds > 0 && FromXmlSeconds > 0)
    std::printf("SWF -> XML + XML -> SWF    %7.1f MB/s  %5.2f x floor  (%.2f + %.2f)\n", MB / (ToXmlSeconds + FromXmlSeconds),
                (ToXmlSeconds + FromXmlSeconds) / FloorSeconds, ToXmlSeconds / FloorSeconds, FromXmlSeconds / FloorSeconds);
  if (RoundTripSeconds > 0)
    std::printf("SWF -> XML -> SWF          %7.1f MB/s  %5.2f x floor  (target <= 10)\n", MB / RoundTripSeconds,
                RoundTripSeconds / FloorSeconds);
}

// Each pass repeats for at least 2 s of CPU time; the fastest pass counts.
BENCHMARK(BM_0_Floor_ReadInflate)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_1_ReadTags)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_2_ReadAndWriteTags)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_3_SwfToXmlText)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_4_XmlTextToSwf)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_5_SwfToXmlToSwf)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Corpus(); // read and convert the corpus once, outside every timed pass
  benchmark::RunSpecifiedBenchmarks();
  PrintTargets();
  benchmark::Shutdown();
  return 0;
}
