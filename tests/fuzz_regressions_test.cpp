// Replays every input the fuzzers ever found (fuzz/regressions/<target>/) through the same entry
// points, under the sanitizers of the test build.
#include <gtest/gtest.h>

#include <filesystem>

#include "FuzzTargets.h"
#include "platform/Files.h"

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

} // namespace
