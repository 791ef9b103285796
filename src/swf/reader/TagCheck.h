// Round-trip checks of single tags: read a stored tag into its object, write it back and compare;
// optionally through the tag's XML element and back.
#pragma once
#include <cstdint>
#include <string>

namespace quire {

enum class TTagCheck { Identical, Equivalent, Different, Failed };
const char* TagCheckName(TTagCheck C);

struct TTagCheckResult {
  TTagCheck Result = TTagCheck::Identical;
  std::string Message; // why a tag is different or failed
};

struct TTagCheckOptions {
  uint8_t Version = 0;        // the movie's SWF version, passed to the tag before it reads
  bool ParseActions = false;  // parse action byte code into action objects
};

// Reads the tag (code, body, header form as stored), writes it back and compares:
// identical: the same bytes; equivalent: other bytes (for example wider bit fields than needed, or
// another header form) but reading them back gives the same tag, which writes the same new bytes
// and has the same XML; different: anything else; failed: reading or writing raised.
TTagCheckResult CheckTagBinary(uint16_t Code, const uint8_t* Body, uint32_t Size, bool LongHeader, const TTagCheckOptions& Opt);
// Reads the tag, writes its XML element, reads that into a fresh object and writes it: identical
// when the bytes equal the stored tag, equivalent when they equal the binary re-write.
TTagCheckResult CheckTagXML(uint16_t Code, const uint8_t* Body, uint32_t Size, bool LongHeader, const TTagCheckOptions& Opt);

} // namespace quire
