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
// The corpus folder, or empty when it is absent.
std::string CorpusDir();
// Every *.swf below Dir, sorted.
std::vector<std::string> FindMovies(const std::string& Dir);
std::string Hex(const Bytes& B);

} // namespace quire::test
