// The magazine format: resources appended to a program, the trailer that finds them, and the
// projector tail at the very end.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/Files.h"
#include "platform/Resources.h"
#include "player/player_support.h"

namespace quire::test {
namespace {

// The program image the resources are appended to. WriteResourceFile copies it unchanged to the
// start of the file, and StubSize must report its length.
const std::vector<uint8_t> Stub = {0x7F, 'E', 'L', 'F', 1, 2, 3, 4, 5, 6, 7};
// Stored under the name SWF, this is the main movie that the writer copies to the tail at the end
// of the file.
const std::vector<uint8_t> Movie = {'F', 'W', 'S', 8, 20, 0, 0, 0, 0x10, 0, 0, 12, 1, 0, 0x40, 0, 0, 0};
const std::vector<uint8_t> Splash = {'C', 'W', 'S', 6, 1, 2, 3};

// Reads a stream whole from position 0, whatever its current position. ReadBuffer throws on a
// short read, so a wrong Size fails the test here.
std::vector<uint8_t> Contents(TStream& S) {
  std::vector<uint8_t> B(static_cast<size_t>(S.Size()));
  S.SetPosition(0);
  S.ReadBuffer(B.data(), static_cast<int64_t>(B.size()));
  return B;
}

// The expected layout is the stub, the resources with their directory and trailer, the main movie,
// and an 8-byte tail of a 4-byte marker plus the movie length stored low byte first.
TEST(Resources, ImageKeepsEveryResourceAndEndsInTheProjectorTail) {
  TScratchDir D;
  const std::string F = D.File("mag");
  WriteResourceFile(F, Stub,
                    {{"INFO", RT_RCDATA, 2052, InfoRecord(0, 973, 0, 710)}, {"SWF", RT_RCDATA, 2052, Movie}, {"SPLASH", RT_RCDATA, 0, Splash}});
  const std::vector<uint8_t> All = ReadFileBytes(F);

  // The stub comes first, unchanged.
  ASSERT_GT(All.size(), Stub.size());
  EXPECT_TRUE(std::equal(Stub.begin(), Stub.end(), All.begin()));
  // The very end: the main movie, 56 34 12 FA, its length.
  const size_t N = All.size();
  EXPECT_EQ(std::vector<uint8_t>(All.end() - 8, All.end()),
            (std::vector<uint8_t>{0x56, 0x34, 0x12, 0xFA, static_cast<uint8_t>(Movie.size()), 0, 0, 0}));
  // The main movie ends right where the 8-byte tail begins, so it starts at N - 8 - Movie.size().
  EXPECT_EQ(std::vector<uint8_t>(All.begin() + static_cast<long>(N - 8 - Movie.size()), All.end() - 8), Movie);

  TResourceModule M(F);
  ASSERT_TRUE(M.HasDirectory());
  // The reader recovers exactly where the stub ends.
  EXPECT_EQ(M.StubSize(), static_cast<int64_t>(Stub.size()));
  ASSERT_EQ(M.Resources().size(), 3u);
  // Each entry keeps its own language value.
  EXPECT_EQ(M.FindResource("INFO", RT_RCDATA)->Language, 2052);
  TResourceStream Info(M, "INFO", RT_RCDATA), Swf(M, "SWF", RT_RCDATA), Spl(M, "SPLASH", RT_RCDATA);
  EXPECT_EQ(Contents(Info), InfoRecord(0, 973, 0, 710));
  EXPECT_EQ(Contents(Swf), Movie);
  EXPECT_EQ(Contents(Spl), Splash);
  // The main movie is stored once: its entry is the tail copy.
  EXPECT_EQ(M.FindResource("SWF", RT_RCDATA)->Offset, static_cast<int64_t>(N - 8 - Movie.size()));
}

// Two entries share a name up to case but differ in type, so lookup must ignore case in the name
// and still use the type. Asking for "info" with RT_RCDATA finds the 3-byte entry.
TEST(Resources, LookUpIsByNameInAnyCaseAndByType) {
  TScratchDir D;
  const std::string F = D.File("mag");
  WriteResourceFile(F, Stub, {{"Info", 3, 0, {1, 2}}, {"INFO", RT_RCDATA, 0, {3, 4, 5}}});
  TResourceModule M(F);
  ASSERT_NE(M.FindResource("info", RT_RCDATA), nullptr);
  EXPECT_EQ(M.FindResource("info", RT_RCDATA)->Size, 3);
  EXPECT_EQ(M.FindResource("INFO", 3)->Size, 2);
  EXPECT_EQ(M.FindResource("SPLASH", RT_RCDATA), nullptr);
  // Opening a stream on an absent resource throws instead of giving an empty stream.
  EXPECT_THROW(TResourceStream(M, "SWF", RT_RCDATA), EResNotFound);
}

// Without an SWF resource, the tail still carries the marker but with length 0, and the directory
// is still found.
TEST(Resources, WithoutMainMovieTheTailIsEmpty) {
  TScratchDir D;
  const std::string F = D.File("mag");
  WriteResourceFile(F, Stub, {{"INFO", RT_RCDATA, 0, InfoRecord(1, 2, 3, 4)}});
  const std::vector<uint8_t> All = ReadFileBytes(F);
  EXPECT_EQ(std::vector<uint8_t>(All.end() - 8, All.end()), (std::vector<uint8_t>{0x56, 0x34, 0x12, 0xFA, 0, 0, 0, 0}));
  TResourceModule M(F);
  EXPECT_TRUE(M.HasDirectory());
  EXPECT_EQ(M.FindResource("SWF", RT_RCDATA), nullptr);
}

TEST(Resources, StreamReadsSeeksAndRefusesWrites) {
  TScratchDir D;
  const std::string F = D.File("mag");
  WriteResourceFile(F, Stub, {{"INFO", RT_RCDATA, 0, {1, 2, 3, 4, 5}}});
  TResourceModule M(F);
  TResourceStream S(M, "INFO", RT_RCDATA);
  // The stream covers only this resource's 5 bytes, not the file.
  EXPECT_EQ(S.Size(), 5);
  uint8_t B[8] = {};
  EXPECT_EQ(S.Read(B, 2), 2);
  EXPECT_EQ(B[1], 2);
  // Seeking -1 from the end lands on offset 4 of 5.
  EXPECT_EQ(S.Seek(-1, TSeekOrigin::soEnd), 4);
  EXPECT_EQ(S.Read(B, 8), 1); // never past the resource into the bytes after it
  EXPECT_EQ(B[0], 5);
  EXPECT_EQ(S.Read(B, 8), 0);
  S.SetPosition(3);
  // At position 3 only 2 bytes remain, so an exact read of 4 throws, while Read would return 2.
  EXPECT_THROW(S.ReadBuffer(B, 4), EReadError); // a short resource fails an exact read
  EXPECT_THROW(S.Write(B, 1), EStreamError);
}

// Files whose tail or trailer do not hold together have no resources; nothing is read outside
// the file.
TEST(Resources, DamagedOrForeignFilesHaveNoResources) {
  TScratchDir D;
  const std::string Good = D.File("good");
  WriteResourceFile(Good, Stub, {{"INFO", RT_RCDATA, 0, InfoRecord(0, 1, 0, 1)}, {"SWF", RT_RCDATA, 0, Movie}});
  const std::vector<uint8_t> G = ReadFileBytes(Good);
  const size_t N = G.size();
  // The trailer lies right before the main movie and its tail.
  const size_t Trailer = N - 8 - Movie.size() - ResourceTrailerSize;
  // The good file has two resources, so the directory holds two entries right before the trailer.
  const size_t Dir = Trailer - 2 * ResourceEntrySize;

  struct Case {
    const char* What;
    std::function<void(std::vector<uint8_t>&)> Damage;
  };
  const std::vector<Case> Cases = {
      {"a program without resources", [](std::vector<uint8_t>& B) { B = Stub; }},
      {"an empty file", [](std::vector<uint8_t>& B) { B.clear(); }},
      {"a wrong marker", [&](std::vector<uint8_t>& B) { B[N - 8] = 0x57; }},
      {"a movie length past the start", [&](std::vector<uint8_t>& B) { B[N - 1] = 0x7F; }},
      {"a wrong trailer magic", [&](std::vector<uint8_t>& B) { B[Trailer] = 'X'; }},
      {"an unknown format version", [&](std::vector<uint8_t>& B) { B[Trailer + 8] = 2; }},
      {"a count that does not fill the gap to the trailer", [&](std::vector<uint8_t>& B) { B[Trailer + 12] = 3; }},
      {"a stub size beyond the directory", [&](std::vector<uint8_t>& B) { B[Trailer + 23] = 0x40; }},
      {"an entry pointing into the stub", [&](std::vector<uint8_t>& B) { std::memset(&B[Dir + 24], 0, 8); }},
      {"an entry running past the end", [&](std::vector<uint8_t>& B) { B[Dir + 32 + 5] = 1; }},
      {"a truncated file", [&](std::vector<uint8_t>& B) { B.resize(N - 3); }},
  };
  // Each case damages a fresh copy of the good file, so only one fault is tested at a time.
  for (const Case& C : Cases) {
    std::vector<uint8_t> B = G;
    C.Damage(B);
    const std::string F = D.File("damaged");
    WriteFileBytes(F, B.data(), B.size());
    TResourceModule M(F);
    EXPECT_FALSE(M.HasDirectory()) << C.What;
    EXPECT_TRUE(M.Resources().empty()) << C.What;
    // With no usable directory, the whole file counts as the stub.
    EXPECT_EQ(M.StubSize(), static_cast<int64_t>(B.size())) << C.What;
    EXPECT_THROW(TResourceStream(M, "INFO", RT_RCDATA), EResNotFound) << C.What;
  }
}

// WriteResourceImage copies only the first StubSize bytes of the old file and then writes the new
// resources, so the old SPLASH entry and the old movie are gone.
TEST(Resources, RepackingKeepsOnlyTheStub) {
  TScratchDir D;
  const std::string First = D.File("first"), Second = D.File("second");
  WriteResourceFile(First, Stub, {{"SWF", RT_RCDATA, 0, Movie}, {"SPLASH", RT_RCDATA, 0, Splash}});
  TResourceModule M1(First);
  // Read from the start of the first file up to the stub size that M1 found.
  TFileStream In(First, TFileMode::fmOpenRead);
  TMemoryStream Out;
  WriteResourceImage(Out, In, M1.StubSize(), {{"SWF", RT_RCDATA, 0, Splash}});
  Out.SaveToFile(Second);
  TResourceModule M2(Second);
  EXPECT_EQ(M2.StubSize(), static_cast<int64_t>(Stub.size()));
  EXPECT_EQ(M2.Resources().size(), 1u);
  TResourceStream S(M2, "SWF", RT_RCDATA);
  EXPECT_EQ(Contents(S), Splash);
}

TEST(Resources, WriterRefusesBadNames) {
  TMemoryStream StubS, Out;
  StubS.WriteBuffer(Stub.data(), static_cast<int64_t>(Stub.size()));
  // The empty name and the 17-character name are both refused.
  EXPECT_THROW(WriteResourceImage(Out, StubS, 4, {{"", RT_RCDATA, 0, {}}}), EConvertError);
  EXPECT_THROW(WriteResourceImage(Out, StubS, 4, {{"ABCDEFGHIJKLMNOPQ", RT_RCDATA, 0, {}}}), EConvertError);
  // Names that differ only in case are refused, matching the lookup that ignores case.
  EXPECT_THROW(WriteResourceImage(Out, StubS, 4, {{"SWF", RT_RCDATA, 0, {}}, {"swf", RT_RCDATA, 0, {}}}), EConvertError);
  // A sixteen-character name fills its field without a terminator and still reads back.
  TScratchDir D;
  WriteResourceFile(D.File("f"), Stub, {{"ABCDEFGHIJKLMNOP", RT_RCDATA, 0, {9}}});
  TResourceModule M(D.File("f"));
  EXPECT_NE(M.FindResource("ABCDEFGHIJKLMNOP", RT_RCDATA), nullptr);
}

// A missing file throws from the constructor, unlike a damaged file, which loads with no
// resources.
TEST(Resources, MissingFileRaises) { EXPECT_THROW(TResourceModule("/nonexistent/quire/file"), EFOpenError); }

} // namespace
} // namespace quire::test
