// Drawing: solid shapes with anti-aliased and aliased edges, a gradient, a bitmap fill, a glyph,
// a mask, colour transforms, bitmap decoding, the render command with the movie's scripts, and a
// few corpus movies with pinned tolerances.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <jpeglib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../engine/movie_builder.h"
#include "avm1/AVM1.h"
#include "engine/Player.h"
#include "platform/Errors.h"
#include "render/DeviceFont.h"
#include "render/Renderer.h"
#include "render/Video.h"
#include "test_support.h"

namespace quire {
namespace {

using test::TMovieBuilder;

struct TFrame {
  std::unique_ptr<TMovie> Movie;
  TImage Image;
};

TFrame Draw(const TMovieBuilder& B, int Frames = 1, TRenderOptions O = {}) {
  TFrame F;
  F.Movie = std::make_unique<TMovie>();
  F.Movie->LoadFromBytes(B.Bytes());
  TPlayer P(*F.Movie);
  for (int I = 0; I < Frames; ++I) P.Advance();
  TRenderer R(*F.Movie);
  R.Render(P, F.Image, O);
  return F;
}

std::array<int, 4> Px(const TImage& I, int X, int Y) {
  const uint8_t* P = I.Row(Y) + X * 4;
  return {P[0], P[1], P[2], P[3]};
}

void ExpectNear(std::array<int, 4> Got, std::array<int, 4> Want, int Tol, const char* What) {
  for (int K = 0; K < 4; ++K) EXPECT_NEAR(Got[K], Want[K], Tol) << What << " channel " << K;
}

TEST(Render, SolidShapesAliasedAndAntiAliased) {
  TMovieBuilder B(40, 20);
  B.Background(255, 255, 255);
  B.Rectangle(1, 0, 0, 10, 10, {255, 0, 0, 255});
  B.Rectangle(2, 0, 0, 10, 10, {0, 0, 255, 128});
  B.Place(1, 1, 2, 2);
  B.Place(2, 2, 20.5, 2); // a half-pixel edge
  B.ShowFrame();
  TFrame F = Draw(B);
  ASSERT_EQ(F.Image.Width, 40);
  ExpectNear(Px(F.Image, 5, 5), {255, 0, 0, 255}, 0, "inside");
  ExpectNear(Px(F.Image, 1, 5), {255, 255, 255, 255}, 0, "outside");
  ExpectNear(Px(F.Image, 11, 5), {255, 0, 0, 255}, 0, "last pixel");
  ExpectNear(Px(F.Image, 12, 5), {255, 255, 255, 255}, 0, "right of the edge");
  // Half-transparent blue over white, premultiplied in the buffer: 127 + 0.5 * 255.
  ExpectNear(Px(F.Image, 25, 5), {127, 127, 255, 255}, 1, "translucent");
  // The edge at x = 20.5 covers half of pixel 20.
  ExpectNear(Px(F.Image, 20, 5), {191, 191, 255, 255}, 2, "half-covered pixel");
  TRenderOptions Low;
  Low.AntiAlias = false;
  TFrame A = Draw(B, 1, Low);
  // Aliased: a pixel is in when its centre is; a centre on a left edge is in, on a right edge out
  // (the shape spans 20.5 .. 30.5).
  ExpectNear(Px(A.Image, 20, 5), {127, 127, 255, 255}, 1, "aliased left edge pixel");
  ExpectNear(Px(A.Image, 29, 5), {127, 127, 255, 255}, 1, "aliased inside");
  ExpectNear(Px(A.Image, 30, 5), {255, 255, 255, 255}, 0, "aliased right edge pixel");
  ExpectNear(Px(A.Image, 5, 5), {255, 0, 0, 255}, 0, "aliased opaque");
}

TEST(Render, LinearGradientRamp) {
  TMovieBuilder B(256, 10);
  TSWFDefineShape3 S;
  S.ShapeId = 1;
  S.ShapeBounds.SetRect(TSWFRectRec{0, 256 * 20, 0, 10 * 20});
  auto G = std::make_unique<TSWFGradientFill>();
  G->FillStyleType = fsLinearGradient;
  // The gradient square (32768 twips) scaled to 256 px and centred on the shape.
  TSWFMatrixRec M;
  M.HasScale = true, M.ScaleX = M.ScaleY = static_cast<int32_t>(65536.0 * 256 * 20 / 32768);
  M.TranslateX = 128 * 20, M.TranslateY = 5 * 20;
  G->Matrix.SetRec(M);
  G->Count = 2;
  G->SetRatio(1, 0), G->GetGradientColor(1).SetRGBA({0, 0, 0, 255});
  G->SetRatio(2, 255), G->GetGradientColor(2).SetRGBA({255, 255, 255, 255});
  S.FillStyles.push_back(std::move(G));
  TMovieBuilder::AddBox(S.Edges, 0, 0, 256, 10, 1);
  B.Tag(S);
  B.Place(1, 1);
  B.ShowFrame();
  TFrame F = Draw(B);
  for (int X : {0, 64, 128, 192, 255}) {
    int Want = X; // one ramp step per pixel
    EXPECT_NEAR(Px(F.Image, X, 5)[0], Want, 2) << "x " << X;
    EXPECT_EQ(Px(F.Image, X, 5)[0], Px(F.Image, X, 5)[2]);
  }
}

// A 2 x 2 DefineBitsLossless2 (format 5, premultiplied ARGB).
std::vector<uint8_t> Lossless2x2() {
  uint8_t Pixels[16] = {255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 128, 64, 64, 64};
  std::vector<uint8_t> Z = ZCompress(Pixels, sizeof Pixels);
  std::vector<uint8_t> Body{7, 0, 5, 2, 0, 2, 0};
  Body.insert(Body.end(), Z.begin(), Z.end());
  return Body;
}

TEST(Render, ClippedBitmapFillWithoutSmoothing) {
  TMovieBuilder B(20, 20);
  B.Tag(36, Lossless2x2());
  TSWFDefineShape3 S;
  S.ShapeId = 1;
  S.ShapeBounds.SetRect(TSWFRectRec{0, 400, 0, 400});
  auto F = std::make_unique<TSWFImageFill>();
  F->FillStyleType = fsNonSmoothClipBitmap;
  F->BitmapID = 7;
  TSWFMatrixRec M; // each bitmap pixel 5 x 5 screen pixels: 100 twips
  M.HasScale = true, M.ScaleX = M.ScaleY = 100 << 16;
  F->Matrix.SetRec(M);
  S.FillStyles.push_back(std::move(F));
  TMovieBuilder::AddBox(S.Edges, 0, 0, 20, 20, 1);
  B.Tag(S);
  B.Background(0, 0, 0);
  B.Place(1, 1);
  B.ShowFrame();
  TFrame Fr = Draw(B);
  ExpectNear(Px(Fr.Image, 2, 2), {255, 0, 0, 255}, 0, "red texel");
  ExpectNear(Px(Fr.Image, 7, 2), {0, 255, 0, 255}, 0, "green texel");
  ExpectNear(Px(Fr.Image, 2, 7), {0, 0, 255, 255}, 0, "blue texel");
  ExpectNear(Px(Fr.Image, 7, 7), {64, 64, 64, 255}, 0, "half-transparent grey over black");
  // Clipped: outside the bitmap the edge texels repeat.
  ExpectNear(Px(Fr.Image, 15, 2), {0, 255, 0, 255}, 0, "clamped");
}

// A triangle with a corner fifty million pixels away: the sweep clips it to the image and still
// fills exactly the pixels whose centres lie inside it.
TEST(Render, AliasedEdgesFromFarAway) {
  TMovieBuilder B(24, 12);
  B.Background(255, 255, 255);
  const double FarX = -5e7, FarY = -5e7;
  TSWFDefineShape3 S;
  S.ShapeId = 1;
  S.ShapeBounds.SetRect(TSWFRectRec{static_cast<int32_t>(FarX * 20), 20 * 20, static_cast<int32_t>(FarY * 20), 10 * 20});
  auto F = std::make_unique<TSWFColorFill>();
  F->Color.SetRGBA({0, 0, 0, 255});
  S.FillStyles.push_back(std::move(F));
  auto M = std::make_unique<TSWFStyleChangeRecord>();
  M->StateMoveTo = true, M->X = static_cast<int32_t>(FarX * 20), M->Y = static_cast<int32_t>(FarY * 20);
  M->SetFill1(1);
  S.Edges.push_back(std::move(M));
  // An edge record moves at most 65535 twips: long lines are chains of records.
  auto Line = [&](double DX, double DY) {
    int64_t TX = static_cast<int64_t>(DX * 20), TY = static_cast<int64_t>(DY * 20);
    int64_t N = std::max<int64_t>(1, (std::max(std::abs(TX), std::abs(TY)) + 59999) / 60000), DoneX = 0, DoneY = 0;
    for (int64_t K = 1; K <= N; ++K) {
      auto E = std::make_unique<TSWFStraightEdgeRecord>();
      E->X = static_cast<int32_t>(TX * K / N - DoneX), E->Y = static_cast<int32_t>(TY * K / N - DoneY);
      DoneX += E->X, DoneY += E->Y;
      S.Edges.push_back(std::move(E));
    }
  };
  Line(20 - FarX, 10 - FarY), Line(-20, 0), Line(FarX, FarY - 10);
  S.Edges.push_back(std::make_unique<TSWFEndShapeRecord>());
  B.Tag(S);
  B.Place(1, 1);
  B.ShowFrame();
  TRenderOptions Low;
  Low.AntiAlias = false;
  TFrame A = Draw(B, 1, Low);
  // Inside: right of the edge from (0, 10) to the far corner and left of the one from the far
  // corner to (20, 10), above y = 10.
  auto Side = [](double AX, double AY, double BX, double BY, double X, double Y) { return (BX - AX) * (Y - AY) - (BY - AY) * (X - AX); };
  int Wrong = 0;
  for (int Y = 0; Y < 12; ++Y)
    for (int X = 0; X < 24; ++X) {
      double CX = X + 0.5, CY = Y + 0.5;
      bool In = CY < 10 && Side(FarX, FarY, 20, 10, CX, CY) > 0 && Side(0, 10, FarX, FarY, CX, CY) > 0;
      if ((Px(A.Image, X, Y)[0] == 0) != In) ++Wrong;
    }
  EXPECT_EQ(Wrong, 0);
  EXPECT_EQ(Px(A.Image, 10, 5)[0], 0) << "inside";
  EXPECT_EQ(Px(A.Image, 22, 5)[0], 255) << "outside";
}

// Translations stay in whole twips when matrices are concatenated: in a sprite scaled by
// 0.55545044 (16.16: 36402), two squares meet at 109.95 twips unrounded, a hair above the centre
// of pixel row 5. Kept in twips, the upper square (drawn last) ends at 110.45 and the lower one
// starts at 110, so row 5 is the upper square's.
TEST(Render, ConcatenatedTranslationsKeepWholeTwips) {
  TMovieBuilder B(10, 10);
  B.Background(255, 255, 255);
  B.Rectangle(1, 0, 0, 50, 50, {255, 0, 0, 255});
  B.Rectangle(2, 0, 0, 50, 50, {0, 0, 255, 255});
  TMovieBuilder Grid(10, 10);
  Grid.Place(1, 2, 0, 550); // lower, blue
  Grid.Place(2, 1, 0, 500); // upper, red, drawn last
  Grid.ShowFrame();
  B.Sprite(3, Grid);
  {
    TMemoryStream M;
    TBitsEngine BE(M);
    BE.WriteByte(0x06); // character and matrix
    BE.WriteWord(1);
    BE.WriteWord(3);
    TSWFMatrixRec Mx;
    Mx.HasScale = true, Mx.ScaleX = 65536, Mx.ScaleY = 36402, Mx.TranslateY = -6000;
    BE.WriteMatrix(Mx);
    BE.FlushLastByte();
    B.Tag(26, M.TakeBytes());
  }
  B.ShowFrame();
  TRenderOptions Low;
  Low.AntiAlias = false;
  TFrame F = Draw(B, 1, Low);
  ExpectNear(Px(F.Image, 3, 4), {255, 0, 0, 255}, 0, "above the seam");
  ExpectNear(Px(F.Image, 3, 5), {255, 0, 0, 255}, 0, "the seam row");
  ExpectNear(Px(F.Image, 3, 6), {0, 0, 255, 255}, 0, "below the seam");
}

TEST(Render, MaskLimitsTheLayersAboveIt) {
  TMovieBuilder B(30, 30);
  B.Background(255, 255, 255);
  B.Rectangle(1, 0, 0, 10, 10, {0, 0, 0, 255});  // the mask
  B.Rectangle(2, 0, 0, 30, 30, {255, 0, 0, 255}); // masked
  B.Rectangle(3, 0, 0, 30, 30, {0, 0, 255, 255}); // beyond the clip depth
  B.Place(1, 1, 10, 10, false, 2);
  B.Place(2, 2);
  B.Place(3, 3, 0, 25);
  B.ShowFrame();
  TFrame F = Draw(B);
  ExpectNear(Px(F.Image, 15, 15), {255, 0, 0, 255}, 0, "inside the mask");
  ExpectNear(Px(F.Image, 5, 5), {255, 255, 255, 255}, 0, "outside the mask");
  ExpectNear(Px(F.Image, 5, 27), {0, 0, 255, 255}, 0, "not masked");
}

// What scripts set on the display objects: a drawing on the root below its children (a fill closed
// back to its start by an edge in the line style in force, a later fill over an earlier line), a
// scroll rectangle and a script mask, which is not drawn itself.
TEST(Render, ScriptSetDrawingScrollRectAndMask) {
  TMovieBuilder B(40, 40);
  B.Background(255, 255, 255);
  B.Rectangle(1, 0, 0, 10, 10, {0, 0, 255, 255});
  TMovieBuilder Clip(40, 40);
  Clip.Place(1, 1);
  Clip.ShowFrame();
  B.Sprite(2, Clip);
  B.Place(1, 1, 20, 20);    // over the drawing
  B.Place(2, 2, 0, 30);     // scrolled
  B.Place(3, 2, 30, 0);     // masked
  B.Place(4, 1, 30, 5);     // the mask
  B.ShowFrame();
  TMovie Movie;
  Movie.LoadFromBytes(B.Bytes());
  TPlayer P(Movie);
  P.Advance();
  auto D = std::make_shared<TDrawing>();
  using Op = TDrawingOp;
  D->Lines.push_back({20, {0, 0, 0, 255}});
  D->Fills.push_back({});
  D->Fills[0].Color = {255, 0, 0, 255};
  D->Fills.push_back({});
  D->Fills[1].Color = {0, 255, 0, 255};
  // Pixel centres lie half a pixel (10 twips) in: the lines run along them.
  D->Ops = {{Op::dkLineStyle, 0, 0, 0, 0, 0}, {Op::dkMoveTo, 0, 0, 610, 100}, {Op::dkLineTo, 0, 0, 610, 300}, // a line, later covered
            {Op::dkFill, 0, 0, 0, 0, 0},      {Op::dkMoveTo, 0, 0, 110, 110}, {Op::dkLineTo, 0, 0, 510, 110},
            {Op::dkLineTo, 0, 0, 510, 510},   {Op::dkNoLine},                 {Op::dkLineTo, 0, 0, 110, 510},
            {Op::dkLineStyle, 0, 0, 0, 0, 0}, {Op::dkEndFill},                {Op::dkFill, 0, 0, 0, 0, 1},
            {Op::dkMoveTo, 0, 0, 560, 0},     {Op::dkLineTo, 0, 0, 640, 0},   {Op::dkLineTo, 0, 0, 640, 400},
            {Op::dkLineTo, 0, 0, 560, 400}};
  P.Root().Drawing = D;
  TDisplayObject* Scrolled = P.Root().ObjectAt(2);
  Scrolled->HasScrollRect = true;
  Scrolled->ScrollX = 100, Scrolled->ScrollY = 100, Scrolled->ScrollW = 100, Scrolled->ScrollH = 60;
  TDisplayObject* Masked = P.Root().ObjectAt(3);
  Masked->MaskObject = P.Root().DisplayList.at(4);
  P.Root().DisplayList.at(4)->IsMask = true;
  TRenderer R(Movie);
  TImage Img;
  TRenderOptions O;
  O.AntiAlias = false;
  R.Render(P, Img, O);
  ExpectNear(Px(Img, 15, 15), {255, 0, 0, 255}, 0, "the fill");
  ExpectNear(Px(Img, 22, 22), {0, 0, 255, 255}, 0, "the child over the drawing");
  ExpectNear(Px(Img, 15, 5), {0, 0, 0, 255}, 0, "the fill's line");
  EXPECT_EQ(Px(Img, 15, 25)[0], 255) << "no line where none was in force";
  ExpectNear(Px(Img, 5, 15), {0, 0, 0, 255}, 0, "the closing edge in the line in force at the end of the fill");
  ExpectNear(Px(Img, 30, 10), {0, 255, 0, 255}, 0, "the later fill over the earlier line");
  ExpectNear(Px(Img, 2, 32), {0, 0, 255, 255}, 0, "the scrolled rectangle's corner at the clip's origin");
  ExpectNear(Px(Img, 7, 32), {255, 255, 255, 255}, 0, "cut at the scroll rectangle's width");
  ExpectNear(Px(Img, 35, 7), {0, 0, 255, 255}, 0, "the masked clip inside its mask");
  ExpectNear(Px(Img, 35, 2), {255, 255, 255, 255}, 0, "the masked clip outside its mask");
  ExpectNear(Px(Img, 35, 12), {255, 255, 255, 255}, 0, "the mask is not drawn");
}

TEST(Render, GlyphsOfStaticText) {
  TMovieBuilder B(40, 40);
  B.Background(255, 255, 255);
  // DefineFont with one glyph: a square of the EM box's upper half (0..512 x -512..0).
  TSWFShapeRecordList Glyph;
  TMovieBuilder::AddBox(Glyph, 0, -25, 25, 0, 1); // pixels * 20 = EM units
  TMemoryStream GM;
  TBitsEngine GE(GM);
  GE.WriteByte(0x10);
  WriteShapeRecords(GE, Glyph, 1, 0, false, false);
  auto G = GM.TakeBytes();
  std::vector<uint8_t> Font{9, 0, 2, 0};
  Font.insert(Font.end(), G.begin(), G.end());
  B.Tag(10, Font);
  // DefineText: font 9 at height 1024 twips (glyph 500 EM units = 500 twips = 25 px), red, at (5, 30) px.
  TMemoryStream TM;
  TBitsEngine TE(TM);
  TE.WriteWord(10);
  TE.WriteRect(TSWFRectRec{0, 800, 0, 800});
  TE.WriteMatrix(TSWFMatrixRec());
  TE.WriteByte(1), TE.WriteByte(8); // glyph and advance bits
  TE.WriteByte(0x8F);
  TE.WriteWord(9);
  TE.WriteRGB({255, 0, 0});
  TE.WriteWord(100), TE.WriteWord(600); // x 5 px, y 30 px
  TE.WriteWord(1024);
  TE.WriteByte(1);
  TE.WriteBits(0u, 1), TE.WriteBits(100u, 8);
  TE.FlushLastByte();
  TE.WriteByte(0);
  B.Tag(11, TM.TakeBytes());
  B.Place(1, 10);
  B.ShowFrame();
  TFrame F = Draw(B);
  ExpectNear(Px(F.Image, 10, 20), {255, 0, 0, 255}, 0, "inside the glyph");
  ExpectNear(Px(F.Image, 10, 32), {255, 255, 255, 255}, 0, "below the baseline");
  ExpectNear(Px(F.Image, 32, 20), {255, 255, 255, 255}, 0, "right of the glyph");
}

std::vector<uint8_t> EncodeJPEG(int W, int H, uint8_t R, uint8_t G, uint8_t B) {
  jpeg_compress_struct C;
  jpeg_error_mgr E;
  C.err = jpeg_std_error(&E);
  jpeg_create_compress(&C);
  unsigned char* Out = nullptr;
  unsigned long Size = 0;
  jpeg_mem_dest(&C, &Out, &Size);
  C.image_width = W, C.image_height = H, C.input_components = 3, C.in_color_space = JCS_RGB;
  jpeg_set_defaults(&C);
  jpeg_set_quality(&C, 95, TRUE);
  jpeg_start_compress(&C, TRUE);
  std::vector<uint8_t> Row(static_cast<size_t>(W) * 3);
  for (int X = 0; X < W; ++X) Row[X * 3] = R, Row[X * 3 + 1] = G, Row[X * 3 + 2] = B;
  while (C.next_scanline < C.image_height) {
    JSAMPROW P = Row.data();
    jpeg_write_scanlines(&C, &P, 1);
  }
  jpeg_finish_compress(&C);
  std::vector<uint8_t> V(Out, Out + Size);
  std::free(Out);
  jpeg_destroy_compress(&C);
  return V;
}

TEST(RenderImage, JPEGForms) {
  std::vector<uint8_t> J = EncodeJPEG(8, 8, 200, 40, 40);
  // DefineBitsJPEG2 whose data starts with the erroneous FF D9 FF D8 header.
  std::vector<uint8_t> Body{1, 0, 0xFF, 0xD9, 0xFF, 0xD8};
  Body.insert(Body.end(), J.begin(), J.end());
  TImage I = DecodeBitmapTag(21, Body.data(), Body.size(), {});
  ASSERT_EQ(I.Width, 8);
  EXPECT_NEAR(I.Pixels[0], 200, 4);
  EXPECT_EQ(I.Pixels[3], 255);
  // DefineBits with JPEGTables: the tables stream (here a whole image's header) and the image
  // joined as movies store them; a whole stream in the tables and the image still decodes.
  std::vector<uint8_t> Bits{1, 0};
  Bits.insert(Bits.end(), J.begin(), J.end());
  TImage T = DecodeBitmapTag(6, Bits.data(), Bits.size(), {0xFF, 0xD8, 0xFF, 0xD9});
  EXPECT_EQ(T.Width, 8);
  // DefineBitsJPEG3: an alpha plane of 8 x 8, all 128: premultiplied colours.
  std::vector<uint8_t> Alpha(64, 128);
  std::vector<uint8_t> ZA = ZCompress(Alpha.data(), Alpha.size());
  std::vector<uint8_t> J3{1, 0};
  uint32_t Off = static_cast<uint32_t>(J.size());
  for (int K = 0; K < 4; ++K) J3.push_back(static_cast<uint8_t>(Off >> (8 * K)));
  J3.insert(J3.end(), J.begin(), J.end());
  J3.insert(J3.end(), ZA.begin(), ZA.end());
  TImage A = DecodeBitmapTag(35, J3.data(), J3.size(), {});
  EXPECT_EQ(A.Pixels[3], 128);
  EXPECT_NEAR(A.Pixels[0], 100, 3);
  // Damaged data raises, never crashes.
  std::vector<uint8_t> Bad{1, 0, 0xFF, 0xD8, 0xFF, 0xC0, 0, 3};
  EXPECT_THROW(DecodeBitmapTag(21, Bad.data(), Bad.size(), {}), EFormatError);
  std::vector<uint8_t> Short{1, 0, 5, 0xFF, 0xFF};
  EXPECT_THROW(DecodeBitmapTag(20, Short.data(), Short.size(), {}), EFormatError);
}

TEST(RenderImage, LosslessFormats) {
  // Format 3, colour-mapped, 3 x 1 (rows padded to 4 bytes), DefineBitsLossless.
  uint8_t Data3[] = {10, 20, 30, 40, 50, 60, 0, 1, 0, 0};
  std::vector<uint8_t> Z3 = ZCompress(Data3, sizeof Data3);
  std::vector<uint8_t> B3{1, 0, 3, 3, 0, 1, 0, 1};
  B3.insert(B3.end(), Z3.begin(), Z3.end());
  TImage I3 = DecodeBitmapTag(20, B3.data(), B3.size(), {});
  EXPECT_EQ((std::vector<uint8_t>(I3.Pixels.begin(), I3.Pixels.begin() + 8)), (std::vector<uint8_t>{10, 20, 30, 255, 40, 50, 60, 255}));
  // Format 4, 15-bit: 0x7C00 is pure red.
  uint8_t Data4[] = {0x7C, 0x00, 0, 0};
  std::vector<uint8_t> Z4 = ZCompress(Data4, sizeof Data4);
  std::vector<uint8_t> B4{1, 0, 4, 1, 0, 1, 0};
  B4.insert(B4.end(), Z4.begin(), Z4.end());
  TImage I4 = DecodeBitmapTag(20, B4.data(), B4.size(), {});
  EXPECT_EQ((std::vector<uint8_t>(I4.Pixels.begin(), I4.Pixels.end())), (std::vector<uint8_t>{255, 0, 0, 255}));
  // Format 5 of the second tag keeps its premultiplied colours (clamped to alpha).
  auto B5 = Lossless2x2();
  TImage I5 = DecodeBitmapTag(36, B5.data(), B5.size(), {});
  EXPECT_EQ((std::vector<uint8_t>(I5.Pixels.begin() + 12, I5.Pixels.end())), (std::vector<uint8_t>{64, 64, 64, 128}));
}

// Video colours: limited-range BT.601, rounded, with the red weight that decides halves as the
// reference does (Y 159, V 180 gives red 249, not 250).
TEST(RenderVideo, YUVToRGB) {
  struct TCase {
    int Y, U, V;
    std::array<int, 3> RGB;
  } Cases[] = {
      {16, 128, 128, {0, 0, 0}},       {235, 128, 128, {255, 255, 255}}, {80, 128, 128, {75, 75, 75}},
      {159, 111, 180, {249, 131, 132}}, {159, 165, 180, {249, 110, 241}}, {0, 0, 255, {184, 0, 0}},
  };
  for (const TCase& C : Cases) {
    uint8_t Out[3];
    TVideoDecoder::YUVToRGB(C.Y, C.U, C.V, Out);
    EXPECT_EQ((std::array<int, 3>{Out[0], Out[1], Out[2]}), C.RGB) << C.Y << " " << C.U << " " << C.V;
  }
}

// Runs `quire ARGS`; the exit status, standard output in Out.
int Quire(const std::string& Args, std::string& Out) {
  Out.clear();
  FILE* P = popen((std::string(QUIRE_CLI_PATH) + " " + Args).c_str(), "r");
  if (!P) return -1;
  char Buf[4096];
  size_t N;
  while ((N = fread(Buf, 1, sizeof Buf, P)) > 0) Out.append(Buf, N);
  int S = pclose(P);
  return WIFEXITED(S) ? WEXITSTATUS(S) : -1;
}

// `quire render` runs the movie's ActionScript: a frame script moves a clip (a sprite: shapes are
// not script objects), traces and jumps to a later frame that places another shape, all in the first frame's tick.
TEST(RenderCommand, RunsTheMoviesScripts) {
  TMovieBuilder B(40, 20);
  B.Background(255, 255, 255);
  B.Rectangle(1, 0, 0, 10, 10, {255, 0, 0, 255});
  B.Rectangle(2, 0, 10, 10, 20, {0, 0, 255, 255});
  TMovieBuilder Clip(40, 20);
  Clip.Place(1, 1);
  Clip.ShowFrame();
  B.Sprite(3, Clip);
  B.Place(1, 3, 0, 0, false, 0, "box");
  B.Action({0x96, 15, 0, 0, 'b', 'o', 'x', 0, 7, 0, 0, 0, 0, 7, 20, 0, 0, 0, // push "box", 0 (_x), 20
            0x23,                                                         // setProperty
            0x96, 7, 0, 0, 'd', 'r', 'a', 'w', 'n', 0, 0x26,              // trace("drawn")
            0x81, 2, 0, 1, 0, 0x07, 0x00});                               // gotoAndStop(2)
  B.ShowFrame();
  B.Place(2, 2);
  B.ShowFrame();
  B.Remove(2);
  B.ShowFrame();
  auto Dir = std::filesystem::temp_directory_path() / ("quire-render-" + std::to_string(getpid()));
  std::filesystem::create_directories(Dir);
  std::string Movie = (Dir / "scripted.swf").string(), Png = (Dir / "out.png").string();
  {
    auto Bytes = B.Bytes();
    std::ofstream(Movie, std::ios::binary).write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
  }
  std::string Out;
  for (int Frames : {1, 3}) {
    ASSERT_EQ(Quire("render " + Movie + " --frames " + std::to_string(Frames) + " -o " + Png, Out), 0) << Out;
    EXPECT_EQ(Out, "") << "trace lines only with --trace";
    TImage Img = ReadPNGFile(Png);
    ExpectNear(Px(Img, 5, 5), {255, 255, 255, 255}, 0, "the box has moved away");
    ExpectNear(Px(Img, 25, 5), {255, 0, 0, 255}, 0, "the box at _x 20");
    ExpectNear(Px(Img, 5, 15), {0, 0, 255, 255}, 0, "the second frame's shape, kept by the stop");
  }
  ASSERT_EQ(Quire("render " + Movie + " --trace -o " + Png, Out), 0);
  EXPECT_EQ(Out, "drawn\n");
  ASSERT_EQ(Quire("render " + Movie + " --no-scripts -o " + Png, Out), 0) << Out;
  TImage Plain = ReadPNGFile(Png);
  ExpectNear(Px(Plain, 5, 5), {255, 0, 0, 255}, 0, "without scripts the box stays");
  ExpectNear(Px(Plain, 5, 15), {255, 255, 255, 255}, 0, "without scripts the first frame alone");
  std::filesystem::remove_all(Dir);
}

// Edit-text fields draw what scripts made of them: a bordered field whose background and border
// colours a frame script sets.
TEST(RenderCommand, TextFieldsAsScriptsLeaveThem) {
  TMovieBuilder B(20, 40);
  B.Background(255, 255, 255);
  {
    TMemoryStream M;
    TBitsEngine BE(M);
    BE.WriteWord(1);
    BE.WriteRect(TSWFRectRec{0, 200, 0, 200});
    BE.WriteByte(0x00);
    BE.WriteByte(0x08); // a border (and with it a background)
    BE.WriteString("");
    B.Tag(37, M.TakeBytes());
  }
  B.Place(1, 1, 5, 5, false, 0, "f");
  {
    // A second field, below, shows variable v of the root; no script touches the field itself.
    TMemoryStream M;
    TBitsEngine BE(M);
    BE.WriteWord(2);
    BE.WriteRect(TSWFRectRec{0, 400, 0, 400});
    BE.WriteByte(0x80); // initial text
    BE.WriteByte(0x00);
    BE.WriteString("v");
    BE.WriteString("WWW");
    B.Tag(37, M.TakeBytes());
  }
  B.Place(2, 2, 0, 20);
  std::vector<uint8_t> Act{0x96, 5, 0, 0, 'v', 0, 0, 0, 0x1D}; // v = ""
  auto SetColour = [&](const std::string& Name, uint32_t RGB) {
    Act.insert(Act.end(), {0x96, 3, 0, 0, 'f', 0, 0x1C}); // push "f"; getVariable
    uint16_t Len = static_cast<uint16_t>(Name.size() + 2 + 5);
    Act.insert(Act.end(), {0x96, static_cast<uint8_t>(Len), 0, 0});
    Act.insert(Act.end(), Name.begin(), Name.end());
    Act.insert(Act.end(), {0, 7, static_cast<uint8_t>(RGB), static_cast<uint8_t>(RGB >> 8), static_cast<uint8_t>(RGB >> 16), 0});
    Act.push_back(0x4F); // setMember
  };
  SetColour("backgroundColor", 0x00FF00);
  SetColour("borderColor", 0xFF0000);
  Act.push_back(0);
  B.Action(Act);
  B.ShowFrame();
  auto Dir = std::filesystem::temp_directory_path() / ("quire-field-" + std::to_string(getpid()));
  std::filesystem::create_directories(Dir);
  std::string Movie = (Dir / "field.swf").string(), Png = (Dir / "out.png").string();
  {
    auto Bytes = B.Bytes();
    std::ofstream(Movie, std::ios::binary).write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
  }
  std::string Out;
  ASSERT_EQ(Quire("render " + Movie + " --quality low -o " + Png, Out), 0) << Out;
  TImage Img = ReadPNGFile(Png);
  ExpectNear(Px(Img, 10, 10), {0, 255, 0, 255}, 0, "the script's background colour");
  ExpectNear(Px(Img, 5, 8), {255, 0, 0, 255}, 0, "the script's border colour");
  ExpectNear(Px(Img, 2, 2), {255, 255, 255, 255}, 0, "outside the field");
  // Dark pixels of the variable's field (rows 20 to 39): its text drawn in a device font.
  auto Ink = [](const TImage& I) {
    int N = 0;
    for (int Y = 20; Y < 40; ++Y)
      for (int X = 0; X < 20; ++X) N += Px(I, X, Y)[0] < 128;
    return N;
  };
  bool DeviceFont = DefaultDeviceFont(false, false) != nullptr;
  EXPECT_EQ(Ink(Img), 0) << "the field shows the empty variable";
  ASSERT_EQ(Quire("render " + Movie + " --quality low --no-scripts -o " + Png, Out), 0) << Out;
  TImage Plain = ReadPNGFile(Png);
  ExpectNear(Px(Plain, 10, 10), {255, 255, 255, 255}, 0, "the defined white background");
  ExpectNear(Px(Plain, 5, 8), {0, 0, 0, 255}, 0, "the defined black border");
  if (DeviceFont) {
    EXPECT_GT(Ink(Plain), 0) << "the defined text";
  }
  std::filesystem::remove_all(Dir);
}

// Corpus movies whose scripts set what is drawn, rendered by the command as their tests expect:
// text fields' background colours, their boxes snapped to the pixel grid at two scales; shapes
// drawn by script (below the clip's children, gradient fills with focal points, inside a cached
// clip); scroll rectangles, of a cached clip and under a script's mask.
TEST(RenderCommand, ScriptedCorpusMoviesMatch) {
  std::string Dir = test::CorpusDir();
  if (Dir.empty()) GTEST_SKIP() << "corpus absent";
  for (const char* Case : {"edittext/edittext_background_basic --quality high",
                           "edittext/edittext_background_basic_scale2 --quality high --width 200 --height 200 --scale-mode 0",
                           "drawing_api/cursor --quality low",
                           "drawing_api/drawing_order --quality low",
                           "drawing_api/gradient_focal_point --quality low --tolerance 13",
                           "cache_as_bitmap/drawing_api --quality low --tolerance 1 --frames 3",
                           "cache_as_bitmap/scroll_rect --quality low --tolerance 1 --frames 3",
                           "cache_as_bitmap/scroll_rect_scaled --quality high --max-outliers 2800",
                           "simple_shapes/scroll_rect_mask --quality low"}) {
    std::string Name(Case), Options = Name.substr(Name.find(' '));
    Name.resize(Name.find(' '));
    std::string Base = Dir + "/movies/visual/" + Name;
    if (!std::filesystem::exists(Base + "/test.swf")) continue;
    std::string Out;
    EXPECT_EQ(Quire("render " + Base + "/test.swf" + Options + " --compare " + Base + "/output.expected.png", Out), 0) << Name << ": " << Out;
  }
}

// Corpus movies drawn as the tests beside them expect (their own tolerances, pinned here): aliased
// edges of lines and curves as the reference flattens them, pixel centres on edges, masks, blend
// modes, gradient ramps, filters and their pixel snapping.
TEST(RenderCorpus, VisualTestsMatch) {
  std::string Dir = test::CorpusDir();
  if (Dir.empty()) GTEST_SKIP() << "corpus absent";
  struct TCase {
    const char* Name;
    bool AntiAlias;
    int Tolerance;
    long Outliers;
    int Frames = 1;
    int Width = 0, Height = 0; // a viewport the stage is scaled to fit
    bool DeviceText = false;   // the movie has device-font text: drawn as expected in Noto Sans only
  } Cases[] = {
      {"simple_shapes/layers", false, 0, 0},
      {"simple_shapes/winding_rule", false, 0, 0},
      {"simple_shapes/overlaps", false, 0, 0},
      {"simple_shapes/masks", false, 0, 0},
      {"simple_shapes/heavy_tesselation", false, 0, 3},
      {"simple_shapes/gradients/gradients", false, 1, 0},
      {"gradient_same_ratios", true, 37, 5130},
      {"gradient_radial_same_ratios", true, 35, 3860},
      {"gradient_issue_9892", true, 24, 2329},
      {"gradient_nonsequential_ratios", true, 36, 1300},
      {"cache_as_bitmap/morph", false, 0, 0, 4},
      {"blend_modes/darken", false, 2, 0},
      {"blend_modes/add", false, 2, 0},
      {"blend_modes/subtract", false, 2, 0},
      {"blend_modes/alpha_no_layer", false, 2, 0},
      {"blend_modes/layer_alpha", false, 2, 0},
      {"filters/color_matrix", false, 0, 0},
      {"filters/blur_scales_with_screen", false, 2, 0, 1, 400, 400},
      {"filters/drop_shadow_scales_with_screen", false, 2, 0, 1, 800, 400},
      {"filters/drop_shadow_angles", false, 2, 0},
      {"filters/glow", false, 2, 0, 1, 0, 0, true},
      {"filters/glow_without_composite_source", false, 3, 0, 1, 0, 0, true},
      {"filters/any_blur_scales_with_screen", true, 2, 0, 1, 160, 160},
      // Even blur widths in an unscaled view (the outliers are the aliased labels' edges).
      {"filters/glow_with_alpha_strength", false, 4, 69, 1, 0, 0, true},
      {"filters/bevel_outer", false, 3, 69, 1, 0, 0, true},
      {"filters/bevel_inner", false, 4, 69, 1, 0, 0, true},
      {"filters/bevel", false, 3, 17, 1, 0, 0, true},
      {"edittext/edittext_bounds_vs_position", false, 0, 0},
      {"edittext/edittext_negative_bounds", true, 128, 0},
      {"cache_as_bitmap/avm2_button", false, 1, 0},
      {"edittext/edittext_border_filters", true, 32, 17},
      {"cache_as_bitmap/contains_grown_filter", false, 5, 0},
      {"video/colorconversion/vp6", false, 0, 0},
      {"video/vp6_dispsize", false, 0, 0},
      {"video/colorconversion/h263", false, 0, 1},
  };
  bool Noto = std::filesystem::exists("/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf");
  for (const TCase& C : Cases) {
    std::string Base = Dir + "/movies/visual/" + C.Name;
    if (!std::filesystem::exists(Base + "/test.swf") || (C.DeviceText && !Noto)) continue;
    TMovie Movie;
    Movie.LoadFromFile(Base + "/test.swf");
    avm1::TAVM1 VM(Movie); // the movies' scripts run, as `quire render` runs them
    TPlayer P(Movie, &VM);
    VM.Attach(P);
    for (int I = 0; I < C.Frames; ++I) VM.Advance();
    TRenderer R(Movie);
    TImage Img;
    TRenderOptions O;
    O.AntiAlias = C.AntiAlias;
    if (C.Width) O.Width = C.Width, O.Height = C.Height, O.ScaleMode = smShowAll;
    R.Render(P, Img, O);
    Unpremultiply(Img);
    TImage Ref = ReadPNGFile(Base + "/output.expected.png");
    ASSERT_EQ(Img.Width, Ref.Width) << C.Name;
    ASSERT_EQ(Img.Height, Ref.Height) << C.Name;
    long Out = 0;
    for (size_t K = 0; K < Img.Pixels.size(); K += 4) {
      int D = 0;
      for (int Ch = 0; Ch < 4; ++Ch) D = std::max(D, std::abs(Img.Pixels[K + Ch] - Ref.Pixels[K + Ch]));
      if (D > C.Tolerance) ++Out;
    }
    EXPECT_LE(Out, C.Outliers) << C.Name;
  }
}

} // namespace
} // namespace quire
