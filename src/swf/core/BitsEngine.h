// The bit engine: the single reader and writer of SWF primitive values, and the value records
// and free functions every writer shares.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/Streams.h"

namespace quire {

struct TSWFRectRec {
  int32_t Xmin = 0, Xmax = 0, Ymin = 0, Ymax = 0;
  bool operator==(const TSWFRectRec&) const = default;
};

struct TRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const TRect&) const = default;
};

struct TSWFRGBRec {
  uint8_t R = 0, G = 0, B = 0;
  bool operator==(const TSWFRGBRec&) const = default;
};

struct TSWFRGBARec {
  uint8_t R = 0, G = 0, B = 0, A = 0;
  bool operator==(const TSWFRGBARec&) const = default;
  uint32_t AsInteger() const { return R | (G << 8) | (B << 16) | (static_cast<uint32_t>(A) << 24); }
};

struct TSWFMatrixRec {
  bool HasScale = false, HasSkew = false;
  int32_t ScaleX = 0, ScaleY = 0; // 16.16
  int32_t SkewX = 0, SkewY = 0;   // 16.16; SkewY is RotateSkew0, SkewX RotateSkew1
  int32_t TranslateX = 0, TranslateY = 0;
  bool operator==(const TSWFMatrixRec&) const = default;
};

struct TSWFColorTransformRec {
  int16_t AddR = 0, AddG = 0, AddB = 0, AddA = 0;
  int16_t MultR = 0, MultG = 0, MultB = 0, MultA = 0;
  bool HasAdd = false, HasMult = false, HasAlpha = false;
  bool operator==(const TSWFColorTransformRec&) const = default;
};

// Free functions.
uint32_t GetBitsCount(uint32_t V);
uint32_t GetSignedBitsCount(int32_t V, int32_t Extra);
uint32_t MaxAbs(int32_t A, int32_t B);
uint32_t MaxAbs(int32_t A, int32_t B, int32_t C, int32_t D);
inline bool CheckBit(uint16_t V, int N) { return (V >> (N - 1)) & 1; }
float FixedToSingle(int32_t V);
int32_t SingleToFixed(float S);
float Fixed8ToSingle(uint16_t W);
uint16_t SingleToFixed8(float S);
inline TSWFRGBRec SWFRGB(uint8_t R, uint8_t G, uint8_t B) { return {R, G, B}; }
inline TSWFRGBRec SWFRGB(uint32_t Color) {
  return {static_cast<uint8_t>(Color & 255), static_cast<uint8_t>((Color >> 8) & 255), static_cast<uint8_t>((Color >> 16) & 255)};
}
inline TSWFRGBARec SWFRGBA(uint8_t R, uint8_t G, uint8_t B, uint8_t A) { return {R, G, B, A}; }
TSWFRectRec SWFRect(const TRect& R, bool ToTwips);
TSWFMatrixRec SWFMatrix(bool HasScale, bool HasSkew, int32_t ScaleX, int32_t ScaleY, int32_t SkewX, int32_t SkewY,
                        int32_t TranslateX, int32_t TranslateY);

// Reads and writes SWF primitives on a stream it does not own. When the stream is a memory
// stream, bytes move through its inline accessors (no virtual call per byte). Reads past the end
// of the stream yield zeros.
class TBitsEngine {
public:
  explicit TBitsEngine(TStream& AStream) : Stream(&AStream), Mem(AStream.AsMemoryStream()) {}

  TStream* Stream;     // not owned
  uint8_t BitBuffer = 0;
  uint8_t BitCount = 0;

  // ---- writing ----
  // The low N bits of Value (N up to 32), most significant first.
  void WriteBits(uint32_t Value, uint32_t N) {
    if (N >= 1 && N < 8u - BitCount) { // stays within the pending byte
      BitBuffer = static_cast<uint8_t>((BitBuffer << N) | (Value & ((1u << N) - 1)));
      BitCount = static_cast<uint8_t>(BitCount + N);
      return;
    }
    WriteBitsLong(Value, N > 32 ? 32 : N);
  }
  // The same for N up to 56 bits: a whole record's fields composed into one value. Inline: the
  // edge records of shapes and glyphs go through it by the hundred thousand.
  void WriteBitsLong(uint64_t Value, uint32_t N) {
    if (N == 0) return;
    if (N > 56) N = 56;
    // The pending bits (BitCount of them, in BitBuffer) followed by the N new ones: at most 63.
    const uint64_t V = Value & ((1ull << N) - 1);
    const uint64_t Acc = (static_cast<uint64_t>(BitBuffer) << N) | V;
    const uint32_t Total = BitCount + N;
    if (Total < 8) {
      BitBuffer = static_cast<uint8_t>(Acc);
      BitCount = static_cast<uint8_t>(Total);
      return;
    }
    const uint32_t Rest = Total % 8, Bytes = Total / 8; // 1..7 whole bytes go out
    // The bytes most significant first: the value's top byte moved to the front, as one store.
    const uint64_t BigEndian = __builtin_bswap64((Acc >> Rest) << (64 - 8 * Bytes));
    BitBuffer = static_cast<uint8_t>(Acc & ((1u << Rest) - 1));
    BitCount = static_cast<uint8_t>(Rest);
    if (uint8_t* Dst = Mem ? Mem->AppendRoom(8) : nullptr) { // all 8 stored, Bytes of them kept
      std::memcpy(Dst, &BigEndian, 8);
      Mem->CommitWrite(Bytes);
      return;
    }
    uint8_t Out[8];
    std::memcpy(Out, &BigEndian, 8);
    PutBytes(Out, Bytes);
  }
  void WriteBits(int32_t Value, uint32_t N) { WriteBits(static_cast<uint32_t>(Value), N); }
  void WriteBits(uint16_t Value, uint32_t N) { WriteBits(static_cast<uint32_t>(Value), N); }
  void WriteBits(uint8_t Value, uint32_t N) { WriteBits(static_cast<uint32_t>(Value), N); }
  void WriteBit(bool Flag) { WriteBits(static_cast<uint32_t>(Flag ? 1 : 0), 1); }
  void FlushLastByte(bool Write = true) {
    if (BitCount > 0 && Write) WriteBits(0u, 8u - BitCount);
    BitBuffer = 0;
    BitCount = 0;
  }
  void WriteByte(uint8_t B) {
    if (BitCount == 0) PutByte(B);
    else WriteBits(static_cast<uint32_t>(B), 8);
  }
  void WriteWord(uint16_t W) {
    FlushLastByte(true);
    const uint8_t B[2] = {static_cast<uint8_t>(W), static_cast<uint8_t>(W >> 8)};
    PutBytes(B, 2);
  }
  void WriteDWord(uint32_t D) {
    FlushLastByte(true);
    const uint8_t B[4] = {static_cast<uint8_t>(D), static_cast<uint8_t>(D >> 8), static_cast<uint8_t>(D >> 16),
                          static_cast<uint8_t>(D >> 24)};
    PutBytes(B, 4);
  }
  void WriteFixed(float S) { WriteDWord(static_cast<uint32_t>(SingleToFixed(S))); }
  void WriteSingle(float S);
  void WriteRGB(const TSWFRGBRec& C);
  void WriteRGBA(const TSWFRGBARec& C);
  void WriteRect(const TSWFRectRec& R);
  void WriteRect(const TRect& R) { WriteRect(SWFRect(R, false)); }
  void WriteMatrix(const TSWFMatrixRec& M);
  void WriteColorTransform(const TSWFColorTransformRec& C);
  // The bytes of S (converted from the system code page to UTF-8 when UTF8), each through
  // WriteByte, then a zero byte when NullTerminate.
  void WriteString(const std::string& S, bool NullTerminate = true, bool UTF8 = false);
  void WriteBytes(const void* Data, size_t Count, bool NullTerminate = false);

  // ---- reading ----
  uint32_t ReadBits(uint32_t N) {
    if (N - 1 < BitCount) { // 1..BitCount bits: all pending already
      BitCount = static_cast<uint8_t>(BitCount - N);
      uint32_t Result = static_cast<uint32_t>(BitBuffer >> BitCount);
      BitBuffer = static_cast<uint8_t>(BitBuffer & (0xFF >> (8 - BitCount)));
      return Result;
    }
    return ReadBitsMore(N);
  }
  int32_t ReadSBits(uint32_t N) {
    if (N == 0) return 0;
    uint32_t V = ReadBits(N);
    if (N < 32 && (V >> (N - 1)) & 1) V |= ~((1u << N) - 1);
    return static_cast<int32_t>(V);
  }
  uint8_t ReadByte() { return Mem ? Mem->ReadByteFast() : GetByteSlow(); }
  uint16_t ReadWord() {
    if (const uint8_t* P = Mem ? Mem->ReadInPlace(2) : nullptr) return static_cast<uint16_t>(P[0] | (P[1] << 8));
    uint16_t B0 = ReadByte();
    uint16_t B1 = ReadByte();
    return static_cast<uint16_t>(B0 | (B1 << 8));
  }
  uint32_t ReadDWord() {
    if (const uint8_t* P = Mem ? Mem->ReadInPlace(4) : nullptr)
      return P[0] | (P[1] << 8) | (P[2] << 16) | (static_cast<uint32_t>(P[3]) << 24);
    uint32_t B0 = ReadByte(), B1 = ReadByte(), B2 = ReadByte(), B3 = ReadByte();
    return B0 | (B1 << 8) | (B2 << 16) | (B3 << 24);
  }
  float ReadFixed() { return FixedToSingle(static_cast<int32_t>(ReadDWord())); }
  float ReadSingle();
  std::string ReadString();
  std::string ReadLengthString(uint32_t Len);
  TSWFRGBRec ReadRGB();
  TSWFRGBARec ReadRGBA();
  TRect ReadRect();
  TSWFMatrixRec ReadMatrix();
  void ReadColorTransform(TSWFColorTransformRec& C, bool WithAlpha);
  // Reads Count bytes into Buffer (zeros for what the stream does not hold); returns the count
  // actually present.
  size_t ReadBytes(void* Buffer, size_t Count);

  // Bytes left after the current position (bit buffer aside); the bound every length field is
  // checked against before it allocates.
  int64_t BytesLeft() const { return Mem ? Mem->Remaining() : Stream->Size() - Stream->Position(); }

private:
  uint32_t ReadBitsMore(uint32_t N);
  void PutByte(uint8_t B) {
    if (Mem) Mem->WriteByteFast(B);
    else Stream->WriteBuffer(&B, 1);
  }
  void PutBytes(const uint8_t* B, int64_t N) {
    if (Mem) Mem->WriteFast(B, N);
    else Stream->WriteBuffer(B, N);
  }
  uint8_t GetByteSlow() {
    uint8_t B = 0;
    Stream->Read(&B, 1);
    return B;
  }
  TMemoryStream* Mem; // Stream as a memory stream, or null
};

} // namespace quire
