// Replays every input the fuzzers ever found (fuzz/regressions/<target>/) through the same entry
// points, under the sanitizers of the test build.
#include <gtest/gtest.h>

#include <filesystem>

#include "FuzzTargets.h"
#include "platform/Files.h"
#include "test_support.h"

namespace {

void Replay(const char* Target, void (*Fn)(const uint8_t*, size_t)) {
  std::filesystem::path Dir = std::filesystem::path(QUIRE_FUZZ_REGRESSIONS) / Target;
  if (!std::filesystem::is_directory(Dir)) return;
  for (auto& E : std::filesystem::directory_iterator(Dir)) {
    if (!E.is_regular_file() || E.path().filename().string()[0] == '.') continue;
    std::vector<uint8_t> B = quire::ReadFileBytes(E.path().string());
    SCOPED_TRACE(E.path().string());
    Fn(B.data(), B.size()); // a crash, leak or sanitizer report fails the test run
  }
}

TEST(FuzzRegressions, Movie) { Replay("movie", quire::fuzz::FuzzMovie); }
TEST(FuzzRegressions, XML) { Replay("xml", quire::fuzz::FuzzXML); }
TEST(FuzzRegressions, Actions) { Replay("actions", quire::fuzz::FuzzActions); }

} // namespace

namespace {

// Damaged copies of real movies: every truncation point of a few small ones, and bit flips spread
// over all the sample movies. Each must end in a result or a clear error (the entry points catch
// only quire's own errors), with no sanitizer report.
TEST(DamagedMovies, TruncatedAndBitFlipped) {
  std::string Dir = quire::test::CorpusDir();
  if (Dir.empty()) GTEST_SKIP() << "corpus folder ../shared/corpus is absent";
  std::vector<std::string> Files = quire::test::FindMovies(Dir + "/samples");
  ASSERT_FALSE(Files.empty());
  uint32_t Seed = 12345;
  auto Next = [&] { return Seed = Seed * 1103515245u + 12345u; };
  for (const std::string& F : Files) {
    std::vector<uint8_t> B = quire::ReadFileBytes(F);
    SCOPED_TRACE(F);
    size_t Step = B.size() > 400 ? B.size() / 200 : 1;
    for (size_t Cut = 0; Cut < B.size(); Cut += Step) quire::fuzz::FuzzMovie(B.data(), Cut);
    for (int I = 0; I < 200; ++I) {
      std::vector<uint8_t> M = B;
      for (int K = 0; K < 3; ++K) {
        size_t At = Next() % M.size();
        M[At] ^= static_cast<uint8_t>(1u << (Next() % 8));
      }
      quire::fuzz::FuzzMovie(M.data(), M.size());
    }
  }
}

} // namespace
