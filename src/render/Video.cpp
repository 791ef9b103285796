/*
 * Decodes a video stream's per-frame tag data with libavcodec into RGBA TImages. Frame opens the
 * decoder on first use, feeds the data of every frame from the last one decoded up to the
 * requested number, and flushes to start over when asked for an earlier frame. Decode turns each
 * decoded picture, 4:2:0 YUV with optional alpha or 24-bit RGB, into FImage, which is kept between
 * calls. TState owns the codec context, frame and packet and frees them.
 */
#include "render/Video.h"

#include <algorithm>
#include <cmath>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixdesc.h>
}

namespace quire {

// Failed marks a decoder that could not open, after which Frame always returns null.
struct TVideoDecoder::TState {
  AVCodecContext* Context = nullptr;
  AVFrame* Frame = nullptr;
  AVPacket* Packet = nullptr;
  bool Failed = false;
  ~TState() {
    if (Packet) av_packet_free(&Packet);
    if (Frame) av_frame_free(&Frame);
    if (Context) avcodec_free_context(&Context);
  }
};

TVideoDecoder::TVideoDecoder(const TVideoDef& ADef) : Def(ADef) {}
TVideoDecoder::~TVideoDecoder() = default;

void TVideoDecoder::YUVToRGB(int Y, int U, int V, uint8_t* RGB) {
  // 255/219 for luma, 255/224 for chroma; the red weight of V a hair under 1.402 * 255/224, which
  // decides the halves as the reference does.
  double L = (Y - 16) * (255.0 / 219), Cb = U - 128, Cr = V - 128;
  // Black (Y 16, U and V 128) gives 0, 0, 0, and Y 235 gives L = 255; results are rounded half up
  // and clamped to 0..255.
  double C[3] = {L + 1.59602 * Cr, L - 0.344136 * 255 / 224 * Cb - 0.714136 * 255 / 224 * Cr, L + 1.772 * 255 / 224 * Cb};
  for (int K = 0; K < 3; ++K) RGB[K] = static_cast<uint8_t>(std::clamp(std::floor(C[K] + 0.5), 0.0, 255.0));
}

bool TVideoDecoder::Open() {
  // The state exists before any failure, so Failed is kept and Open is not tried again.
  FState = std::make_unique<TState>();
  AVCodecID ID;
  switch (Def.Codec) {
  case 2: ID = AV_CODEC_ID_FLV1; break;
  case 3: ID = AV_CODEC_ID_FLASHSV; break;
  case 4: ID = AV_CODEC_ID_VP6F; break;
  case 5: ID = AV_CODEC_ID_VP6A; break;
  case 6: ID = AV_CODEC_ID_FLASHSV2; break;
  default: FState->Failed = true; return false;
  }
  const AVCodec* Codec = avcodec_find_decoder(ID);
  if (!Codec || !(FState->Context = avcodec_alloc_context3(Codec))) {
    FState->Failed = true;
    return false;
  }
  // The floating-point inverse DCT: the pictures the reference player decodes.
  FState->Context->idct_algo = FF_IDCT_FAAN;
  FState->Context->thread_count = 1;
  if (avcodec_open2(FState->Context, Codec, nullptr) < 0 || !(FState->Frame = av_frame_alloc()) || !(FState->Packet = av_packet_alloc())) {
    FState->Failed = true;
    return false;
  }
  return true;
}

void TVideoDecoder::Decode(const uint8_t* Data, size_t Size) {
  // Empty packets and those over 2^28 bytes are ignored.
  if (Size == 0 || Size > (1u << 28)) return;
  std::vector<uint8_t> Buffer(Data, Data + Size);
  // libavcodec reads past the end of its input, so the copy gets zeroed padding.
  Buffer.resize(Size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  AVPacket* P = FState->Packet;
  P->data = Buffer.data();
  P->size = static_cast<int>(Size);
  if (avcodec_send_packet(FState->Context, P) < 0) return;
  AVFrame* F = FState->Frame;
  while (avcodec_receive_frame(FState->Context, F) == 0) {
    int W = F->width, H = F->height;
    // Pictures with no size or over MaxBitmapPixels are dropped.
    if (W <= 0 || H <= 0 || static_cast<int64_t>(W) * H > MaxBitmapPixels) continue;
    TImage Img(W, H);
    auto Fmt = static_cast<AVPixelFormat>(F->format);
    bool Alpha = Fmt == AV_PIX_FMT_YUVA420P;
    if (Fmt == AV_PIX_FMT_YUV420P || Fmt == AV_PIX_FMT_YUVJ420P || Alpha) {
      for (int Y = 0; Y < H; ++Y) {
        const uint8_t* LY = F->data[0] + static_cast<ptrdiff_t>(Y) * F->linesize[0];
        // Chroma is half resolution both ways: row Y/2, column X/2.
        const uint8_t* LU = F->data[1] + static_cast<ptrdiff_t>(Y / 2) * F->linesize[1];
        const uint8_t* LV = F->data[2] + static_cast<ptrdiff_t>(Y / 2) * F->linesize[2];
        const uint8_t* LA = Alpha ? F->data[3] + static_cast<ptrdiff_t>(Y) * F->linesize[3] : nullptr;
        uint8_t* Out = Img.Row(Y);
        for (int X = 0; X < W; ++X, Out += 4) {
          YUVToRGB(LY[X], LU[X / 2], LV[X / 2], Out);
          Out[3] = LA ? LA[X] : 255;
        }
      }
      if (Alpha) Premultiply(Img);
    } else if (Fmt == AV_PIX_FMT_BGR24 || Fmt == AV_PIX_FMT_RGB24) {
      for (int Y = 0; Y < H; ++Y) {
        const uint8_t* L = F->data[0] + static_cast<ptrdiff_t>(Y) * F->linesize[0];
        uint8_t* Out = Img.Row(Y);
        for (int X = 0; X < W; ++X, Out += 4, L += 3) {
          Out[0] = Fmt == AV_PIX_FMT_BGR24 ? L[2] : L[0], Out[1] = L[1], Out[2] = Fmt == AV_PIX_FMT_BGR24 ? L[0] : L[2];
          Out[3] = 255;
        }
      }
    } else {
      continue; // a picture form this player does not convert
    }
    // Only the last picture a packet yields is kept.
    FImage = std::move(Img);
    FHave = true;
  }
}

const TImage* TVideoDecoder::Frame(int Number) {
  if (Number < 0) return nullptr;
  if (!FState && !Open()) return nullptr;
  if (FState->Failed) return nullptr;
  // Going back means flushing and decoding again from the first frame with data.
  if (Number < FLast) {
    avcodec_flush_buffers(FState->Context);
    FLast = -1;
    FHave = false;
  }
  // Frames are decoded in order; frame numbers between those with data keep the last picture.
  auto It = FLast < 0 ? Def.Frames.begin() : Def.Frames.upper_bound(static_cast<uint16_t>(FLast));
  for (; It != Def.Frames.end() && It->first <= Number; ++It) Decode(It->second.first, It->second.second);
  FLast = Number;
  return FHave ? &FImage : nullptr;
}

} // namespace quire
