/*
 * Provides test helpers that capture what a TBitsEngine writes to a memory stream, find the corpus
 * and its .swf movies, and format bytes as hex. ReadRawTags strips the 8-byte file header,
 * inflating CWS data first, then skips the frame rectangle and the next 4 bytes. Walk then splits
 * the rest into RawTag records. ReadBody and BodyOf read a body through the tag factory and write
 * it back.
 */
#include "test_support.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/Files.h"
#include "platform/Streams.h"

namespace quire::test {

Bytes Written(const std::function<void(TBitsEngine&)>& Fn, bool Flush) {
  TMemoryStream M;
  TBitsEngine BE(M);
  Fn(BE);
  if (Flush) BE.FlushLastByte(true);
  return M.TakeBytes();
}

std::string CorpusDir() {
  // The environment may point elsewhere (a worktree whose ../shared is not the corpus's parent).
  const char* Env = std::getenv("QUIRE_CORPUS_DIR");
  // A set but empty variable falls back to the compiled-in path.
  std::string D = Env && *Env ? Env : QUIRE_CORPUS_DIR;
  return DirectoryExists(D) ? D : std::string();
}

std::vector<std::string> FindMovies(const std::string& Dir) {
  std::vector<std::string> R;
  if (Dir.empty() || !DirectoryExists(Dir)) return R;
  for (auto& E : std::filesystem::recursive_directory_iterator(Dir))
    if (E.is_regular_file() && E.path().extension() == ".swf") R.push_back(E.path().string());
  std::sort(R.begin(), R.end());
  return R;
}

std::string Hex(const Bytes& B) {
  static const char D[] = "0123456789ABCDEF";
  std::string S;
  // Each byte becomes two uppercase digits and a space, so {0x3A, 0x05} gives "3A 05 " before the
  // trailing space is dropped; empty input stays "".
  for (uint8_t X : B) S += D[X >> 4], S += D[X & 15], S += ' ';
  if (!S.empty()) S.pop_back();
  return S;
}

} // namespace quire::test

#include "platform/Streams.h"
#include "swf/tags/SWFObject.h"

namespace quire::test {

Bytes RawTag::Stored() const {
  TMemoryStream M;
  WriteTagHeader(M, Code, static_cast<uint32_t>(Body.size()), LongHeader);
  if (!Body.empty()) M.WriteBuffer(Body.data(), static_cast<int64_t>(Body.size()));
  return M.TakeBytes();
}

static void Walk(const uint8_t* P, size_t Size, int Depth, uint8_t Version, std::vector<RawTag>& Out) {
  size_t Pos = 0;
  while (Pos + 2 <= Size) {
    // The header word is little-endian: the top 10 bits are the code and the low 6 bits are the
    // length, so 0x0043 gives code 1 with length 3.
    uint16_t W = static_cast<uint16_t>(P[Pos] | (P[Pos + 1] << 8));
    Pos += 2;
    RawTag T;
    T.Code = W >> 6;
    uint32_t Len = W & 0x3F;
    // A length of 63 means a 32-bit length follows.
    if (Len == 0x3F) {
      if (Pos + 4 > Size) break;
      Len = P[Pos] | (P[Pos + 1] << 8) | (P[Pos + 2] << 16) | (static_cast<uint32_t>(P[Pos + 3]) << 24);
      Pos += 4;
      T.LongHeader = true;
    }
    // Clamps the length to the remaining bytes so a truncated tag never reads past the end.
    if (Len > Size - Pos) Len = static_cast<uint32_t>(Size - Pos);
    T.Body.assign(P + Pos, P + Pos + Len);
    T.Depth = Depth;
    T.Version = Version;
    Out.push_back(T);
    // Code 39 bodies hold nested tags after their first 4 bytes; these are appended after the tag
    // itself at Depth + 1.
    if (T.Code == 39 && Len >= 4) Walk(P + Pos + 4, Len - 4, Depth + 1, Version, Out);
    Pos += Len;
    if (T.Code == 0) break;
  }
}

bool ReadRawTags(const std::string& File, std::vector<RawTag>& Out) {
  Bytes All = ReadFileBytes(File);
  if (All.size() < 8 || !((All[0] == 'F' || All[0] == 'C') && All[1] == 'W' && All[2] == 'S')) return false;
  Bytes Movie;
  if (All[0] == 'C') {
    TMemoryStream Src;
    Src.SetPointer(All.data() + 8, static_cast<int64_t>(All.size() - 8));
    TZDecompressionStream Z(Src);
    uint8_t Buf[65536];
    int64_t N;
    while ((N = Z.Read(Buf, sizeof Buf)) > 0) Movie.insert(Movie.end(), Buf, Buf + N);
  } else {
    Movie.assign(All.begin() + 8, All.end());
  }
  if (Movie.empty()) return true;
  // The rectangle's first 5 bits give NBits for its four fields, so NBits 15 takes (5 + 60 + 7) /
  // 8 = 9 bytes and tags start at 13.
  size_t NBits = Movie[0] >> 3;
  size_t RectBytes = (5 + 4 * NBits + 7) / 8;
  size_t Start = RectBytes + 4;
  if (Start > Movie.size()) return true;
  Walk(Movie.data() + Start, Movie.size() - Start, 0, All[3], Out);
  return true;
}

} // namespace quire::test

#include <gtest/gtest.h>

namespace quire::test {

std::unique_ptr<TSWFObject> ReadBody(uint16_t Code, const Bytes& Body, uint8_t Version) {
  std::unique_ptr<TSWFObject> T = CreateSWFObject(Code);
  T->SetSWFVersion(Version);
  TMemoryStream M;
  M.SetPointer(Body.data(), static_cast<int64_t>(Body.size()));
  TBitsEngine BE(M);
  T->BodySize = static_cast<uint32_t>(Body.size());
  T->ReadFromStream(BE);
  // The reader must consume exactly the whole body.
  EXPECT_EQ(M.Position(), static_cast<int64_t>(Body.size()));
  return T;
}

Bytes BodyOf(TSWFObject& T) {
  return Written([&](TBitsEngine& BE) { T.WriteTagBody(BE); }, true);
}

} // namespace quire::test
