// One pass of a movie operation over the given files (or directories searched for *.swf), for
// profilers (callgrind, perf) and for bench/compare-peers. Prints the CPU time of the pass.
//   movie_pass [-n REPEAT] floor|read|readwrite|toxml|xmlrt FILES...
// floor: read the files and inflate them; read: every tag into its object (actions parsed);
// readwrite: and write every tag back; toxml: SWF -> XML text; xmlrt: SWF -> XML text -> SWF.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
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
  TXMLDocument D;
  TXMLNode Root = D.DocumentNode();
  R.SaveToXML(Root);
  return D.SaveToString(false);
}

// Runs Mode on one movie; returns its uncompressed body size.
int64_t Pass(const std::string& Mode, const std::string& Path) {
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
  O.CreateObjects = O.ParseActions = true;
  R.ScanBody(O);
  int64_t Size = R.GetBody().Size();
  if (Mode == "readwrite") R.RebuildBody();
  if (Mode == "toxml" || Mode == "xmlrt") {
    std::string X = ToXML(R);
    if (Mode == "xmlrt") {
      TXMLDocument D;
      D.LoadFromString(X);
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
  if (A + 1 < argc && std::strcmp(argv[A], "-n") == 0) Repeat = std::max(1, std::atoi(argv[A + 1])), A += 2;
  if (argc - A < 2) {
    std::fprintf(stderr, "usage: movie_pass [-n REPEAT] floor|read|readwrite|toxml|xmlrt FILES...\n");
    return 2;
  }
  std::string Mode = argv[A++];
  std::vector<std::string> Files;
  for (; A < argc; ++A) {
    if (DirectoryExists(argv[A])) {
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
  std::printf("%s: %zu files (%d failed), %lld body bytes x %d, cpu %.3f s, %.1f MB/s\n", Mode.c_str(), Files.size(), Failed,
              static_cast<long long>(Bytes / Repeat), Repeat, T, T > 0 ? static_cast<double>(Bytes) / T / 1e6 : 0.0);
  return 0;
}
