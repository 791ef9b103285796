// The whole reader over the real movies of the corpus.
#include <gtest/gtest.h>

#include <map>
#include <unistd.h>

#include "platform/Files.h"
#include "swf/reader/StreamReader.h"
#include "test_support.h"

using namespace quire;
using quire::test::Bytes;

namespace {

// Movies that are damaged on purpose, with why they cannot load.
const std::map<std::string, std::string> Damaged = {
    {"movies/avm1/bad_swf_tag_past_eof/test.swf", "a DefineShape claims 65314 bytes of a 60-byte body"},
    {"movies/timeline/frame_label_count_oom/test.swf", "the last tag runs past the end and no End tag follows"},
    {"movies/timeline/scene_count_oom/test.swf", "the last tag runs past the end and no End tag follows"},
    {"samples/lzma.swf", "LZMA-compressed (ZWS): not an FWS/CWS movie"},
    {"samples/lzma-length-too-large.swf", "LZMA-compressed (ZWS): not an FWS/CWS movie"},
    {"samples/lzma-malformed-length.swf", "LZMA-compressed (ZWS): not an FWS/CWS movie"},
};

// Copies the reader's current body into a byte vector, reading it afresh on each call, so a
// RebuildBody between two calls shows up as a difference in the copies.
Bytes BodyOf(TSWFStreamReader& R) { return Bytes(R.GetBody().Memory(), R.GetBody().Memory() + R.GetBody().Size()); }

TEST(CorpusReader, EveryMovieLoadsScansAndRebuilds) {
  std::string Dir = quire::test::CorpusDir();
  if (Dir.empty()) GTEST_SKIP() << "corpus folder ../shared/corpus is absent";
  std::vector<std::string> Files = quire::test::FindMovies(Dir);
  // Requiring more than 1000 movies stops a wrong corpus path that finds only a handful of files
  // from passing quietly.
  ASSERT_GT(Files.size(), 1000u);
  size_t Loaded = 0, Compressed = 0, FailedAsExpected = 0;
  for (const std::string& F : Files) {
    // Rel drops Dir and the separator so it matches the keys of Damaged; Dir "/c" and F
    // "/c/samples/lzma.swf" give "samples/lzma.swf".
    std::string Rel = F.substr(Dir.size() + 1);
    bool Expected = Damaged.count(Rel) != 0;
    TSWFStreamReader R;
    try {
      R.LoadFromFile(F);
      // A load that leaves HeaderValid false is turned into an exception, so it is counted with
      // the scan failures below.
      if (!R.HeaderValid) throw EFormatError("no FWS/CWS signature");
      R.ScanBody();
    } catch (const std::exception& E) {
      // Any failure must be listed in Damaged; every failure, listed or not, adds to
      // FailedAsExpected.
      EXPECT_TRUE(Expected) << Rel << ": " << E.what();
      ++FailedAsExpected;
      continue;
    }
    EXPECT_FALSE(Expected) << Rel << " loads, but is listed as damaged";
    ++Loaded;
    Compressed += R.Compressed();
    Bytes Body = BodyOf(R);
    // The rebuild is made from the raw entries the scan found, so it must give back the scanned
    // body byte for byte.
    R.RebuildBody();
    EXPECT_EQ(BodyOf(R), Body) << Rel << ": rebuilding from raw entries changed the body";
  }
  // Together with the check in the catch block, this equality shows that exactly the listed movies
  // failed.
  EXPECT_EQ(FailedAsExpected, Damaged.size());
  EXPECT_GT(Compressed, 0u);
  EXPECT_GT(Loaded, 1000u);
}

TEST(CorpusReader, SaveThenLoadKeepsHeaderAndBody) {
  std::string Dir = quire::test::CorpusDir();
  if (Dir.empty()) GTEST_SKIP() << "corpus folder ../shared/corpus is absent";
  // The process id in the name keeps test runs started at the same time from sharing one file.
  std::string Tmp = GetTempDirectory() + "quire-save-test-" + std::to_string(::getpid()) + ".swf";
  for (const char* Name : {"samples/uncompressed.swf", "samples/zlib.swf", "samples/DefineSprite.swf", "samples/PlaceObject3-Image.swf"}) {
    TSWFStreamReader R(Dir + "/" + Name);
    ASSERT_TRUE(R.HeaderValid) << Name;
    // The same reader is saved plain and then compressed, so the second pass starts from the state
    // the first left.
    for (bool Z : {false, true}) {
      R.SetCompressed(Z);
      R.SaveToFile(Tmp);
      TSWFStreamReader Back(Tmp);
      EXPECT_EQ(Back.Compressed(), Z) << Name;
      EXPECT_EQ(Back.Version(), R.Version()) << Name;
      EXPECT_EQ(Back.FileLength, R.FileLength) << Name;
      EXPECT_EQ(Back.FrameRect, R.FrameRect) << Name;
      EXPECT_EQ(Back.FrameRate, R.FrameRate) << Name;
      EXPECT_EQ(Back.FrameCount, R.FrameCount) << Name;
      EXPECT_EQ(BodyOf(Back), BodyOf(R)) << Name;
    }
  }
  DeleteFile(Tmp);
}

} // namespace
