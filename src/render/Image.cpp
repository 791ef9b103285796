/*
 * Decodes bitmap-tag bodies into RGBA images and reads and writes PNG files. DecodeBitmapTag sends
 * codes 20 and 36 to DecodeLossless, which inflates the body with zlib and expands palette, 15-bit
 * or 32-bit pixels. Other codes skip the two-byte character id, split off a zlib alpha plane for
 * code 35, and hand PNG data to libpng's simplified API and anything else to libjpeg after
 * CleanJPEG normalises its markers. libjpeg errors longjmp back into RunJPEG and surface as
 * EFormatError, and every decoder refuses images above MaxBitmapPixels.
 */
#include "render/Image.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include "platform/Errors.h"

namespace quire {

namespace {

// ---- JPEG ----

struct TJPEGError {
  // Mgr must stay the first member: Info->err points at it and JPEGErrorExit casts that pointer
  // back to the whole struct.
  jpeg_error_mgr Mgr;
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default error exit, which ends the process; the message is formatted into the
// buffer before jumping back to RunJPEG's setjmp.
void JPEGErrorExit(j_common_ptr Info) {
  auto* E = reinterpret_cast<TJPEGError*>(Info->err);
  (*Info->err->format_message)(Info, E->Message);
  std::longjmp(E->Jump, 1);
}
// Warnings and trace messages are dropped.
void JPEGSilent(j_common_ptr, int) {}

// The stream as libjpeg wants it: one SOI at the start. Movies join their tables and image
// streams with FF D9 FF D8 (end then start) and some put that pair, or a second start marker,
// before the data; an end-then-start pair can never occur inside entropy-coded data (every FF
// there is followed by 00 or a restart marker), so every such pair is dropped.
std::vector<uint8_t> CleanJPEG(const uint8_t* Data, size_t Size) {
  // Two spare bytes leave room for an SOI inserted at the front.
  std::vector<uint8_t> Out;
  Out.reserve(Size + 2);
  size_t I = 0;
  // Leading FF D9 FF D8 (the erroneous header form) or a repeated FF D8.
  while (I + 4 <= Size && Data[I] == 0xFF && Data[I + 1] == 0xD9 && Data[I + 2] == 0xFF && Data[I + 3] == 0xD8) I += 2;
  while (I + 4 <= Size && Data[I] == 0xFF && Data[I + 1] == 0xD8 && Data[I + 2] == 0xFF && Data[I + 3] == 0xD8) I += 2;
  for (; I < Size; ++I) {
    if (Data[I] == 0xFF && I + 3 < Size && Data[I + 1] == 0xD9 && Data[I + 2] == 0xFF && Data[I + 3] == 0xD8) {
      I += 3;
      continue;
    }
    Out.push_back(Data[I]);
  }
  // Data that is empty or does not begin with SOI gets one, as libjpeg requires.
  if (Out.size() < 2 || Out[0] != 0xFF || Out[1] != 0xD8) Out.insert(Out.begin(), {0xFF, 0xD8});
  return Out;
}

// Runs libjpeg over Clean; all objects with destructors live outside the setjmp frame.
bool RunJPEG(const std::vector<uint8_t>& Clean, TImage& Out, std::string& Error) {
  jpeg_decompress_struct Info;
  TJPEGError Err;
  Info.err = jpeg_std_error(&Err.Mgr);
  Err.Mgr.error_exit = JPEGErrorExit;
  Err.Mgr.emit_message = JPEGSilent;
  // setjmp returns nonzero only after JPEGErrorExit jumps; the decoder is destroyed and its
  // message returned.
  if (setjmp(Err.Jump)) {
    jpeg_destroy_decompress(&Info);
    Error = Err.Message;
    return false;
  }
  jpeg_create_decompress(&Info);
  jpeg_mem_src(&Info, Clean.data(), static_cast<unsigned long>(Clean.size()));
  jpeg_read_header(&Info, TRUE);
  bool CMYK = Info.jpeg_color_space == JCS_CMYK || Info.jpeg_color_space == JCS_YCCK;
  // libjpeg does not convert CMYK to RGB, so such images are read as CMYK and converted below;
  // others are written as RGBA rows straight into the image.
  Info.out_color_space = CMYK ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_start_decompress(&Info);
  int64_t Pixels = static_cast<int64_t>(Info.output_width) * Info.output_height;
  // Output size is known only after jpeg_start_decompress. Example: 10000 × 10000 = 100,000,000
  // exceeds 64 × 2^20 = 67,108,864 and is refused.
  if (Info.output_width == 0 || Info.output_height == 0 || Pixels > MaxBitmapPixels) {
    jpeg_destroy_decompress(&Info);
    Error = "JPEG image of " + std::to_string(Info.output_width) + " x " + std::to_string(Info.output_height) + " pixels";
    return false;
  }
  Out.Width = static_cast<int>(Info.output_width), Out.Height = static_cast<int>(Info.output_height);
  // Pixels are prefilled with 255, so an opaque alpha byte needs no later pass.
  Out.Pixels.assign(static_cast<size_t>(Pixels) * 4, 255);
  while (Info.output_scanline < Info.output_height) {
    JSAMPROW Row = Out.Row(static_cast<int>(Info.output_scanline));
    jpeg_read_scanlines(&Info, &Row, 1);
  }
  if (CMYK)
    for (size_t P = 0; P < Out.Pixels.size(); P += 4) {
      // Adobe CMYK JPEGs store inverted values.
      uint8_t* Q = &Out.Pixels[P];
      // With inverted storage, channel × K / 255 gives the RGB value: Q = 200 with K = 255 stays
      // 200, and any channel with K = 0 becomes 0.
      unsigned K = Q[3];
      Q[0] = static_cast<uint8_t>(Q[0] * K / 255), Q[1] = static_cast<uint8_t>(Q[1] * K / 255);
      Q[2] = static_cast<uint8_t>(Q[2] * K / 255), Q[3] = 255;
    }
  jpeg_finish_decompress(&Info);
  jpeg_destroy_decompress(&Info);
  return true;
}

// Inflates a zlib stream into exactly Want bytes (zeros where the data ends early).
std::vector<uint8_t> Inflate(const uint8_t* Data, size_t Size, size_t Want) {
  // Out is zero-filled, so a stream that ends early leaves the rest at zero.
  std::vector<uint8_t> Out(Want, 0);
  z_stream Z{};
  if (inflateInit(&Z) != Z_OK) throw EFormatError("zlib initialisation failed");
  Z.next_in = const_cast<uint8_t*>(Data);
  Z.avail_in = static_cast<uInt>(Size);
  Z.next_out = Out.data();
  Z.avail_out = static_cast<uInt>(Want);
  // With nothing wanted, inflate is skipped and the result counts as complete.
  int R = Want ? inflate(&Z, Z_FINISH) : Z_STREAM_END;
  inflateEnd(&Z);
  // Z_OK and Z_BUF_ERROR (output full before the stream ended, or input ended first) are accepted;
  // the bytes already produced stand.
  if (R != Z_STREAM_END && R != Z_OK && R != Z_BUF_ERROR) throw EFormatError("bitmap data does not inflate (zlib error " + std::to_string(R) + ")");
  return Out;
}

// Little-endian reads, as tag fields are stored.
uint16_t U16(const uint8_t* P) { return static_cast<uint16_t>(P[0] | (P[1] << 8)); }
uint32_t U32(const uint8_t* P) { return P[0] | (P[1] << 8) | (P[2] << 16) | (static_cast<uint32_t>(P[3]) << 24); }

// The eight-byte PNG signature; GIF is recognised by its GIF8 prefix.
bool IsPNG(const uint8_t* D, size_t N) { return N >= 8 && std::memcmp(D, "\x89PNG\r\n\x1a\n", 8) == 0; }
bool IsGIF(const uint8_t* D, size_t N) { return N >= 6 && std::memcmp(D, "GIF8", 4) == 0; }

// Body layout: character id (2 bytes), format, width, height (2 bytes each), then for format 3 the
// colour count minus one; code 36 carries alpha.
TImage DecodeLossless(uint16_t Code, const uint8_t* Body, size_t Size) {
  if (Size < 7) throw EFormatError("lossless bitmap: body of " + std::to_string(Size) + " bytes is too short");
  uint8_t Format = Body[2];
  int W = U16(Body + 3), H = U16(Body + 5);
  bool Alpha = Code == 36;
  if (W == 0 || H == 0) throw EFormatError("lossless bitmap: empty size");
  size_t Pos = 7;
  TImage Img(W, H);
  if (Format == 3) {
    if (Size < 8) throw EFormatError("lossless bitmap: colour table size missing");
    // Colors ranges over 1 to 256.
    int Colors = Body[7] + 1;
    Pos = 8;
    // Each row of indices is padded to four bytes: W = 5 gives a stride of 8.
    size_t Stride = (static_cast<size_t>(W) + 3) & ~size_t(3);
    size_t Entry = Alpha ? 4 : 3;
    std::vector<uint8_t> D = Inflate(Body + Pos, Size - Pos, Colors * Entry + Stride * H);
    const uint8_t* Table = D.data();
    const uint8_t* Px = D.data() + Colors * Entry;
    for (int Y = 0; Y < H; ++Y) {
      uint8_t* Out = Img.Row(Y);
      for (int X = 0; X < W; ++X, Out += 4) {
        int I = Px[Y * Stride + X];
        // An index beyond the table becomes transparent black.
        if (I >= Colors) {
          Out[0] = Out[1] = Out[2] = Out[3] = 0;
          continue;
        }
        const uint8_t* C = Table + I * Entry;
        uint8_t A = Alpha ? C[3] : 255;
        // The table of DefineBitsLossless2 is premultiplied already; keep colours within alpha.
        Out[0] = std::min(C[0], A), Out[1] = std::min(C[1], A), Out[2] = std::min(C[2], A), Out[3] = A;
      }
    }
  } else if (Format == 4) {
    // Two bytes per pixel, padded: W = 3 gives 6, rounded to 8.
    size_t Stride = (static_cast<size_t>(W) * 2 + 3) & ~size_t(3);
    std::vector<uint8_t> D = Inflate(Body + Pos, Size - Pos, Stride * H);
    for (int Y = 0; Y < H; ++Y) {
      uint8_t* Out = Img.Row(Y);
      for (int X = 0; X < W; ++X, Out += 4) {
        // Big-endian 15-bit colour, five bits each for red, green and blue.
        unsigned V = (D[Y * Stride + X * 2] << 8) | D[Y * Stride + X * 2 + 1];
        unsigned R = (V >> 10) & 31, G = (V >> 5) & 31, B = V & 31;
        // Five bits widen to eight by repeating the top bits: 31 becomes 255, 16 becomes 132.
        Out[0] = static_cast<uint8_t>((R << 3) | (R >> 2));
        Out[1] = static_cast<uint8_t>((G << 3) | (G >> 2));
        Out[2] = static_cast<uint8_t>((B << 3) | (B >> 2));
        Out[3] = 255;
      }
    }
  } else if (Format == 5) {
    // Four bytes per pixel with no padding, alpha first; for code 20 that byte is ignored and
    // alpha is 255.
    std::vector<uint8_t> D = Inflate(Body + Pos, Size - Pos, static_cast<size_t>(W) * H * 4);
    for (size_t P = 0; P < D.size(); P += 4) {
      uint8_t A = Alpha ? D[P] : 255;
      uint8_t* Out = &Img.Pixels[P];
      Out[0] = std::min(D[P + 1], A), Out[1] = std::min(D[P + 2], A), Out[2] = std::min(D[P + 3], A), Out[3] = A;
    }
  } else {
    throw EFormatError("lossless bitmap: unknown format " + std::to_string(Format));
  }
  return Img;
}

} // namespace

// Rounds to nearest: colour 200 at alpha 128 gives (25600 + 127) / 255 = 100; opaque pixels are
// skipped.
void Premultiply(TImage& Image) {
  for (size_t P = 0; P < Image.Pixels.size(); P += 4) {
    uint8_t* Q = &Image.Pixels[P];
    unsigned A = Q[3];
    if (A == 255) continue;
    Q[0] = static_cast<uint8_t>((Q[0] * A + 127) / 255);
    Q[1] = static_cast<uint8_t>((Q[1] * A + 127) / 255);
    Q[2] = static_cast<uint8_t>((Q[2] * A + 127) / 255);
  }
}

void Unpremultiply(TImage& Image) {
  for (size_t P = 0; P < Image.Pixels.size(); P += 4) {
    uint8_t* Q = &Image.Pixels[P];
    unsigned A = Q[3];
    if (A == 255) continue;
    if (A == 0) {
      Q[0] = Q[1] = Q[2] = 0;
      continue;
    }
    // Rounded division with a clamp at 255: colour 100 at alpha 128 gives (25500 + 64) / 128 =
    // 199.
    for (int C = 0; C < 3; ++C) Q[C] = static_cast<uint8_t>(std::min(255u, (Q[C] * 255 + A / 2) / A));
  }
}

TImage DecodeJPEG(const uint8_t* Data, size_t Size) {
  std::vector<uint8_t> Clean = CleanJPEG(Data, Size);
  TImage Img;
  std::string Error;
  if (!RunJPEG(Clean, Img, Error)) throw EFormatError("JPEG data does not decode: " + Error);
  return Img;
}

// The header is read first so the size can be checked before allocating; PNG_FORMAT_RGBA has
// libpng convert any source format to 8-bit RGBA.
TImage DecodePNG(const uint8_t* Data, size_t Size) {
  png_image P;
  std::memset(&P, 0, sizeof P);
  P.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&P, Data, Size)) throw EFormatError(std::string("PNG data does not decode: ") + P.message);
  P.format = PNG_FORMAT_RGBA;
  if (static_cast<int64_t>(P.width) * P.height > MaxBitmapPixels || P.width == 0 || P.height == 0) {
    png_image_free(&P);
    throw EFormatError("PNG image of " + std::to_string(P.width) + " x " + std::to_string(P.height) + " pixels");
  }
  TImage Img(static_cast<int>(P.width), static_cast<int>(P.height));
  // A row stride of 0 means packed rows, which matches TImage's layout.
  if (!png_image_finish_read(&P, nullptr, Img.Pixels.data(), 0, nullptr)) {
    std::string M = P.message;
    png_image_free(&P);
    throw EFormatError("PNG data does not decode: " + M);
  }
  return Img;
}

// Codes 20 and 36 carry their own id handling; every other code has its two-byte id skipped here.
TImage DecodeBitmapTag(uint16_t Code, const uint8_t* Body, size_t Size, const std::vector<uint8_t>& Tables) {
  if (Code == 20 || Code == 36) return DecodeLossless(Code, Body, Size);
  if (Size < 2) throw EFormatError("bitmap: body of " + std::to_string(Size) + " bytes is too short");
  const uint8_t* D = Body + 2;
  size_t N = Size - 2;
  const uint8_t* AlphaData = nullptr;
  size_t AlphaSize = 0;
  if (Code == 35) {
    if (N < 4) throw EFormatError("DefineBitsJPEG3: alpha offset missing");
    // Code 35: the first Off bytes after the offset are image data and the rest is a zlib alpha
    // plane; an offset past the end is clamped, leaving no alpha.
    size_t Off = U32(D);
    D += 4, N -= 4;
    if (Off > N) Off = N;
    AlphaData = D + Off, AlphaSize = N - Off;
    N = Off;
  }
  TImage Img;
  // DecodePNG returns straight alpha, and the renderer's images are premultiplied.
  if (IsPNG(D, N)) {
    Img = DecodePNG(D, N);
    Premultiply(Img);
    return Img;
  }
  if (IsGIF(D, N)) throw EFormatError("GIF data in a bitmap tag is not decoded");
  // DefineBits (code 6) holds only image data; the movie's JPEGTables are put in front of it.
  if (Code == 6 && !Tables.empty()) {
    std::vector<uint8_t> All(Tables.begin(), Tables.end());
    // The tables stream ends with FF D9 and the image starts with FF D8: CleanJPEG joins them.
    All.insert(All.end(), D, D + N);
    Img = DecodeJPEG(All.data(), All.size());
  } else {
    Img = DecodeJPEG(D, N);
  }
  // The alpha plane is inflated to one byte per pixel (zeros where it runs short) and written into
  // the alpha channel, then the colours are premultiplied by it.
  if (AlphaData && AlphaSize > 0) {
    std::vector<uint8_t> A = Inflate(AlphaData, AlphaSize, static_cast<size_t>(Img.Width) * Img.Height);
    for (size_t P = 0; P < A.size(); ++P) Img.Pixels[P * 4 + 3] = A[P];
    Premultiply(Img);
  }
  return Img;
}

// Expects straight RGBA with packed rows; a write failure raises EFCreateError with libpng's
// message.
void WritePNGFile(const std::string& FileName, const TImage& Image) {
  png_image P;
  std::memset(&P, 0, sizeof P);
  P.version = PNG_IMAGE_VERSION;
  P.width = static_cast<png_uint_32>(Image.Width);
  P.height = static_cast<png_uint_32>(Image.Height);
  P.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&P, FileName.c_str(), 0, Image.Pixels.data(), 0, nullptr))
    throw EFCreateError("Cannot write " + FileName + ": " + P.message);
}

// A file that cannot be opened or read raises EReadError; oversized or undecodable images raise
// EFormatError.
TImage ReadPNGFile(const std::string& FileName) {
  png_image P;
  std::memset(&P, 0, sizeof P);
  P.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&P, FileName.c_str())) throw EReadError("Cannot read " + FileName + ": " + P.message);
  P.format = PNG_FORMAT_RGBA;
  if (static_cast<int64_t>(P.width) * P.height > MaxBitmapPixels) {
    png_image_free(&P);
    throw EFormatError(FileName + ": image too large");
  }
  TImage Img(static_cast<int>(P.width), static_cast<int>(P.height));
  if (!png_image_finish_read(&P, nullptr, Img.Pixels.data(), 0, nullptr)) {
    std::string M = P.message;
    png_image_free(&P);
    throw EFormatError(FileName + ": " + M);
  }
  return Img;
}

} // namespace quire
