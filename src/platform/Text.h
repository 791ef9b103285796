// Text conversions: the system code page (the locale's character set) and UTF-16 to and from UTF-8.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quire {

// The character set that 8-bit strings of the object model are in. Taken from the locale
// (nl_langinfo(CODESET)) on first use; "UTF-8" and the C/POSIX locale's ASCII both mean UTF-8,
// which makes the conversions the identity.
std::string SystemCodePage();
// Sets the system code page explicitly (an iconv name such as "CP1252" or "GBK"); empty goes back
// to the locale's.
void SetSystemCodePage(const std::string& Name);
bool SystemCodePageIsUTF8();

// Converts system code page text to UTF-8 and back. Bytes that do not convert are kept as they are,
// so no data is lost.
std::string SystemToUTF8(const std::string& S);
std::string UTF8ToSystem(const std::string& S);
std::string UTF16ToUTF8(const std::u16string& S);
std::u16string UTF8ToUTF16(const std::string& S);
// Whether S is well-formed UTF-8.
bool IsValidUTF8(const std::string& S);

// The Count bytes at Data as 2 * Count upper-case hexadecimal digits at Out (no terminator).
void BytesToHex(const uint8_t* Data, size_t Count, char* Out);

// ASCII case-insensitive comparison and case mapping.
bool SameText(std::string_view A, std::string_view B);
std::string LowerCase(std::string S);
std::string UpperCase(std::string S);
// Hash and equality for unordered containers keyed case-insensitively (ASCII), without lower-case copies.
struct TNoCaseHash {
  size_t operator()(std::string_view S) const {
    size_t H = 14695981039346656037ull;
    for (char C : S) H = (H ^ static_cast<unsigned char>(C >= 'A' && C <= 'Z' ? C + 32 : C)) * 1099511628211ull;
    return H;
  }
};
struct TNoCaseEqual {
  bool operator()(std::string_view A, std::string_view B) const { return SameText(A, B); }
};

} // namespace quire
