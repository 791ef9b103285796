// Helpers shared by the tests.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "swf/core/BitsEngine.h"

namespace quire::test {

using Bytes = std::vector<uint8_t>;

// What Fn writes through a fresh engine over a memory stream (flushed at the end when Flush).
Bytes Written(const std::function<void(TBitsEngine&)>& Fn, bool Flush = false);
// The corpus folder ($QUIRE_CORPUS_DIR when set, else ../shared/corpus beside the sources), or
// empty when it is absent.
std::string CorpusDir();
// Every *.swf below Dir, sorted.
std::vector<std::string> FindMovies(const std::string& Dir);
std::string Hex(const Bytes& B);

} // namespace quire::test

namespace quire::test {

// One tag of a movie as stored: its code, header form and body bytes; Depth 1 for tags nested in a sprite.
struct RawTag {
  uint16_t Code = 0;
  bool LongHeader = false;
  Bytes Body;
  int Depth = 0;
  uint8_t Version = 0;
  // The tag as stored: header and body.
  Bytes Stored() const;
};
// Every tag of the movie in File (plain or zlib-compressed), sprites' nested tags after their sprite.
// Returns false when the file is not an FWS/CWS movie.
bool ReadRawTags(const std::string& File, std::vector<RawTag>& Out);

} // namespace quire::test

#include <memory>

#include "swf/tags/SWFObject.h"

namespace quire::test {

// A tag of Code read from Body (through the factory, after SetSWFVersion(Version)); expects the
// reader to consume the whole body.
std::unique_ptr<TSWFObject> ReadBody(uint16_t Code, const Bytes& Body, uint8_t Version = 0);
// What the tag writes as its body.
Bytes BodyOf(TSWFObject& T);
template <class T> T& As(const std::unique_ptr<TSWFObject>& P) { return dynamic_cast<T&>(*P); }

} // namespace quire::test
