// One pass of a movie operation over the given files (or directories searched for *.swf), for
// profilers (callgrind, perf) and for bench/compare-peers. Prints the CPU time of the pass.
//   movie_pass [-n REPEAT] [--raw-actions] floor|read|readwrite|phases|save|toxml|xmlrt|xmlphases FILES|DIRS|@LIST...
// floor: read the files and inflate them; read: every tag into its object (actions parsed unless
// --raw-actions); readwrite: and write every tag back (phases: the same, timing each phase);
// save: read, then write the movie file (deflated when compressed); toxml: SWF -> XML text;
// xmlrt: SWF -> XML text -> SWF (xmlphases: its second half, timing each phase).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Files.h"
#include "swf/reader/StreamReader.h"

using namespace quire;

namespace {

double CpuSeconds() {
  timespec T;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &T);
  return static_cast<double>(T.tv_sec) + static_cast<double>(T.tv_nsec) * 1e-9;
}

std::string ToXML(TSWFStreamReader& R) {
  R.XMLSettings.ExternalKinds.clear();
  return R.SaveToXMLText(false);
}

// CPU seconds per phase of the "phases" mode: load (read and inflate), scan (tags into objects),
// rebuild (write them back), free (destroy the objects).
double PhaseTime[4] = {0, 0, 0, 0};
// CPU seconds per phase of the "xmlphases" mode: parse the text, objects from the XML, rebuild the
// body, write the movie (deflated when compressed), free.
double XmlPhaseTime[5] = {0, 0, 0, 0, 0};
// Parse action byte code into action objects (--raw-actions: keep it as raw bytes).
bool ParseActions = true;

// Runs Mode on one movie; returns its uncompressed body size.
int64_t Pass(const std::string& Mode, const std::string& Path) {
  if (Mode == "phases") {
    double T0 = CpuSeconds();
    auto R = std::make_unique<TSWFStreamReader>(Path);
    double T1 = CpuSeconds();
    if (!R->HeaderValid) return 0;
    TScanOptions O;
    O.CreateObjects = true;
    O.ParseActions = ParseActions;
    R->ScanBody(O);
    int64_t Size = R->GetBody().Size();
    double T2 = CpuSeconds();
    R->RebuildBody();
    double T3 = CpuSeconds();
    R.reset();
    double T4 = CpuSeconds();
    PhaseTime[0] += T1 - T0, PhaseTime[1] += T2 - T1, PhaseTime[2] += T3 - T2, PhaseTime[3] += T4 - T3;
    return Size;
  }
  if (Mode == "floor") {
    static std::vector<uint8_t> Buf(1 << 16);
    std::vector<uint8_t> F = ReadFileBytes(Path);
    if (F.size() < 8) return 0;
    int64_t N = static_cast<int64_t>(F.size()) - 8;
    if (F[0] == 'C') {
      TMemoryStream Src;
      Src.SetPointer(F.data() + 8, N);
      TZDecompressionStream Z(Src);
      N = 0;
      for (int64_t Got; (Got = Z.Read(Buf.data(), static_cast<int64_t>(Buf.size()))) > 0;) N += Got;
    }
    return N;
  }
  TSWFStreamReader R(Path);
  if (!R.HeaderValid) return 0;
  TScanOptions O;
  O.CreateObjects = true;
  O.ParseActions = ParseActions;
  R.ScanBody(O);
  int64_t Size = R.GetBody().Size();
  if (Mode == "readwrite") R.RebuildBody();
  if (Mode == "save") { // the movie written out (deflated again when compressed)
    TMemoryStream Out;
    R.SaveToStream(Out);
  }
  if (Mode == "xmlphases") { // XML text -> SWF, timing each phase (the text is made untimed)
    std::string X = ToXML(R);
    double T0 = CpuSeconds();
    auto D = std::make_unique<TXMLDocument>();
    D->LoadFromString(std::move(X));
    double T1 = CpuSeconds();
    auto Back = std::make_unique<TSWFStreamReader>();
    Back->OnError = [](const std::string&) {};
    Back->LoadFromXML(D->DocumentNode(), true);
    double T2 = CpuSeconds();
    Back->RebuildBody();
    double T3 = CpuSeconds();
    TMemoryStream Out;
    Back->SaveToStream(Out);
    double T4 = CpuSeconds();
    Back.reset();
    D.reset();
    double T5 = CpuSeconds();
    XmlPhaseTime[0] += T1 - T0, XmlPhaseTime[1] += T2 - T1, XmlPhaseTime[2] += T3 - T2, XmlPhaseTime[3] += T4 - T3,
        XmlPhaseTime[4] += T5 - T4;
  }
  if (Mode == "toxml" || Mode == "xmlrt") {
    std::string X = ToXML(R);
    if (Mode == "xmlrt") {
      TXMLDocument D;
      D.LoadFromString(std::move(X));
      TSWFStreamReader Back;
      Back.OnError = [](const std::string&) {};
      Back.LoadFromXML(D.DocumentNode(), true);
      Back.RebuildBody();
      TMemoryStream Out;
      Back.SaveToStream(Out);
    }
  }
  return Size;
}

} // namespace

int main(int argc, char** argv) {
  int Repeat = 1, A = 1;
  for (; A < argc && argv[A][0] == '-'; ++A) {
    if (std::strcmp(argv[A], "-n") == 0 && A + 1 < argc) Repeat = std::max(1, std::atoi(argv[++A]));
    else if (std::strcmp(argv[A], "--raw-actions") == 0) ParseActions = false;
    else break;
  }
  if (argc - A < 2) {
    std::fprintf(stderr, "usage: movie_pass [-n REPEAT] [--raw-actions] floor|read|readwrite|phases|save|toxml|xmlrt|xmlphases FILES|DIRS|@LIST...\n");
    return 2;
  }
  std::string Mode = argv[A++];
  std::vector<std::string> Files;
  for (; A < argc; ++A) {
    if (argv[A][0] == '@') { // a file listing one path per line
      std::vector<uint8_t> L = ReadFileBytes(argv[A] + 1);
      std::string Line;
      for (uint8_t C : L) {
        if (C != '\n') Line += static_cast<char>(C);
        else if (!Line.empty()) Files.push_back(Line), Line.clear();
      }
      if (!Line.empty()) Files.push_back(Line);
    } else if (DirectoryExists(argv[A])) {
      for (auto& E : std::filesystem::recursive_directory_iterator(argv[A]))
        if (E.is_regular_file() && E.path().extension() == ".swf") Files.push_back(E.path().string());
    } else {
      Files.push_back(argv[A]);
    }
  }
  std::sort(Files.begin(), Files.end());
  int64_t Bytes = 0;
  int Failed = 0;
  double T0 = CpuSeconds();
  for (int I = 0; I < Repeat; ++I)
    for (auto& F : Files) {
      try {
        Bytes += Pass(Mode, F);
      } catch (const std::exception&) {
        if (I == 0) ++Failed;
      }
    }
  double T = CpuSeconds() - T0;
  if (Mode == "xmlphases")
    std::printf("xmlphases (ms per pass): parse %.1f, objects %.1f, rebuild %.1f, save %.1f, free %.1f\n", XmlPhaseTime[0] * 1e3 / Repeat,
                XmlPhaseTime[1] * 1e3 / Repeat, XmlPhaseTime[2] * 1e3 / Repeat, XmlPhaseTime[3] * 1e3 / Repeat, XmlPhaseTime[4] * 1e3 / Repeat);
  if (Mode == "phases")
    std::printf("phases (ms per pass): load %.1f, scan %.1f, rebuild %.1f, free %.1f\n", PhaseTime[0] * 1e3 / Repeat,
                PhaseTime[1] * 1e3 / Repeat, PhaseTime[2] * 1e3 / Repeat, PhaseTime[3] * 1e3 / Repeat);
  std::printf("%s: %zu files (%d failed), %lld body bytes x %d, cpu %.3f s, %.1f MB/s\n", Mode.c_str(), Files.size(), Failed,
              static_cast<long long>(Bytes / Repeat), Repeat, T, T > 0 ? static_cast<double>(Bytes) / T / 1e6 : 0.0);
  return 0;
}
