// Embedded video: the frames of a video stream (Sorenson H.263, screen video, VP6 with and
// without alpha) decoded with libavcodec into premultiplied RGBA images.
#pragma once
#include <memory>

#include "engine/Movie.h"
#include "render/Image.h"

namespace quire {

class TVideoDecoder {
public:
  // Def must outlive the decoder.
  explicit TVideoDecoder(const TVideoDef& ADef);
  ~TVideoDecoder();
  TVideoDecoder(const TVideoDecoder&) = delete;
  TVideoDecoder& operator=(const TVideoDecoder&) = delete;

  // The picture at frame Number: the frames are decoded in order up to it (from the start when it
  // lies before the last one decoded), and a frame without data keeps the picture before it. Null
  // when the codec is not supported or nothing decodes.
  const TImage* Frame(int Number);

  // YUV (limited range, BT.601) to RGB as the reference player converts it, rounded.
  static void YUVToRGB(int Y, int U, int V, uint8_t* RGB);

private:
  bool Open();
  void Decode(const uint8_t* Data, size_t Size);
  const TVideoDef& Def;
  struct TState;
  std::unique_ptr<TState> FState;
  TImage FImage;
  bool FHave = false;
  int FLast = -1;
};

} // namespace quire
