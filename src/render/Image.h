// Pixel images of the renderer and the decoders of bitmap characters: JPEG (with the movie's
// JPEGTables and the malformed marker sequences real movies carry), JPEG with an alpha plane,
// PNG and GIF-less DefineBitsJPEG2 payloads, and the lossless formats 3, 4 and 5. PNG files are
// read and written for the command line and the tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace quire {

// RGBA, 8 bits per channel, rows top to bottom without padding. Pixels of the renderer's images
// are premultiplied by alpha.
struct TImage {
  int Width = 0, Height = 0;
  std::vector<uint8_t> Pixels;
  TImage() = default;
  TImage(int W, int H) : Width(W), Height(H), Pixels(static_cast<size_t>(W) * H * 4, 0) {}
  uint8_t* Row(int Y) { return Pixels.data() + static_cast<size_t>(Y) * Width * 4; }
  const uint8_t* Row(int Y) const { return Pixels.data() + static_cast<size_t>(Y) * Width * 4; }
  bool Empty() const { return Width <= 0 || Height <= 0; }
};

// Largest bitmap the decoders accept (pixels); larger claims are refused as damaged data.
constexpr int64_t MaxBitmapPixels = 64ll << 20;

// Decodes the bitmap character defined by tag Code with body Body (the character id first), into
// premultiplied RGBA. Tables is the movie's JPEGTables body (for DefineBits). Raises EFormatError
// for data that cannot be decoded.
TImage DecodeBitmapTag(uint16_t Code, const uint8_t* Body, size_t Size, const std::vector<uint8_t>& Tables);

// A JPEG stream (markers in any of the forms movies use) into opaque RGBA.
TImage DecodeJPEG(const uint8_t* Data, size_t Size);
// A PNG file in memory into straight (not premultiplied) RGBA.
TImage DecodePNG(const uint8_t* Data, size_t Size);

// Straight alpha <-> premultiplied alpha, in place.
void Premultiply(TImage& Image);
void Unpremultiply(TImage& Image);

// PNG files of straight RGBA images. ReadPNGFile raises EReadError/EFormatError.
void WritePNGFile(const std::string& FileName, const TImage& Image);
TImage ReadPNGFile(const std::string& FileName);

} // namespace quire
