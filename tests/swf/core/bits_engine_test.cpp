/*
 * Checks TBitsEngine's bit packing against exact byte images. Written runs a lambda on an engine
 * and returns the bytes to compare. Reads wrap a fixed buffer in a TMemoryStream through
 * SetPointer. Bit fields are packed most significant bit first, while WriteWord and WriteDWord
 * emit little-endian bytes. The tests also pin how pending bits mix with byte writes, what reads
 * past the end return, and several free helpers for bit counts, fixed-point conversion and
 * rectangle and colour construction.
 */
#include <gtest/gtest.h>

#include "swf/core/BitsEngine.h"
#include "test_support.h"

using namespace quire;
using quire::test::Bytes;
using quire::test::Written;

namespace {

// Each row pairs a write sequence with the exact bytes it must produce. In the first row, 101 and
// then 1 are written, and FlushLastByte(true) pads with zeros: 1011 0000 = 0xB0. In the flushed
// pending-byte row, 101 plus eight ones gives 1011 1111 = 0xBF. The last three ones then flush as
// 1110 0000 = 0xE0.
TEST(BitsEngineWrite, BitLayouts) {
  struct Case {
    const char* Name;
    // The calls are chained with the comma operator, which evaluates left to right, so the writes
    // happen in the order shown.
    std::function<void(TBitsEngine&)> Fn;
    // Holds the whole output, so bits never flushed are absent from it. In the unflushed
    // pending-byte row only 0xFF appears: 111 plus the first five bits of 0xFF.
    Bytes Expect;
  } Cases[] = {
      {"bits then flush", [](TBitsEngine& B) { B.WriteBits(5u, 3), B.WriteBits(1u, 1), B.FlushLastByte(true); }, {0xB0}},
      {"16 bits big-endian", [](TBitsEngine& B) { B.WriteBits(0xABCDu, 16); }, {0xAB, 0xCD}},
      {"word little-endian", [](TBitsEngine& B) { B.WriteWord(0xABCD); }, {0xCD, 0xAB}},
      {"dword little-endian", [](TBitsEngine& B) { B.WriteDWord(0x01020304); }, {0x04, 0x03, 0x02, 0x01}},
      {"32 bits big-endian", [](TBitsEngine& B) { B.WriteBits(0x01020304u, 32); }, {0x01, 0x02, 0x03, 0x04}},
      // Three pending bits then a byte: bit-packed, 3 bits stay pending.
      {"byte while pending", [](TBitsEngine& B) { B.WriteBits(7u, 3), B.WriteByte(0xFF); }, {0xFF}},
      {"byte while pending, flushed", [](TBitsEngine& B) { B.WriteBits(5u, 3), B.WriteByte(0xFF), B.FlushLastByte(true); }, {0xBF, 0xE0}},
      {"word pads first", [](TBitsEngine& B) { B.WriteBits(5u, 3), B.WriteWord(0x1234); }, {0xA0, 0x34, 0x12}},
      {"zero rect", [](TBitsEngine& B) { B.WriteRect(TSWFRectRec{}); }, {0x00}},
      // Nbits 15: 0, 11000, 0, 8000 -> the classic 550x400 frame.
      {"frame rect", [](TBitsEngine& B) { B.WriteRect(TSWFRectRec{0, 11000, 0, 8000}); }, {0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00}},
      {"identity matrix", [](TBitsEngine& B) { B.WriteMatrix(TSWFMatrixRec{}); }, {0x00}},
      {"cxform no flags", [](TBitsEngine& B) { B.WriteColorTransform(TSWFColorTransformRec{}); }, {0x00}},
      {"rgb and rgba", [](TBitsEngine& B) { B.WriteRGB({1, 2, 3}), B.WriteRGBA({4, 5, 6, 7}); }, {1, 2, 3, 4, 5, 6, 7}},
      {"string", [](TBitsEngine& B) { B.WriteString("ab"); }, {'a', 'b', 0}},
      {"string unterminated", [](TBitsEngine& B) { B.WriteString("ab", false); }, {'a', 'b'}},
      // Over 32 bits at once: 3 pending bits, then 45 more fill six bytes exactly.
      {"long field after pending bits", [](TBitsEngine& B) { B.WriteBits(5u, 3), B.WriteBitsLong(0x123456789ABull, 45); },
       {0xA1, 0x23, 0x45, 0x67, 0x89, 0xAB}},
      {"more than 32 bits asked of WriteBits: 32", [](TBitsEngine& B) { B.WriteBits(0xFFFFFFFFu, 40); }, {0xFF, 0xFF, 0xFF, 0xFF}},
  };
  // Worked long-field row: 0x123456789AB has 44 significant bits, so the 45-bit field starts with
  // one zero. After 101 the stream is 1010 0001 0010 0011..., which is A1 23 45 67 89 AB. The
  // frame rect row writes a 5-bit count 01111 and then four 15-bit fields, 65 bits in all, padded
  // to 9 bytes.
  for (auto& C : Cases) EXPECT_EQ(Written(C.Fn), C.Expect) << C.Name;
}

TEST(BitsEngineWrite, ColorTransformMultOnlyIsFiveBytes) {
  TSWFColorTransformRec C;
  C.HasMult = true;
  // As a signed field, 256 needs a sign bit above its nine value bits. That is where the field
  // width of 10 comes from.
  C.MultR = C.MultG = C.MultB = 256;
  Bytes B = Written([&](TBitsEngine& E) { E.WriteColorTransform(C); });
  // 01 (flags) 1010 (N=10) then 0100000000 x3, padded: 36 bits -> 5 bytes.
  EXPECT_EQ(B, (Bytes{0x69, 0x00, 0x40, 0x10, 0x00}));
}

// 11111 read as 5 signed bits sign-extends to -1. A zero-width read returns 0 and consumes
// nothing. FlushLastByte(false) then drops the three bits left in the first byte, so the next
// field starts at 0x78: 01111 = 15.
TEST(BitsEngineRead, SignedBitsAndAlignment) {
  TMemoryStream M;
  uint8_t Data[] = {0xF8, 0x78}; // 11111 000 | 01111 000
  M.SetPointer(Data, 2);
  TBitsEngine BE(M);
  EXPECT_EQ(BE.ReadSBits(5), -1);
  EXPECT_EQ(BE.ReadSBits(0), 0);
  BE.FlushLastByte(false);
  EXPECT_EQ(BE.ReadSBits(5), 15);
  EXPECT_EQ(M.Position(), 2);
}

// A read that ends exactly on a byte boundary leaves no buffered bits. The engine does not fetch
// the next byte ahead of need, so the stream stays at 1.
TEST(BitsEngineRead, ExactBitsReadNoFreshByte) {
  TMemoryStream M;
  uint8_t Data[] = {0xAB, 0xCD};
  M.SetPointer(Data, 2);
  TBitsEngine BE(M);
  EXPECT_EQ(BE.ReadBits(8), 0xABu);
  EXPECT_EQ(M.Position(), 1);
  EXPECT_EQ(BE.BitCount, 0);
}

// A zero-size rect is just its 5-bit count of 0, padded to one byte, so 0x55 is left unread.
TEST(BitsEngineRead, ZeroRectConsumesOneByte) {
  TMemoryStream M;
  uint8_t Data[] = {0x00, 0x55};
  M.SetPointer(Data, 2);
  TBitsEngine BE(M);
  EXPECT_EQ(BE.ReadRect(), TRect{});
  EXPECT_EQ(M.Position(), 1);
}

// ReadString consumes the terminating zero, which is why the following ReadByte sees 'c'.
TEST(BitsEngineRead, StringsAndPastTheEnd) {
  TMemoryStream M;
  uint8_t Data[] = {'a', 'b', 0, 'c'};
  M.SetPointer(Data, 4);
  TBitsEngine BE(M);
  EXPECT_EQ(BE.ReadString(), "ab");
  EXPECT_EQ(BE.ReadByte(), 'c');
  // Past the end: zeros, and an unterminated string stops at the end.
  EXPECT_EQ(BE.ReadDWord(), 0u);
  EXPECT_EQ(BE.ReadString(), "");
  M.SetPosition(0);
  // ReadLengthString advances by the full length given, 4 bytes, yet the result stops at the
  // embedded zero.
  EXPECT_EQ(BE.ReadLengthString(4), "ab");
  EXPECT_EQ(M.Position(), 4);
}

// Each matrix is written and read back. The stream must then sit exactly at the end, so the reader
// consumes the same padding the writer adds.
TEST(BitsEngine, RecordRoundTrips) {
  std::vector<TSWFMatrixRec> Matrices = {
      {},
      {false, false, 0, 0, 0, 0, 100, -100},
      {true, false, 65536, -32768, 0, 0, 0, 0},
      {true, true, 65536, 65536, -3000, 12, 1 << 20, -(1 << 20)},
  };
  for (auto& M : Matrices) {
    Bytes B = Written([&](TBitsEngine& E) { E.WriteMatrix(M); });
    TMemoryStream S;
    S.SetPointer(B.data(), static_cast<int64_t>(B.size()));
    TBitsEngine R(S);
    EXPECT_EQ(R.ReadMatrix(), M);
    EXPECT_EQ(S.Position(), static_cast<int64_t>(B.size()));
  }
  TSWFColorTransformRec C;
  // Every flag is set, with add terms at the limits -255 and 255 and multipliers at 0 and 256, so
  // each field width is exercised.
  C.HasAdd = C.HasMult = C.HasAlpha = true;
  C.AddR = -255, C.AddG = 3, C.AddB = 0, C.AddA = 255;
  C.MultR = 256, C.MultG = 0, C.MultB = 128, C.MultA = 1;
  Bytes B = Written([&](TBitsEngine& E) { E.WriteColorTransform(C); });
  TMemoryStream S;
  S.SetPointer(B.data(), static_cast<int64_t>(B.size()));
  TBitsEngine R(S);
  TSWFColorTransformRec Back;
  R.ReadColorTransform(Back, true);
  EXPECT_EQ(Back, C);
}

TEST(BitsEngine, FreeFunctions) {
  EXPECT_EQ(GetBitsCount(0), 0u);
  EXPECT_EQ(GetBitsCount(1), 1u);
  EXPECT_EQ(GetBitsCount(255), 8u);
  EXPECT_EQ(GetBitsCount(256), 9u);
  EXPECT_EQ(GetBitsCount(0x80000000u), 0u);
  struct {
    int32_t V;
    uint32_t N;
  } Signed[] = {{0, 0}, {1, 2}, {-1, 2}, {3, 3}, {4, 4}, {-4, 4}, {-2, 3}};
  // Each negative value gets the same count as its magnitude shown here: 1 and -1 both give 2, and
  // 4 and -4 both give 4.
  for (auto& S : Signed) EXPECT_EQ(GetSignedBitsCount(S.V, 1), S.N) << S.V;
  EXPECT_FLOAT_EQ(Fixed8ToSingle(0x0180), 1.5f);
  // 8.8 fixed point: 1.5 * 256 = 384 = 0x0180. -0.5 gives -128, which as 16 bits is 0xFF80. 29.97
  // * 256 = 7672.3, stored as 7672 = 0x1DF8.
  EXPECT_EQ(SingleToFixed8(1.5f), 0x0180);
  EXPECT_EQ(SingleToFixed8(-0.5f), 0xFF80);
  EXPECT_EQ(SingleToFixed8(12.5f), 0x0C80);
  EXPECT_EQ(SingleToFixed8(29.97f), 0x1DF8);
  // 16.16 fixed point: -1.5 * 65536 = -98304.
  EXPECT_EQ(SingleToFixed(-1.5f), -98304);
  // Bits are numbered from 1 at the least significant end, so 0x0080 is bit 8.
  EXPECT_TRUE(CheckBit(0x0001, 1));
  EXPECT_TRUE(CheckBit(0x0080, 8));
  EXPECT_FALSE(CheckBit(0x0080, 7));
  // The TRect's x values 100 and 10 become Xmin 10 and Xmax 100, and its y values are ordered the
  // same way. Passing true multiplies by 20, giving 200, 2000, 0 and 1000.
  TSWFRectRec R = SWFRect(TRect{100, 50, 10, 0}, false);
  EXPECT_EQ(R, (TSWFRectRec{10, 100, 0, 50}));
  EXPECT_EQ(SWFRect(TRect{100, 50, 10, 0}, true), (TSWFRectRec{200, 2000, 0, 1000}));
  // The lowest byte of the packed value is red.
  EXPECT_EQ(SWFRGB(0x00030201u), (TSWFRGBRec{1, 2, 3}));
}

} // namespace
