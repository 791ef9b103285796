// Text conversions: the system code page (the locale's character set) and UTF-16 to and from UTF-8.
#pragma once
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

// ASCII case-insensitive comparison and case mapping.
bool SameText(std::string_view A, std::string_view B);
std::string LowerCase(std::string S);
std::string UpperCase(std::string S);

} // namespace quire
