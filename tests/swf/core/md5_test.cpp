/*
 * Checks MD5 digests and the MD5-based crypt strings built on them. Hex runs the required MD5Init,
 * MD5Update and MD5Final sequence and spells the 16-byte digest in hex. The tests compare digests
 * and crypt strings with known outputs, check that piecewise updates match a single one, and test
 * how salts are trimmed or replaced by random ones.
 */
#include <gtest/gtest.h>

#include "swf/core/MD5.h"

#include <cstring>
#include <set>

using namespace quire;

namespace {

// Each byte becomes two lowercase characters, high nibble first, so every digest gives 32
// characters.
std::string Hex(const std::string& S) {
  TMD5Context C;
  MD5Init(C);
  MD5Update(C, S.data(), S.size());
  uint8_t D[16];
  MD5Final(C, D);
  static const char X[] = "0123456789abcdef";
  std::string R;
  for (uint8_t B : D) R += X[B >> 4], R += X[B & 15];
  return R;
}

TEST(MD5, RFC1321Vectors) {
  struct {
    std::string In, Out;
  } Cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890", "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (auto& C : Cases) EXPECT_EQ(Hex(C.In), C.Out) << C.In;
}

TEST(MD5, StreamingEqualsOneShot) {
  std::string S(1000, 'q');
  TMD5Context C;
  MD5Init(C);
  // Updates come in 7-byte slices, and 1000 = 142 * 7 + 6, so the last slice is 6 bytes. The
  // slices straddle MD5's 64-byte block boundaries, so partial blocks must be buffered across
  // calls.
  for (size_t I = 0; I < S.size(); I += 7) MD5Update(C, S.data() + I, std::min<size_t>(7, S.size() - I));
  uint8_t A[16];
  MD5Final(C, A);
  TMD5Context D;
  MD5Init(D);
  MD5Update(D, S.data(), S.size());
  uint8_t B[16];
  MD5Final(D, B);
  EXPECT_EQ(0, memcmp(A, B, 16));
}

// Expected strings are what `openssl passwd -1 -salt SALT PASSWORD` prints.
TEST(MD5Crypt, MatchesOpenSSL) {
  struct {
    std::string Password, Salt, Out;
  } Cases[] = {
      {"", "XY", "$1$XY$TMNH57x3DMKpSXc969kNw0"},
      {"password", "XY", "$1$XY$TAR/9AzzjMoFEXQ02mwOT1"},
      {"a", "XY", "$1$XY$F7wIT36caPmL6iMs/We1Z1"},
      {"Hello, World!", "XY", "$1$XY$aD4PnBQgqT90tRAn/hBe10"},
      {std::string(255, 'x'), "ab", "$1$ab$KNKhh9AJNJE4.3LpKYPMj."},
      {std::string(256, 'x'), "ab", "$1$ab$UBaHIIrge88EDelRC6uzi1"},
      {[] { std::string S; for (int I = 0; I < 128; ++I) S += "pw"; return S; }(), "Zz", "$1$Zz$HGrrMblxDlgfHAd6JZ7fg0"},
      // The magic prefix is dropped and only two salt characters are used.
      {"password", "$1$XYZABC", "$1$XY$TAR/9AzzjMoFEXQ02mwOT1"},
      {"password", "XY$junk", "$1$XY$TAR/9AzzjMoFEXQ02mwOT1"},
  };
  // The failure message prints the password length rather than the password, since some passwords
  // are hundreds of characters long.
  for (auto& C : Cases) EXPECT_EQ(MD5Crypt(C.Password, C.Salt), C.Out) << C.Password.size() << " " << C.Salt;
}

// Salts with fewer than two usable characters, including "$1$q" once its prefix is stripped, make
// MD5Crypt pick a random salt from the 64-character alphabet.
TEST(MD5Crypt, ShortSaltIsRandom) {
  const std::string Alphabet = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::set<std::string> Seen;
  for (const char* Salt : {"", "a", "$1$", "$1$q", "", ""}) {
    std::string H = MD5Crypt("secret", Salt);
    // "$1$", then 2 salt characters, then "$", then 22 hash characters: 28 in all.
    ASSERT_EQ(H.size(), 3u + 2 + 1 + 22) << H;
    EXPECT_EQ(H.substr(0, 3), "$1$");
    EXPECT_EQ(H[5], '$');
    for (size_t I : {3u, 4u}) EXPECT_NE(Alphabet.find(H[I]), std::string::npos) << H;
    for (size_t I = 6; I < H.size(); ++I) EXPECT_NE(Alphabet.find(H[I]), std::string::npos) << H;
    // Hashing again with the salt that was chosen gives the same string.
    EXPECT_EQ(MD5Crypt("secret", H.substr(3, 2)), H);
    Seen.insert(H);
  }
  EXPECT_GT(Seen.size(), 1u); // 4096 salts: six equal draws are out of the question
}

} // namespace
