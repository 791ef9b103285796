// Entry points shared by the libFuzzer targets and the regression test that replays their finds.
#pragma once
#include <cstddef>
#include <cstdint>

namespace quire::fuzz {

// A binary movie: load, scan every tag into its object (actions parsed), write it back, and write
// its XML form.
void FuzzMovie(const uint8_t* Data, size_t Size);
// An XML document: load it as a movie, rebuild the body and write the movie.
void FuzzXML(const uint8_t* Data, size_t Size);
// Bytes as an action list: read (parsed), write back, and through XML.
void FuzzActions(const uint8_t* Data, size_t Size);

} // namespace quire::fuzz
