// MD5 (RFC 1321) and the MD5-crypt password hash ("$1$" scheme) used by the protection tags.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace quire {

struct TMD5Context {
  uint32_t State[4];
  uint32_t Count[2]; // bit count, low half first
  uint8_t Buffer[64];
};

void MD5Init(TMD5Context& Context);
void MD5Update(TMD5Context& Context, const void* Bytes, size_t Count);
void MD5Final(TMD5Context& Context, uint8_t Digest[16]);

// "$1$" + salt + "$" + 22 characters. A salt of fewer than two characters (after an optional
// "$1$") is replaced by two random characters from the operating system's secure source.
std::string MD5Crypt(const std::string& Password, const std::string& Salt);

} // namespace quire
