/*
 * Converts between the process's code page, UTF-8 and UTF-16, and provides hexadecimal output and
 * ASCII case helpers. The code page name is cached in a global guarded by a mutex. SystemCodePage
 * fills it from the locale on first use, SetSystemCodePage overwrites it, and both pass names
 * through Normalise so ASCII-like names become "UTF-8". SystemToUTF8 and UTF8ToSystem return the
 * input unchanged for UTF-8 and otherwise go through the iconv-based Convert. The UTF-16/UTF-8
 * functions are written by hand and replace malformed input with U+FFFD instead of failing.
 */
#include "platform/Text.h"

#include <cerrno>
#include <iconv.h>
#include <langinfo.h>
#include <mutex>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quire {

namespace {
// Guards GCodePage; every read and write of it takes this lock.
std::mutex GCodePageLock;
std::string GCodePage; // empty: not yet taken from the locale

// Compares an upper-cased copy, so "utf-8" and "Utf8" also map to "UTF-8", as does an empty name.
// Any other name is returned in its original spelling.
std::string Normalise(std::string N) {
  std::string U = UpperCase(N);
  if (U == "ANSI_X3.4-1968" || U == "ASCII" || U == "US-ASCII" || U == "UTF8" || U == "UTF-8" || U.empty()) return "UTF-8";
  return N;
}

// Converts with iconv; an input byte that does not convert is copied unchanged (From is 8-bit)
// or dropped to '?' (never happens for UTF-8 input we produced ourselves).
std::string Convert(const std::string& S, const char* To, const char* From) {
  if (S.empty()) return S;
  iconv_t Cd = iconv_open(To, From);
  if (Cd == reinterpret_cast<iconv_t>(-1)) return S; // unknown code page: keep the bytes
  std::string Out;
  // Starts with four output bytes per input byte plus slack; E2BIG below doubles the buffer as
  // often as needed.
  Out.resize(S.size() * 4 + 16);
  char* In = const_cast<char*>(S.data());
  size_t InLeft = S.size();
  char* OutP = Out.data();
  size_t OutLeft = Out.size();
  while (InLeft > 0) {
    size_t R = iconv(Cd, &In, &InLeft, &OutP, &OutLeft);
    // A return other than -1 means all the remaining input converted.
    if (R != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      // Resizing may move the buffer, so the write position is kept as an offset and rebuilt from
      // it.
      size_t Used = static_cast<size_t>(OutP - Out.data());
      Out.resize(Out.size() * 2);
      OutP = Out.data() + Used;
      OutLeft = Out.size() - Used;
      continue;
    }
    // EILSEQ / EINVAL: keep the offending byte as it is and go on.
    if (OutLeft < 1) {
      // Makes room for the single byte copied through below.
      size_t Used = static_cast<size_t>(OutP - Out.data());
      Out.resize(Out.size() * 2);
      OutP = Out.data() + Used;
      OutLeft = Out.size() - Used;
    }
    *OutP++ = *In++;
    --OutLeft;
    --InLeft;
  }
  // Flushes any pending shift state before the final length is taken.
  iconv(Cd, nullptr, nullptr, &OutP, &OutLeft);
  Out.resize(static_cast<size_t>(OutP - Out.data()));
  iconv_close(Cd);
  return Out;
}
} // namespace

std::string SystemCodePage() {
  std::lock_guard<std::mutex> G(GCodePageLock);
  // Normalise never yields an empty name, so the locale is read only on the first call.
  if (GCodePage.empty()) GCodePage = Normalise(nl_langinfo(CODESET));
  return GCodePage;
}

void SetSystemCodePage(const std::string& Name) {
  std::lock_guard<std::mutex> G(GCodePageLock);
  GCodePage = Name.empty() ? Normalise(nl_langinfo(CODESET)) : Normalise(Name);
}

bool SystemCodePageIsUTF8() { return SystemCodePage() == "UTF-8"; }

std::string SystemToUTF8(const std::string& S) {
  std::string CP = SystemCodePage();
  if (CP == "UTF-8") return S;
  return Convert(S, "UTF-8", CP.c_str());
}

std::string UTF8ToSystem(const std::string& S) {
  std::string CP = SystemCodePage();
  if (CP == "UTF-8") return S;
  return Convert(S, CP.c_str(), "UTF-8");
}

std::string UTF16ToUTF8(const std::u16string& S) {
  std::string Out;
  Out.reserve(S.size());
  for (size_t I = 0; I < S.size(); ++I) {
    uint32_t C = S[I];
    // A high surrogate followed by a low one combines into one code point. E.g. D83D DE00: 0x10000
    // + (0x3D << 10) + 0x200 = 0x1F600.
    if (C >= 0xD800 && C <= 0xDBFF && I + 1 < S.size() && S[I + 1] >= 0xDC00 && S[I + 1] <= 0xDFFF) {
      C = 0x10000 + ((C - 0xD800) << 10) + (S[I + 1] - 0xDC00);
      ++I;
    } else if (C >= 0xD800 && C <= 0xDFFF) {
      // An unpaired surrogate, high or low, becomes U+FFFD.
      C = 0xFFFD;
    }
    // Encodes in 1 to 4 bytes by range; the largest pair gives 0x10FFFF, which fits in four bytes.
    if (C < 0x80) Out += static_cast<char>(C);
    else if (C < 0x800) {
      Out += static_cast<char>(0xC0 | (C >> 6));
      Out += static_cast<char>(0x80 | (C & 0x3F));
    } else if (C < 0x10000) {
      Out += static_cast<char>(0xE0 | (C >> 12));
      Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
      Out += static_cast<char>(0x80 | (C & 0x3F));
    } else {
      Out += static_cast<char>(0xF0 | (C >> 18));
      Out += static_cast<char>(0x80 | ((C >> 12) & 0x3F));
      Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
      Out += static_cast<char>(0x80 | (C & 0x3F));
    }
  }
  return Out;
}

std::u16string UTF8ToUTF16(const std::string& S) {
  std::u16string Out;
  size_t I = 0;
  auto Byte = [&](size_t K) { return static_cast<uint8_t>(S[K]); };
  while (I < S.size()) {
    uint32_t C = Byte(I);
    // Takes the length from the lead byte's high bits: 110xxxxx gives 2, 1110xxxx gives 3,
    // 11110xxx gives 4. A continuation byte, or 0xF8 and above, gives 0.
    size_t Len = C < 0x80 ? 1 : (C >> 5) == 6 ? 2 : (C >> 4) == 14 ? 3 : (C >> 3) == 30 ? 4 : 0;
    bool Ok = Len > 0 && I + Len <= S.size();
    for (size_t K = 1; Ok && K < Len; ++K) Ok = (Byte(I + K) & 0xC0) == 0x80;
    // A bad lead byte, a truncated sequence or a missing continuation byte yields one U+FFFD and
    // advances a single byte, so the next byte is tried as a new lead.
    if (!Ok) {
      Out += u'\uFFFD';
      ++I;
      continue;
    }
    if (Len == 2) C = ((C & 0x1F) << 6) | (Byte(I + 1) & 0x3F);
    else if (Len == 3) C = ((C & 0x0F) << 12) | ((Byte(I + 1) & 0x3F) << 6) | (Byte(I + 2) & 0x3F);
    else if (Len == 4) C = ((C & 0x07) << 18) | ((Byte(I + 1) & 0x3F) << 12) | ((Byte(I + 2) & 0x3F) << 6) | (Byte(I + 3) & 0x3F);
    I += Len;
    // Code points above 0xFFFF become a surrogate pair. E.g. 0x1F600 less 0x10000 is 0xF600, which
    // gives D83D DE00.
    if (C >= 0x10000) {
      C -= 0x10000;
      Out += static_cast<char16_t>(0xD800 + (C >> 10));
      Out += static_cast<char16_t>(0xDC00 + (C & 0x3FF));
    } else {
      Out += static_cast<char16_t>(C);
    }
  }
  return Out;
}

bool IsValidUTF8(const std::string& S) {
  size_t I = 0;
  auto Byte = [&](size_t K) { return static_cast<uint8_t>(S[K]); };
  while (I < S.size()) {
    uint32_t C = Byte(I);
    // Stricter than UTF8ToUTF16: the lead ranges leave out C0, C1 and F5 to FF.
    size_t Len = C < 0x80 ? 1 : (C >= 0xC2 && C <= 0xDF) ? 2 : (C >> 4) == 14 ? 3 : (C >= 0xF0 && C <= 0xF4) ? 4 : 0;
    if (Len == 0 || I + Len > S.size()) return false;
    uint32_t V = Len == 1 ? C : Len == 2 ? (C & 0x1F) : Len == 3 ? (C & 0x0F) : (C & 0x07);
    for (size_t K = 1; K < Len; ++K) {
      if ((Byte(I + K) & 0xC0) != 0x80) return false;
      V = (V << 6) | (Byte(I + K) & 0x3F);
    }
    // Three-byte sequences must encode at least 0x800 and no surrogate, and four-byte ones 0x10000
    // to 0x10FFFF. E.g. E0 80 80 decodes to 0 and is rejected.
    if ((Len == 3 && (V < 0x800 || (V >= 0xD800 && V <= 0xDFFF))) || (Len == 4 && (V < 0x10000 || V > 0x10FFFF))) return false;
    I += Len;
  }
  return true;
}

void BytesToHex(const uint8_t* Data, size_t Count, char* Out) {
  static const char Digits[] = "0123456789ABCDEF";
  size_t I = 0;
#if defined(__SSE2__)
  // 16 bytes at a time: each nibble plus '0', plus 7 more for the letters.
  const __m128i Low = _mm_set1_epi8(0x0F), Zero = _mm_set1_epi8('0'), Nine = _mm_set1_epi8(9), Letter = _mm_set1_epi8('A' - '0' - 10);
  // Nibbles above 9 get 'A' - '0' - 10 = 7 added, so 10 becomes '0' + 10 + 7 = 'A'.
  auto Digit = [&](__m128i N) { return _mm_add_epi8(_mm_add_epi8(N, Zero), _mm_and_si128(_mm_cmpgt_epi8(N, Nine), Letter)); };
  for (; I + 16 <= Count; I += 16) {
    const __m128i B = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Data + I));
    // Shifting 16-bit lanes brings in bits from the neighbouring byte; the mask keeps only each
    // byte's own high nibble.
    const __m128i Hi = Digit(_mm_and_si128(_mm_srli_epi16(B, 4), Low)), Lo = Digit(_mm_and_si128(B, Low));
    // Interleaving places each byte's high digit before its low one, 32 characters per 16 input
    // bytes.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + 2 * I), _mm_unpacklo_epi8(Hi, Lo));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + 2 * I + 16), _mm_unpackhi_epi8(Hi, Lo));
  }
#endif
  // Handles the remaining bytes, or all of them when SSE2 is not available.
  for (; I < Count; ++I) {
    Out[2 * I] = Digits[Data[I] >> 4];
    Out[2 * I + 1] = Digits[Data[I] & 15];
  }
}

bool SameText(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  if (A == B) return true; // the usual case: the same spelling
  for (size_t I = 0; I < A.size(); ++I) {
    char X = A[I], Y = B[I];
    // Only A to Z fold, so bytes outside ASCII must match exactly.
    if (X >= 'A' && X <= 'Z') X = static_cast<char>(X + 32);
    if (Y >= 'A' && Y <= 'Z') Y = static_cast<char>(Y + 32);
    if (X != Y) return false;
  }
  return true;
}

std::string LowerCase(std::string S) {
  for (char& C : S)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C + 32);
  return S;
}

std::string UpperCase(std::string S) {
  for (char& C : S)
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 32);
  return S;
}

} // namespace quire
