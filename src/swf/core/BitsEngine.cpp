/*
 * Implements the bit engine's out-of-line work: width and fixed-point helpers, the record writers
 * and their readers, strings and raw bytes, and the slow path of bit reading. Each record writer
 * computes one field width from its largest magnitude, writes it, writes the fields through
 * WriteBits, then pads to a byte with FlushLastByte. Each reader takes the fields in the same
 * order and drops the padding with FlushLastByte(false). BitBuffer and BitCount are shared by
 * every call: bit fields collect there until a byte completes, and byte writes such as WriteWord
 * flush them first.
 */
#include "swf/core/BitsEngine.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/Text.h"

namespace quire {

uint32_t GetBitsCount(uint32_t V) {
  // 0 for 0 and for values of 32 bits (the table of widths stops at 31).
  return V >= 0x80000000u ? 0 : static_cast<uint32_t>(std::bit_width(V));
}

// Magnitude bits plus Extra (callers pass 1 for the sign), or 0 for zero: -5 has magnitude 5,
// which needs 3 bits, so the result is 4, enough for -8..7.
uint32_t GetSignedBitsCount(int32_t V, int32_t Extra) {
  if (V == 0) return 0;
  uint32_t A = V < 0 ? 0u - static_cast<uint32_t>(V) : static_cast<uint32_t>(V);
  return GetBitsCount(A) + Extra;
}

// Negating as unsigned keeps INT32_MIN defined, giving 0x80000000 instead of overflowing.
static inline uint32_t Abs32(int32_t V) { return V < 0 ? 0u - static_cast<uint32_t>(V) : static_cast<uint32_t>(V); }

uint32_t MaxAbs(int32_t A, int32_t B) { return std::max(Abs32(A), Abs32(B)); }
uint32_t MaxAbs(int32_t A, int32_t B, int32_t C, int32_t D) { return std::max(MaxAbs(A, B), MaxAbs(C, D)); }

// 16.16 fixed point: 98304 (0x18000) gives 1.5.
float FixedToSingle(int32_t V) { return static_cast<float>(V / 65536.0); }
// Truncates toward zero instead of rounding.
int32_t SingleToFixed(float S) { return static_cast<int32_t>(std::trunc(static_cast<double>(S) * 65536.0)); }
// 8.8 with an unsigned integer byte: 0x0180 gives 1 + 128/256 = 1.5.
float Fixed8ToSingle(uint16_t W) { return static_cast<float>((W >> 8) + (W & 255) / 256.0); }

uint16_t SingleToFixed8(float S) {
  double T = std::trunc(static_cast<double>(S));
  double F = std::nearbyint((static_cast<double>(S) - T) * 256.0); // ties to even (default rounding mode)
  int32_t V = (static_cast<int32_t>(T) * 256) + static_cast<int32_t>(F);
  return static_cast<uint16_t>(V & 0xFFFF);
}

// Each pair is ordered min first, whatever corner order R has. Left/Right become X and Top/Bottom
// become Y, and scaling to twips comes after the ordering.
TSWFRectRec SWFRect(const TRect& R, bool ToTwips) {
  TSWFRectRec S{std::min(R.Left, R.Right), std::max(R.Left, R.Right), std::min(R.Top, R.Bottom), std::max(R.Top, R.Bottom)};
  if (ToTwips) {
    S.Xmin *= 20;
    S.Xmax *= 20;
    S.Ymin *= 20;
    S.Ymax *= 20;
  }
  return S;
}

TSWFMatrixRec SWFMatrix(bool HasScale, bool HasSkew, int32_t ScaleX, int32_t ScaleY, int32_t SkewX, int32_t SkewY,
                        int32_t TranslateX, int32_t TranslateY) {
  return {HasScale, HasSkew, ScaleX, ScaleY, SkewX, SkewY, TranslateX, TranslateY};
}

// ---- writing ----

void TBitsEngine::WriteSingle(float S) {
  // The float's IEEE bits go out as a little-endian UI32.
  uint32_t D;
  std::memcpy(&D, &S, 4);
  WriteDWord(D);
}

void TBitsEngine::WriteRGB(const TSWFRGBRec& C) {
  PutByte(C.R);
  PutByte(C.G);
  PutByte(C.B);
}

void TBitsEngine::WriteRGBA(const TSWFRGBARec& C) {
  PutByte(C.R);
  PutByte(C.G);
  PutByte(C.B);
  PutByte(C.A);
}

void TBitsEngine::WriteRect(const TSWFRectRec& R) {
  // One width covers all four fields: for 0..11000 twips, 11000 needs 14 bits, so N is 15. An
  // all-zero rect gives N 0, and only the 5-bit count is written.
  uint32_t N = GetSignedBitsCount(static_cast<int32_t>(MaxAbs(R.Xmin, R.Xmax, R.Ymin, R.Ymax)), 1);
  WriteBits(N, 5);
  WriteBits(R.Xmin, N);
  WriteBits(R.Xmax, N);
  WriteBits(R.Ymin, N);
  WriteBits(R.Ymax, N);
  FlushLastByte(true);
}

void TBitsEngine::WriteMatrix(const TSWFMatrixRec& M) {
  WriteBit(M.HasScale);
  if (M.HasScale) {
    uint32_t N = GetSignedBitsCount(static_cast<int32_t>(MaxAbs(M.ScaleX, M.ScaleY)), 1);
    WriteBits(N, 5);
    WriteBits(M.ScaleX, N);
    WriteBits(M.ScaleY, N);
  }
  WriteBit(M.HasSkew);
  if (M.HasSkew) {
    uint32_t N = GetSignedBitsCount(static_cast<int32_t>(MaxAbs(M.SkewX, M.SkewY)), 1);
    WriteBits(N, 5);
    // SkewY (RotateSkew0) is written before SkewX, the order in which ReadMatrix reads them.
    WriteBits(M.SkewY, N);
    WriteBits(M.SkewX, N);
  }
  uint32_t N = GetSignedBitsCount(static_cast<int32_t>(MaxAbs(M.TranslateX, M.TranslateY)), 1);
  WriteBits(N, 5);
  // With width 0 no translate fields are written; ReadSBits returns 0 for width 0, so both read
  // back as 0.
  if (N > 0) {
    WriteBits(M.TranslateX, N);
    WriteBits(M.TranslateY, N);
  }
  FlushLastByte(true);
}

void TBitsEngine::WriteColorTransform(const TSWFColorTransformRec& C) {
  int32_t A = C.HasAlpha ? 1 : 0;
  uint32_t NAdd = 0, NMult = 0;
  // The alpha terms are multiplied by A, so they widen N only when HasAlpha. Add and Mult share
  // the larger width in a 4-bit field.
  if (C.HasAdd) NAdd = GetSignedBitsCount(static_cast<int32_t>(MaxAbs(C.AddR, C.AddG, C.AddB, C.AddA * A)), 1);
  if (C.HasMult) NMult = GetSignedBitsCount(static_cast<int32_t>(MaxAbs(C.MultR, C.MultG, C.MultB, C.MultA * A)), 1);
  uint32_t N = std::max(NAdd, NMult);
  WriteBit(C.HasAdd);
  WriteBit(C.HasMult);
  if (C.HasAdd || C.HasMult) {
    WriteBits(N, 4);
    // Mult terms precede Add terms even though the HasAdd flag is written first;
    // ReadColorTransform uses the same order.
    if (C.HasMult) {
      WriteBits(static_cast<int32_t>(C.MultR), N);
      WriteBits(static_cast<int32_t>(C.MultG), N);
      WriteBits(static_cast<int32_t>(C.MultB), N);
      if (C.HasAlpha) WriteBits(static_cast<int32_t>(C.MultA), N);
    }
    if (C.HasAdd) {
      WriteBits(static_cast<int32_t>(C.AddR), N);
      WriteBits(static_cast<int32_t>(C.AddG), N);
      WriteBits(static_cast<int32_t>(C.AddB), N);
      if (C.HasAlpha) WriteBits(static_cast<int32_t>(C.AddA), N);
    }
  }
  FlushLastByte(true);
}

void TBitsEngine::WriteString(const std::string& S, bool NullTerminate, bool UTF8) {
  // Conversion happens only when it is asked for and the code page is not already UTF-8.
  if (UTF8 && !SystemCodePageIsUTF8()) {
    std::string U = SystemToUTF8(S);
    WriteBytes(U.data(), U.size(), NullTerminate);
  } else {
    WriteBytes(S.data(), S.size(), NullTerminate);
  }
}

void TBitsEngine::WriteBytes(const void* Data, size_t Count, bool NullTerminate) {
  const auto* P = static_cast<const uint8_t*>(Data);
  // Byte-aligned data goes out as one block; with bits pending, each byte goes through WriteByte
  // so it is shifted in behind them.
  if (BitCount == 0) {
    if (Count > 0) {
      if (Mem) Mem->Write(P, static_cast<int64_t>(Count));
      else Stream->WriteBuffer(P, static_cast<int64_t>(Count));
    }
  } else {
    for (size_t I = 0; I < Count; ++I) WriteByte(P[I]);
  }
  if (NullTerminate) WriteByte(0);
}

// ---- reading ----

uint32_t TBitsEngine::ReadBitsMore(uint32_t N) {
  // ReadBits also sends N of 0 here (N - 1 wraps), so this return covers it.
  if (N < 1) return 0;
  if (N > 32) N = 32;
  if (N <= BitCount) {
    BitCount = static_cast<uint8_t>(BitCount - N);
    uint32_t Result = static_cast<uint32_t>(BitBuffer >> BitCount);
    BitBuffer = static_cast<uint8_t>(BitBuffer & (0xFF >> (8 - BitCount)));
    return Result;
  }
  // The whole bytes the field needs, at once when the memory holds them all.
  uint32_t Bytes = (N - BitCount + 7) / 8; // 1..4
  // Example: with BitCount 3 and N 13, Bytes is 2 and Acc holds 19 bits. Rest is 6, the top 13
  // bits are returned and the low 6 stay pending. The load takes 8 bytes but consumes only Bytes,
  // and the byte swap puts the first stream byte on top.
  if (Mem && Mem->Remaining() >= 8) { // the bytes as one big-endian load (8 are there to read)
    const uint8_t* P = Mem->ReadInPlace(Bytes);
    uint64_t W;
    std::memcpy(&W, P, 8);
    uint64_t Acc = (static_cast<uint64_t>(BitBuffer) << (8 * Bytes)) | (__builtin_bswap64(W) >> (64 - 8 * Bytes));
    uint32_t Rest = BitCount + 8 * Bytes - N;
    BitCount = static_cast<uint8_t>(Rest);
    BitBuffer = static_cast<uint8_t>(Acc & ((1u << Rest) - 1));
    return static_cast<uint32_t>((Acc >> Rest) & (N == 32 ? 0xFFFFFFFFull : (1ull << N) - 1));
  }
  // The same assembly one byte at a time, when fewer than 8 bytes are left but the field's bytes
  // are still there.
  if (const uint8_t* P = Mem ? Mem->ReadInPlace(Bytes) : nullptr) {
    uint64_t Acc = BitBuffer;
    for (uint32_t I = 0; I < Bytes; ++I) Acc = (Acc << 8) | P[I];
    uint32_t Rest = BitCount + 8 * Bytes - N;
    BitCount = static_cast<uint8_t>(Rest);
    BitBuffer = static_cast<uint8_t>(Acc & ((1u << Rest) - 1));
    return static_cast<uint32_t>((Acc >> Rest) & (N == 32 ? 0xFFFFFFFFull : (1ull << N) - 1));
  }
  // Any other stream, or memory too short for the field: each step moves all pending bits into
  // place in Result and refills with a whole byte from ReadByte. The last step takes only the top
  // Need bits.
  uint32_t Result = 0, Need = N;
  while (Need > BitCount) {
    Result |= static_cast<uint32_t>(static_cast<uint64_t>(BitBuffer) << (Need - BitCount));
    Need -= BitCount;
    BitBuffer = ReadByte();
    BitCount = 8;
  }
  Result |= static_cast<uint32_t>(BitBuffer >> (BitCount - Need));
  BitCount = static_cast<uint8_t>(BitCount - Need);
  BitBuffer = static_cast<uint8_t>(BitBuffer & (0xFF >> (8 - BitCount)));
  return Result;
}

float TBitsEngine::ReadSingle() {
  uint32_t D = ReadDWord();
  float S;
  std::memcpy(&S, &D, 4);
  return S;
}

std::string TBitsEngine::ReadString() {
  std::string S;
  // The zero byte is consumed but not kept; without one, the rest of the memory becomes the
  // string.
  if (Mem) {
    const uint8_t* P = Mem->Memory() + Mem->Position();
    int64_t Left = std::max<int64_t>(Mem->Remaining(), 0); // a position past the end has nothing left
    const void* Z = Left > 0 ? std::memchr(P, 0, static_cast<size_t>(Left)) : nullptr;
    int64_t Len = Z ? static_cast<const uint8_t*>(Z) - P : Left;
    S.assign(reinterpret_cast<const char*>(P), static_cast<size_t>(Len));
    Mem->Seek(Z ? Len + 1 : Len, TSeekOrigin::soCurrent);
    if (!Z) Mem->NoteShortRead(); // no terminator before the end
    return S;
  }
  // Byte by byte until a zero byte, or until a read leaves the position unchanged.
  while (true) {
    int64_t Before = Stream->Position();
    uint8_t B = ReadByte();
    if (B == 0) break;
    S += static_cast<char>(B);
    if (Stream->Position() == Before) break; // end of stream
  }
  return S;
}

// Always consumes Len bytes and keeps what precedes the first zero: Len 5 over "ab", 0, "cd" gives
// "ab". Missing bytes read as zeros and so shorten the string too.
std::string TBitsEngine::ReadLengthString(uint32_t Len) {
  std::string S(Len, '\0');
  ReadBytes(S.data(), Len);
  size_t Z = S.find('\0');
  if (Z != std::string::npos) S.resize(Z);
  return S;
}

size_t TBitsEngine::ReadBytes(void* Buffer, size_t Count) {
  if (Count == 0) return 0;
  // A negative count counts as nothing read, and the unfilled tail is zeroed.
  int64_t Got = Mem ? Mem->Read(Buffer, static_cast<int64_t>(Count)) : Stream->Read(Buffer, static_cast<int64_t>(Count));
  if (Got < 0) Got = 0;
  if (static_cast<size_t>(Got) < Count) std::memset(static_cast<uint8_t*>(Buffer) + Got, 0, Count - static_cast<size_t>(Got));
  return static_cast<size_t>(Got);
}

TSWFRGBRec TBitsEngine::ReadRGB() {
  TSWFRGBRec C;
  C.R = ReadByte();
  C.G = ReadByte();
  C.B = ReadByte();
  return C;
}

TSWFRGBARec TBitsEngine::ReadRGBA() {
  TSWFRGBARec C;
  C.R = ReadByte();
  C.G = ReadByte();
  C.B = ReadByte();
  C.A = ReadByte();
  return C;
}

// Xmin, Xmax, Ymin, Ymax fill Left, Right, Top, Bottom; the padding bits are dropped without
// writing.
TRect TBitsEngine::ReadRect() {
  uint32_t N = ReadBits(5);
  TRect R;
  R.Left = ReadSBits(N);
  R.Right = ReadSBits(N);
  R.Top = ReadSBits(N);
  R.Bottom = ReadSBits(N);
  FlushLastByte(false);
  return R;
}

TSWFMatrixRec TBitsEngine::ReadMatrix() {
  TSWFMatrixRec M;
  M.HasScale = ReadBits(1) == 1;
  if (M.HasScale) {
    uint32_t N = ReadBits(5);
    M.ScaleX = ReadSBits(N);
    M.ScaleY = ReadSBits(N);
  }
  M.HasSkew = ReadBits(1) == 1;
  if (M.HasSkew) {
    uint32_t N = ReadBits(5);
    M.SkewY = ReadSBits(N);
    M.SkewX = ReadSBits(N);
  }
  uint32_t N = ReadBits(5);
  M.TranslateX = ReadSBits(N);
  M.TranslateY = ReadSBits(N);
  FlushLastByte(false);
  return M;
}

// Only fields whose flag is set are assigned, and the alpha terms only with WithAlpha; the rest
// keep whatever C held. HasAlpha comes from the caller, not the stream, and each value is cut to
// int16.
void TBitsEngine::ReadColorTransform(TSWFColorTransformRec& C, bool WithAlpha) {
  C.HasAdd = ReadBits(1) == 1;
  C.HasMult = ReadBits(1) == 1;
  C.HasAlpha = WithAlpha;
  if (C.HasAdd || C.HasMult) {
    uint32_t N = ReadBits(4);
    if (C.HasMult) {
      C.MultR = static_cast<int16_t>(ReadSBits(N));
      C.MultG = static_cast<int16_t>(ReadSBits(N));
      C.MultB = static_cast<int16_t>(ReadSBits(N));
      if (WithAlpha) C.MultA = static_cast<int16_t>(ReadSBits(N));
    }
    if (C.HasAdd) {
      C.AddR = static_cast<int16_t>(ReadSBits(N));
      C.AddG = static_cast<int16_t>(ReadSBits(N));
      C.AddB = static_cast<int16_t>(ReadSBits(N));
      if (WithAlpha) C.AddA = static_cast<int16_t>(ReadSBits(N));
    }
  }
  FlushLastByte(false);
}

} // namespace quire
