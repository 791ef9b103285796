/*
 * Checks the platform layer's code-page and UTF-16 conversion, memory and zlib streams, short-read
 * tracking and file helpers. Code-page tests change the system code page through
 * SetSystemCodePage, and CodePageGuard resets it on scope exit. Stream tests build TMemoryStream
 * objects that own their bytes or wrap caller memory through SetPointer. They read them directly,
 * through TZDecompressionStream or through TBitsEngine. The file test writes, reads and deletes
 * one temp file.
 */
#include <gtest/gtest.h>

#include "platform/Files.h"
#include "platform/Streams.h"
#include "swf/core/BitsEngine.h"
#include "platform/Text.h"

#include <unistd.h>

using namespace quire;

namespace {

// Its destructor passes an empty name to SetSystemCodePage at scope exit, so a code page chosen in
// one test does not carry into later ones, even if an expectation in between fails.
struct CodePageGuard {
  ~CodePageGuard() { SetSystemCodePage(""); }
};

TEST(Text, CodePages) {
  CodePageGuard G;
  SetSystemCodePage("CP1252");
  // Each code page is checked both ways, so a conversion and its reverse must give back the
  // starting bytes.
  EXPECT_EQ(SystemToUTF8("caf\xE9 \x80"), "caf\xC3\xA9 \xE2\x82\xAC");
  EXPECT_EQ(UTF8ToSystem("caf\xC3\xA9 \xE2\x82\xAC"), "caf\xE9 \x80");
  SetSystemCodePage("GBK");
  EXPECT_EQ(SystemToUTF8("\xD6\xD0\xCE\xC4"), "\xE4\xB8\xAD\xE6\x96\x87"); // 中文
  EXPECT_EQ(UTF8ToSystem("\xE4\xB8\xAD\xE6\x96\x87"), "\xD6\xD0\xCE\xC4");
  SetSystemCodePage("UTF-8");
  EXPECT_TRUE(SystemCodePageIsUTF8());
  EXPECT_EQ(SystemToUTF8("\xFF\xFE raw"), "\xFF\xFE raw"); // identity keeps the bytes
  SetSystemCodePage("ANSI_X3.4-1968");
  // The ASCII code page name is reported as UTF-8 as well.
  EXPECT_TRUE(SystemCodePageIsUTF8());
}

TEST(Text, UTF16) {
  std::u16string S = u"A\u00E9\u4E2D\U0001F600";
  std::string U = UTF16ToUTF8(S);
  EXPECT_EQ(U, "A\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
  EXPECT_EQ(UTF8ToUTF16(U), S);
  EXPECT_TRUE(IsValidUTF8(U));
  EXPECT_FALSE(IsValidUTF8("\xC3"));
  EXPECT_FALSE(IsValidUTF8("\xED\xA0\x80")); // a surrogate
}

TEST(Streams, MemoryStreamBasics) {
  TMemoryStream M;
  M.WriteBuffer("abcdef", 6);
  EXPECT_EQ(M.Size(), 6);
  M.SetPosition(2);
  char B[10] = {};
  // Read returns what it could copy rather than what was asked: size 6 less position 2 gives 4.
  EXPECT_EQ(M.Read(B, 10), 4);
  EXPECT_STREQ(B, "cdef");
  // The position is now at the end, and unlike Read, ReadBuffer throws when it cannot fill the
  // whole request.
  EXPECT_THROW(M.ReadBuffer(B, 1), EReadError);
  M.Seek(10, TSeekOrigin::soBeginning);
  M.WriteBuffer("z", 1); // the gap is zero-filled
  EXPECT_EQ(M.Size(), 11);
  // Writing at 10 grew the size to 11; the unwritten gap, bytes 6 to 9, reads as zero.
  EXPECT_EQ(M.Memory()[8], 0);
  TMemoryStream V;
  V.SetPointer(M.Memory(), 3);
  // A stream over caller memory set by SetPointer refuses writes.
  EXPECT_THROW(V.WriteBuffer("x", 1), EStreamError);
  TMemoryStream C;
  V.SetPosition(1);
  C.CopyFrom(V, 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(C.Memory()), 2), "bc");
  // V's position has moved to 3, its end, so one more byte cannot be copied.
  EXPECT_THROW(C.CopyFrom(V, 1), EReadError);
}

TEST(Streams, DeflatePiecesAsOneStream) {
  std::string A(100000, 'a'), B;
  for (int I = 0; I < 50000; ++I) B += static_cast<char>(I * 7919 >> 3);
  auto Inflated = [](TMemoryStream& Z) {
    Z.SetPosition(0);
    TZDecompressionStream D(Z);
    std::string R;
    char Buf[4096];
    for (int64_t N; (N = D.Read(Buf, sizeof Buf)) > 0;) R.append(Buf, static_cast<size_t>(N));
    EXPECT_TRUE(D.Finished());
    return R;
  };
  for (int Level : {1, 6, 9}) {
    TMemoryStream Z;
    // Three pieces, the middle one empty, go into a single zlib stream; inflating it must give the
    // pieces joined.
    ZCompress({{reinterpret_cast<const uint8_t*>(A.data()), A.size()}, {nullptr, 0}, {reinterpret_cast<const uint8_t*>(B.data()), B.size()}}, Z, Level);
    EXPECT_EQ(Inflated(Z), A + B) << Level;
  }
  TMemoryStream Empty;
  ZCompress({}, Empty, 6);
  // Even with no input a stream is written, and it inflates to nothing.
  EXPECT_GT(Empty.Size(), 0);
  EXPECT_EQ(Inflated(Empty), "");
}

TEST(Streams, InflateAndCorruption) {
  std::string Text(100000, 'x');
  for (size_t I = 0; I < Text.size(); I += 7) Text[I] = static_cast<char>('a' + I % 26);
  std::vector<uint8_t> Z = ZCompress(reinterpret_cast<const uint8_t*>(Text.data()), Text.size());
  TMemoryStream Src;
  Src.SetPointer(Z.data(), static_cast<int64_t>(Z.size()));
  TZDecompressionStream D(Src);
  std::string Out(Text.size() + 10, '\0');
  // The buffer is 10 bytes larger than the text, so the count returned shows where the data ended.
  EXPECT_EQ(D.Read(Out.data(), static_cast<int64_t>(Out.size())), static_cast<int64_t>(Text.size()));
  Out.resize(Text.size());
  EXPECT_EQ(Out, Text);
  EXPECT_TRUE(D.Finished());
  // A memory source is inflated in place: its position ends just after the zlib stream, so bytes
  // that follow it are left for the caller.
  std::vector<uint8_t> Tail = Z;
  Tail.insert(Tail.end(), {1, 2, 3});
  TMemoryStream TailSrc;
  TailSrc.SetPointer(Tail.data(), static_cast<int64_t>(Tail.size()));
  TZDecompressionStream TD(TailSrc);
  std::string Small(1000, '\0');
  int64_t Got = 0;
  for (int64_t N; (N = TD.Read(Small.data(), static_cast<int64_t>(Small.size()))) > 0;) Got += N;
  EXPECT_EQ(Got, static_cast<int64_t>(Text.size()));
  EXPECT_EQ(TailSrc.Position(), static_cast<int64_t>(Z.size()));

  std::vector<uint8_t> Bad = Z;
  // Bytes 10 to 39 are flipped, and reading on must throw EZDecompressionError rather than end
  // normally.
  for (size_t I = 10; I < 40; ++I) Bad[I] ^= 0x5A;
  TMemoryStream BadSrc;
  BadSrc.SetPointer(Bad.data(), static_cast<int64_t>(Bad.size()));
  TZDecompressionStream BD(BadSrc);
  EXPECT_THROW(
      {
        while (BD.Read(Out.data(), 4096) > 0) {
        }
      },
      EZDecompressionError);
}

TEST(Streams, ShortReads) {
  // A read that runs past the end of a memory stream (zeros for the missing bytes) is noted until
  // the next SetPointer, Clear or ClearShortRead; reads inside the data are not.
  const uint8_t Data[] = {1, 2, 3};
  TMemoryStream M;
  M.SetPointer(Data, 3);
  uint8_t Buf[4];
  EXPECT_EQ(M.Read(Buf, 3), 3);
  EXPECT_FALSE(M.ShortRead());
  // At the end ReadByteFast gives 0 instead of throwing, and the flag is set.
  EXPECT_EQ(M.ReadByteFast(), 0);
  EXPECT_TRUE(M.ShortRead());
  M.SetPointer(Data, 3);
  EXPECT_FALSE(M.ShortRead());
  // Asking for 4 of 3 bytes returns 3 and counts as a short read.
  EXPECT_EQ(M.Read(Buf, 4), 3);
  EXPECT_TRUE(M.ShortRead());
  M.ClearShortRead();
  // Through the bit engine: a word cut short, and a string without its terminator.
  TBitsEngine BE(M);
  M.SetPointer(Data, 3);
  M.SetPosition(2);
  // The word takes its low byte from Data[2], which is 3, and a zero high byte for the missing
  // one, giving 3.
  EXPECT_EQ(BE.ReadWord(), 3);
  EXPECT_TRUE(M.ShortRead());
  const uint8_t Text[] = {'a', 'b'};
  M.SetPointer(Text, 2);
  // Without a terminator the string ends at the data's end.
  EXPECT_EQ(BE.ReadString(), "ab");
  EXPECT_TRUE(M.ShortRead());
  // A position past the end reads an empty string.
  M.SetPointer(Text, 2);
  M.SetPosition(5);
  EXPECT_EQ(BE.ReadString(), "");
}

TEST(Files, PathsAndFiles) {
  EXPECT_TRUE(IsAbsolutePath("/x"));
  EXPECT_TRUE(IsAbsolutePath("c:\\x"));
  EXPECT_FALSE(IsAbsolutePath("x/y"));
  EXPECT_EQ(IncludeTrailingPathDelimiter("a"), "a/");
  EXPECT_EQ(IncludeTrailingPathDelimiter(""), "");
  EXPECT_EQ(ExtractRelativePath("/a/b/", "/a/b/c/d.dat"), "c/d.dat");
  // Leaving b and entering x takes one step up.
  EXPECT_EQ(ExtractRelativePath("/a/b/", "/a/x/"), "../x/");
  std::string T = GetTempDirectory();
  EXPECT_EQ(T.back(), '/');
  // The process id keeps the file name apart from other runs.
  std::string F = T + "quire-files-test-" + std::to_string(::getpid());
  WriteFileBytes(F, reinterpret_cast<const uint8_t*>("abc"), 3);
  EXPECT_TRUE(FileExists(F));
  EXPECT_EQ(ReadFileBytes(F), (std::vector<uint8_t>{'a', 'b', 'c'}));
  EXPECT_TRUE(DeleteFile(F));
  EXPECT_FALSE(FileExists(F));
  // Once the file is deleted, reading it throws EFOpenError.
  EXPECT_THROW(ReadFileBytes(F), EFOpenError);
}

} // namespace
