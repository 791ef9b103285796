/*
 * Computes MD5 digests and the "$1$" MD5-crypt password hash built on them. A TMD5Context is set
 * up by MD5Init, fed by any number of MD5Update calls, and read out and wiped by MD5Final.
 * Transform mixes each complete 64-byte block into the four state words. MD5Crypt runs several
 * such contexts in a fixed order over the password, the magic and the salt, rehashes the digest
 * 1000 times, and spells the final 16 bytes in the 64-character alphabet.
 */
#include "swf/core/MD5.h"

#include <cstring>
#include <random>

namespace quire {

namespace {
// Sixty-four characters indexed by six-bit values, used both for random salts and for spelling the
// hash.
const char Alphabet[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Rotates left by N. Every N here comes from R, which holds values from 4 to 23, so neither shift
// is by 0 or 32.
inline uint32_t Rol(uint32_t X, int N) { return (X << N) | (X >> (32 - N)); }

void Transform(uint32_t S[4], const uint8_t Block[64]) {
  static const uint32_t K[64] = {
      0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
      0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
      0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
      0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
      0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
      0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
      0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
      0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
  static const int R[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 5, 9,  14, 20, 5, 9,
                            14, 20, 5, 9, 14, 20, 5, 9,  14, 20, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            4, 11, 16, 23, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
  uint32_t M[16];
  for (int I = 0; I < 16; ++I)
    M[I] = Block[4 * I] | (Block[4 * I + 1] << 8) | (Block[4 * I + 2] << 16) | (static_cast<uint32_t>(Block[4 * I + 3]) << 24);
  uint32_t A = S[0], B = S[1], C = S[2], D = S[3];
  // Runs 64 steps in four groups of sixteen, each group with its own mixing function and word
  // order G. For example, step 17 uses word (85 + 1) % 16 = 6, and step 33 uses word 104 % 16 = 8.
  for (int I = 0; I < 64; ++I) {
    uint32_t F;
    int G;
    if (I < 16) F = (B & C) | (~B & D), G = I;
    else if (I < 32) F = (D & B) | (~D & C), G = (5 * I + 1) % 16;
    else if (I < 48) F = B ^ C ^ D, G = (3 * I + 5) % 16;
    else F = C ^ (B | ~D), G = (7 * I) % 16;
    // The four registers rotate one place per step, and only B takes the newly mixed value.
    uint32_t T = D;
    D = C;
    C = B;
    B = B + Rol(A + F + K[I] + M[G], R[I]);
    A = T;
  }
  // Adds the result onto the incoming state rather than replacing it.
  S[0] += A, S[1] += B, S[2] += C, S[3] += D;
}

void Update(TMD5Context& C, const std::string& S) { MD5Update(C, S.data(), S.size()); }
} // namespace

void MD5Init(TMD5Context& C) {
  C.State[0] = 0x67452301;
  C.State[1] = 0xefcdab89;
  C.State[2] = 0x98badcfe;
  C.State[3] = 0x10325476;
  C.Count[0] = C.Count[1] = 0;
  std::memset(C.Buffer, 0, sizeof C.Buffer);
}

void MD5Update(TMD5Context& C, const void* Bytes, size_t Count) {
  const auto* P = static_cast<const uint8_t*>(Bytes);
  // Counts the bytes already held in Buffer, taken from the bit count. After 100 bytes, Count[0]
  // is 800, 800 >> 3 = 100, and 100 & 63 = 36.
  size_t Index = (C.Count[0] >> 3) & 63;
  uint64_t Bits = static_cast<uint64_t>(Count) << 3;
  uint32_t Low = C.Count[0] + static_cast<uint32_t>(Bits);
  // The low word wrapped, so one is carried into the high word.
  if (Low < C.Count[0]) ++C.Count[1];
  C.Count[0] = Low;
  C.Count[1] += static_cast<uint32_t>(Bits >> 32);
  size_t Part = 64 - Index, I = 0;
  // When the new data fills the buffer, the buffer is finished and hashed, then whole blocks are
  // hashed straight from the input. With Index 36 and 100 new bytes, 28 bytes complete the buffer,
  // bytes 28..91 are hashed directly, and the last 8 land at Buffer[0].
  if (Count >= Part) {
    std::memcpy(C.Buffer + Index, P, Part);
    Transform(C.State, C.Buffer);
    for (I = Part; I + 63 < Count; I += 64) Transform(C.State, P + I);
    Index = 0;
  }
  if (Count > I) std::memcpy(C.Buffer + Index, P + I, Count - I);
}

void MD5Final(TMD5Context& C, uint8_t Digest[16]) {
  // The length is captured before padding, since the padding calls below advance Count.
  uint8_t Bits[8];
  for (int I = 0; I < 4; ++I) {
    Bits[I] = static_cast<uint8_t>(C.Count[0] >> (8 * I));
    Bits[4 + I] = static_cast<uint8_t>(C.Count[1] >> (8 * I));
  }
  size_t Index = (C.Count[0] >> 3) & 63;
  // Pads to 56 bytes past a block boundary, leaving room for the 8 length bytes. Index 36 needs 20
  // bytes; Index 60 needs 60, running into the next block.
  size_t PadLen = Index < 56 ? 56 - Index : 120 - Index;
  static const uint8_t Padding[64] = {0x80};
  MD5Update(C, Padding, PadLen);
  MD5Update(C, Bits, 8);
  for (int I = 0; I < 4; ++I)
    for (int J = 0; J < 4; ++J) Digest[4 * I + J] = static_cast<uint8_t>(C.State[I] >> (8 * J));
  // Wipes the whole context, so it must be initialised again before any further use.
  std::memset(&C, 0, sizeof C);
}

std::string MD5Crypt(const std::string& Password, const std::string& SaltIn) {
  const std::string Magic = "$1$";
  std::string Salt = SaltIn;
  // Keeps only the first two characters after an optional "$1$". With fewer than two, two random
  // alphabet characters are drawn instead.
  if (Salt.compare(0, 3, Magic) == 0) Salt = Salt.substr(3);
  if (Salt.size() >= 2) {
    Salt = Salt.substr(0, 2);
  } else {
    std::random_device Rd; // getrandom-backed on this platform
    std::uniform_int_distribution<int> Pick(0, 63);
    Salt = {Alphabet[Pick(Rd)], Alphabet[Pick(Rd)]};
  }
  TMD5Context A, B;
  uint8_t D[16];
  MD5Init(A);
  Update(A, Password), Update(A, Magic), Update(A, Salt);
  MD5Init(B);
  Update(B, Password), Update(B, Salt), Update(B, Password);
  MD5Final(B, D);
  // Appends B's digest once per 16 password bytes, cutting the last copy short. A 20-byte password
  // gets 16 bytes, then 4.
  for (int64_t L = static_cast<int64_t>(Password.size()); L > 0; L -= 16) MD5Update(A, D, static_cast<size_t>(std::min<int64_t>(L, 16)));
  // Zeroed so that the bit loop below feeds zero bytes.
  std::memset(D, 0, sizeof D);
  // All bits of the length, as the published scheme has it (a byte-sized length would make
  // passwords of 256 characters and more hash differently from every other implementation).
  for (size_t L = Password.size(); L != 0; L >>= 1) {
    // Walks the length from its lowest bit. A set bit adds one zero byte; a clear bit adds the
    // password's first character. For example, length 5 (binary 101) adds a zero byte, the first
    // character, then a zero byte.
    if (L & 1) MD5Update(A, D, 1);
    else MD5Update(A, Password.data(), Password.empty() ? 0 : 1);
  }
  MD5Final(A, D);
  for (int I = 0; I < 1000; ++I) {
    TMD5Context C;
    MD5Init(C);
    if (I & 1) Update(C, Password);
    else MD5Update(C, D, 16);
    if (I % 3) Update(C, Salt);
    if (I % 7) Update(C, Password);
    if (I & 1) MD5Update(C, D, 16);
    else Update(C, Password);
    MD5Final(C, D);
  }
  std::string Out = Magic + Salt + "$";
  // Emits N characters, lowest six bits first.
  auto To64 = [&](uint32_t V, int N) {
    while (N-- > 0) {
      Out += Alphabet[V & 0x3F];
      V >>= 6;
    }
  };
  // Five groups of three digest bytes give four characters each, and the last byte gives two, for
  // 22 characters in all.
  To64((D[0] << 16) | (D[6] << 8) | D[12], 4);
  To64((D[1] << 16) | (D[7] << 8) | D[13], 4);
  To64((D[2] << 16) | (D[8] << 8) | D[14], 4);
  To64((D[3] << 16) | (D[9] << 8) | D[15], 4);
  To64((D[4] << 16) | (D[10] << 8) | D[5], 4);
  To64(D[11], 2);
  return Out;
}

} // namespace quire
