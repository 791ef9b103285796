#include "render/Renderer.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <agg_alpha_mask_u8.h>
#include <agg_basics.h>
#include <agg_conv_stroke.h>
#include <agg_conv_transform.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_amask_adaptor.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_compound_aa.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_u.h>
#include <agg_span_allocator.h>

#include "render/Text.h"
#include "render/Video.h"

namespace quire {

namespace {

using TPixFmt = agg::pixfmt_rgba32_pre;
using TMask = agg::amask_no_clip_gray8;
using TPixFmtMasked = agg::pixfmt_amask_adaptor<TPixFmt, TMask>;
using TColor = agg::rgba8;

TColor Premul(const TSWFRGBARec& C) {
  unsigned A = C.A;
  return TColor(static_cast<uint8_t>((C.R * A + 127) / 255), static_cast<uint8_t>((C.G * A + 127) / 255),
                static_cast<uint8_t>((C.B * A + 127) / 255), static_cast<uint8_t>(A));
}

double SRGBToLinear(double C) { return C <= 0.04045 ? C / 12.92 : std::pow((C + 0.055) / 1.055, 2.4); }
double LinearToSRGB(double C) { return C <= 0.0031308 ? C * 12.92 : 1.055 * std::pow(C, 1 / 2.4) - 0.055; }

// What fills a style: a solid colour, a gradient ramp or a bitmap, already colour-transformed.
struct TPaint {
  enum TKind : uint8_t { Solid, Linear, Radial, Focal, Bitmap } Kind = Solid;
  TColor Color;
  std::array<TColor, 256> Ramp;
  TMatrix2D Inverse; // device pixel to gradient square (twips) or bitmap pixels
  uint8_t Spread = 0;
  float FocalX = 0;
  const TImage* Image = nullptr;
  bool Repeat = false, Smooth = false;
  TColorXf CX;
  bool CXIdentity = true;

  void Generate(TColor* Span, int X, int Y, unsigned Len) const {
    double PX = X + 0.5, PY = Y + 0.5;
    if (Kind == Bitmap) {
      GenerateBitmap(Span, PX, PY, Len);
      return;
    }
    for (unsigned I = 0; I < Len; ++I, PX += 1) {
      double GX = Inverse.A * PX + Inverse.C * PY + Inverse.TX;
      double GY = Inverse.B * PX + Inverse.D * PY + Inverse.TY;
      double T;
      if (Kind == Linear) T = (GX + 16384) / 32768;
      else if (Kind == Radial) T = std::sqrt(GX * GX + GY * GY) / 16384;
      else {
        // Focal: the ratio of the distance from the focal point to the point and to the circle
        // along the same ray.
        double DX = GX / 16384 - FocalX, DY = GY / 16384;
        double DD = DX * DX + DY * DY;
        if (DD < 1e-18) T = 0;
        else {
          double FD = FocalX * DX;
          double Disc = FD * FD - DD * (FocalX * FocalX - 1);
          double S = (-FD + std::sqrt(std::max(0.0, Disc))) / DD;
          T = S > 0 ? 1 / S : 1;
        }
      }
      if (Spread == 1) { // reflect
        T = std::fmod(std::fabs(T), 2.0);
        if (T > 1) T = 2 - T;
      } else if (Spread == 2) { // repeat
        T -= std::floor(T);
      }
      // The ramp is a row of 256 texels sampled with linear filtering: texel K's centre lies at
      // (K + 0.5) / 256.
      double U = std::clamp(T * 256 - 0.5, 0.0, 255.0);
      int I0 = std::min(254, static_cast<int>(U));
      double F = U - I0;
      const TColor &C0 = Ramp[I0], &C1 = Ramp[I0 + 1];
      auto Mix = [F](uint8_t A, uint8_t B) { return static_cast<uint8_t>(A + (B - A) * F); };
      Span[I] = TColor(Mix(C0.r, C1.r), Mix(C0.g, C1.g), Mix(C0.b, C1.b), Mix(C0.a, C1.a));
    }
  }

  TColor Texel(int X, int Y) const {
    int W = Image->Width, H = Image->Height;
    if (Repeat) {
      X %= W, Y %= H;
      if (X < 0) X += W;
      if (Y < 0) Y += H;
    } else {
      X = std::clamp(X, 0, W - 1), Y = std::clamp(Y, 0, H - 1);
    }
    const uint8_t* P = Image->Row(Y) + X * 4;
    return TColor(P[0], P[1], P[2], P[3]);
  }

  void GenerateBitmap(TColor* Span, double PX, double PY, unsigned Len) const {
    for (unsigned I = 0; I < Len; ++I, PX += 1) {
      double U = Inverse.A * PX + Inverse.C * PY + Inverse.TX;
      double V = Inverse.B * PX + Inverse.D * PY + Inverse.TY;
      TColor C;
      if (!Smooth) {
        C = Texel(static_cast<int>(std::floor(U)), static_cast<int>(std::floor(V)));
      } else {
        U -= 0.5, V -= 0.5;
        double FX = std::floor(U), FY = std::floor(V);
        int X0 = static_cast<int>(FX), Y0 = static_cast<int>(FY);
        unsigned WX = static_cast<unsigned>((U - FX) * 256), WY = static_cast<unsigned>((V - FY) * 256);
        TColor C00 = Texel(X0, Y0), C10 = Texel(X0 + 1, Y0), C01 = Texel(X0, Y0 + 1), C11 = Texel(X0 + 1, Y0 + 1);
        auto Mix = [&](uint8_t A, uint8_t B, uint8_t Cc, uint8_t D) {
          unsigned Top = A * (256 - WX) + B * WX, Bot = Cc * (256 - WX) + D * WX;
          return static_cast<uint8_t>((Top * (256 - WY) + Bot * WY) >> 16);
        };
        C = TColor(Mix(C00.r, C10.r, C01.r, C11.r), Mix(C00.g, C10.g, C01.g, C11.g), Mix(C00.b, C10.b, C01.b, C11.b),
                   Mix(C00.a, C10.a, C01.a, C11.a));
      }
      if (!CXIdentity && C.a) {
        TSWFRGBARec S{static_cast<uint8_t>(std::min(255, C.r * 255 / C.a)), static_cast<uint8_t>(std::min(255, C.g * 255 / C.a)),
                      static_cast<uint8_t>(std::min(255, C.b * 255 / C.a)), C.a};
        C = Premul(CX.Apply(S));
      } else if (!CXIdentity) {
        TSWFRGBARec S{0, 0, 0, 0};
        C = Premul(CX.Apply(S));
      }
      Span[I] = C;
    }
  }
};

// The style handler of the compound scanline renderer.
struct TStyleHandler {
  const std::vector<TPaint>* Paints;
  bool is_solid(unsigned Style) const { return (*Paints)[Style].Kind == TPaint::Solid; }
  const TColor& color(unsigned Style) const { return (*Paints)[Style].Color; }
  void generate_span(TColor* Span, int X, int Y, unsigned Len, unsigned Style) { (*Paints)[Style].Generate(Span, X, Y, Len); }
};

// A span generator over one paint (strokes filled with a gradient or bitmap).
struct TPaintSpan {
  const TPaint* Paint;
  void prepare() {}
  void generate(TColor* Span, int X, int Y, unsigned Len) { Paint->Generate(Span, X, Y, Len); }
};

// Drawing without anti-aliasing: a pixel takes the style of the region its centre lies in. Edges
// come with their left and right styles as for the compound rasteriser; per row, the crossings of
// the row's centre line are swept from left to right and each style's winding counted.
//
// Vertices are snapped to a grid of 1/256 pixel, as raster hardware does, and the crossings are
// computed exactly on it, so that a pixel centre lying on an edge is decided by the rule alone: an
// edge covers the rows whose centres lie in [top, bottom) and a span the pixels whose centres lie
// in [left crossing, right crossing).
class TAliasedRasterizer {
public:
  static constexpr int64_t Sub = 256;
  void reset() { FEdges.clear(), FOpen = false; }
  // The area that matters; edges are clipped to it (beyond its sides they run along them, so the
  // windings inside stay), which also keeps the grid arithmetic within 64 bits.
  void clip_box(double X0, double Y0, double X1, double Y1) { FCX0 = X0, FCY0 = Y0, FCX1 = X1, FCY1 = Y1; }
  void styles(int L, int R) { FLeft = L, FRight = R; }
  void move_to_d(double X, double Y) {
    FX = FSX = X, FY = FSY = Y;
    FOpen = true;
  }
  void line_to_d(double X, double Y) {
    Clip(FX, FY, X, Y);
    FX = X, FY = Y;
  }
  void close_polygon() {
    if (FOpen) line_to_d(FSX, FSY);
  }
  template <class VS> void add_path(VS& Source) {
    Source.rewind(0);
    double X, Y;
    unsigned Cmd;
    while (!agg::is_stop(Cmd = Source.vertex(&X, &Y))) {
      if (agg::is_move_to(Cmd)) close_polygon(), move_to_d(X, Y);
      else if (agg::is_vertex(Cmd)) line_to_d(X, Y);
      else if (agg::is_close(Cmd) || agg::is_end_poly(Cmd)) close_polygon(), FOpen = false;
    }
    close_polygon();
  }

  // Fills the rows of [0, W) x [0, H) through Ren; Paint(Style) gives a style's paint.
  template <class RenBase, class PaintOf> void Render(RenBase& Ren, int W, int H, bool NonZero, int StyleCount, PaintOf&& Paint) {
    if (FEdges.empty() || StyleCount <= 0 || W <= 0 || H <= 0) return;
    int64_t MinY = INT64_MAX, MaxY = INT64_MIN;
    for (auto& E : FEdges) MinY = std::min(MinY, E.Y0), MaxY = std::max(MaxY, E.Y1);
    int Y0 = static_cast<int>(std::max<int64_t>(0, FirstRow(MinY)));
    int Y1 = static_cast<int>(std::min<int64_t>(H - 1, FirstRow(MaxY) - 1));
    if (Y1 < Y0) return;
    std::vector<std::pair<int64_t, size_t>> Cross;
    std::vector<int> Count(StyleCount, 0);
    std::vector<TColor> Span(W);
    // Edges by the first row whose centre line they cross; the active list follows the rows.
    std::vector<std::vector<size_t>> Starts(static_cast<size_t>(Y1 - Y0 + 1));
    for (size_t I = 0; I < FEdges.size(); ++I) {
      const TEdge& E = FEdges[I];
      int64_t First = std::max<int64_t>(FirstRow(E.Y0), Y0), Last = FirstRow(E.Y1) - 1;
      if (First > Y1 || Last < First) continue;
      Starts[static_cast<size_t>(First - Y0)].push_back(I);
    }
    std::vector<size_t> Active;
    for (int Y = Y0; Y <= Y1; ++Y) {
      int64_t YC = Y * Sub + Sub / 2;
      Cross.clear();
      const auto& New = Starts[static_cast<size_t>(Y - Y0)];
      Active.insert(Active.end(), New.begin(), New.end());
      size_t Keep = 0;
      for (size_t I : Active) {
        const TEdge& E = FEdges[I];
        if (E.Y1 <= YC) continue; // finished
        Active[Keep++] = I;
        // The first pixel whose centre is at or right of the crossing.
        int64_t D = E.Y1 - E.Y0;
        Cross.push_back({CeilDiv(E.X0 * D + (YC - E.Y0) * (E.X1 - E.X0) - Sub / 2 * D, Sub * D), I});
      }
      Active.resize(Keep);
      if (Cross.empty()) continue;
      std::sort(Cross.begin(), Cross.end(), [](auto& A, auto& B) { return A.first < B.first; });
      std::fill(Count.begin(), Count.end(), 0);
      for (size_t K = 0; K < Cross.size(); ++K) {
        const TEdge& E = FEdges[Cross[K].second];
        if (E.Left >= 0 && E.Left < StyleCount) Count[E.Left] -= E.Dir;
        if (E.Right >= 0 && E.Right < StyleCount) Count[E.Right] += E.Dir;
        if (K + 1 >= Cross.size()) break;
        int XA = static_cast<int>(std::clamp<int64_t>(Cross[K].first, 0, W));
        int XB = static_cast<int>(std::clamp<int64_t>(Cross[K + 1].first, 0, W));
        if (XB <= XA) continue;
        int Style = -1;
        for (int S = 0; S < StyleCount; ++S)
          if (NonZero ? Count[S] != 0 : (Count[S] & 1)) {
            Style = S;
            break;
          }
        if (Style < 0) continue;
        const TPaint& P = Paint(Style);
        if (P.Kind == TPaint::Solid) {
          if (P.Color.a) Ren.blend_hline(XA, Y, XB - 1, P.Color, agg::cover_full);
        } else {
          P.Generate(Span.data(), XA, Y, static_cast<unsigned>(XB - XA));
          Ren.blend_color_hspan(XA, Y, XB - XA, Span.data(), nullptr, agg::cover_full);
        }
      }
    }
  }

private:
  // An edge with Y0 < Y1 (grid units); Dir is +1 when it runs down as drawn, -1 when up.
  struct TEdge {
    int64_t X0, Y0, X1, Y1;
    int Dir;
    int Left, Right;
  };
  static int64_t Snap(double V) { return static_cast<int64_t>(std::nearbyint(V * Sub)); }
  static int64_t FloorDiv(int64_t A, int64_t B) { return A / B - ((A % B != 0) && ((A < 0) != (B < 0))); }
  static int64_t CeilDiv(int64_t A, int64_t B) { return -FloorDiv(-A, B); }
  // The first row whose centre is at or below V.
  static int64_t FirstRow(int64_t V) { return CeilDiv(V - Sub / 2, Sub); }
  void Clip(double X0, double Y0, double X1, double Y1) {
    if (!std::isfinite(X0) || !std::isfinite(Y0) || !std::isfinite(X1) || !std::isfinite(Y1) || Y0 == Y1) return;
    if (std::max(Y0, Y1) <= FCY0 || std::min(Y0, Y1) >= FCY1) return; // no row of the area crosses it
    auto At = [&](double T, double& X, double& Y) { X = X0 + (X1 - X0) * T, Y = Y0 + (Y1 - Y0) * T; };
    double T0 = 0, T1 = 1;
    double TA = (FCY0 - Y0) / (Y1 - Y0), TB = (FCY1 - Y0) / (Y1 - Y0);
    T0 = std::max(T0, std::min(TA, TB)), T1 = std::min(T1, std::max(TA, TB));
    if (T1 <= T0) return;
    // Split where the edge crosses the sides; the pieces beyond them run along them.
    double Cuts[4] = {T0, T1, T1, T1};
    int N = 1;
    if (X1 != X0)
      for (double CX : {FCX0, FCX1}) {
        double T = (CX - X0) / (X1 - X0);
        if (T > T0 && T < T1) Cuts[N++] = T;
      }
    std::sort(Cuts + 1, Cuts + N);
    Cuts[N] = T1;
    for (int K = 0; K < N; ++K) {
      double AX, AY, BX, BY;
      At(Cuts[K], AX, AY), At(Cuts[K + 1], BX, BY);
      AX = std::clamp(AX, FCX0, FCX1), BX = std::clamp(BX, FCX0, FCX1);
      AddEdge(Snap(AX), Snap(AY), Snap(BX), Snap(BY));
    }
  }
  void AddEdge(int64_t X0, int64_t Y0, int64_t X1, int64_t Y1) {
    if (Y1 > Y0) FEdges.push_back({X0, Y0, X1, Y1, 1, FLeft, FRight});
    else if (Y1 < Y0) FEdges.push_back({X1, Y1, X0, Y0, -1, FLeft, FRight});
  }
  std::vector<TEdge> FEdges;
  int FLeft = -1, FRight = -1;
  double FX = 0, FY = 0, FSX = 0, FSY = 0;
  double FCX0 = -1, FCY0 = -1, FCX1 = 1 << 20, FCY1 = 1 << 20;
  bool FOpen = false;
};

// An axis-aligned box in device pixels; empty when X0 > X1.
struct TBox {
  double X0 = 1e300, Y0 = 1e300, X1 = -1e300, Y1 = -1e300;
  bool Empty() const { return X0 > X1 || Y0 > Y1; }
  void Add(double X, double Y) { X0 = std::min(X0, X), Y0 = std::min(Y0, Y), X1 = std::max(X1, X), Y1 = std::max(Y1, Y); }
  void Add(const TBox& B) {
    if (!B.Empty()) Add(B.X0, B.Y0), Add(B.X1, B.Y1);
  }
  // The corners of R (twips) under M.
  void Add(const TSWFRectRec& R, const TMatrix2D& M) {
    if (R.Xmin > R.Xmax || R.Ymin > R.Ymax) return;
    for (int K = 0; K < 4; ++K) {
      double X = K & 1 ? R.Xmax : R.Xmin, Y = K & 2 ? R.Ymax : R.Ymin;
      M.Apply(X, Y);
      Add(X, Y);
    }
  }
};

// Where drawing goes: the image, an optional coverage mask (one byte per pixel), and mask mode, in
// which everything draws opaque white so that the image's alpha becomes the mask's coverage.
struct TTarget {
  TImage* Image = nullptr;
  const std::vector<uint8_t>* Mask = nullptr;
  bool MaskMode = false;
  bool InLayer = false; // drawing into the layer of an object with a blend mode
};

// Quadratic curves become line segments as the reference player cuts them (which decides the
// pixels along curved edges when drawing without anti-aliasing): the curve is mapped onto a
// segment of the parabola y = x^2, and the points are spaced evenly in an approximation of the
// integral that makes the error of each chord equal, within FlattenTolerance pixels.
constexpr double FlattenTolerance = 0.1;
inline double ParabolaIntegral(double X) {
  constexpr double D = 0.67;
  return X / (1 - D + std::pow(D * D * D * D + 0.25 * X * X, 0.25));
}
inline double ParabolaInverseIntegral(double X) {
  constexpr double B = 0.39;
  return X * (1 - B + std::sqrt(B * B + 0.25 * X * X));
}
template <class F> void FlattenDevice(double X0, double Y0, double CX, double CY, double X1, double Y1, F&& LineTo) {
  double DDX = 2 * CX - X0 - X1, DDY = 2 * CY - Y0 - Y1;
  double Cross = (X1 - X0) * DDY - (Y1 - Y0) * DDX;
  // Flat enough for one chord (the curve is within a quarter of DD of it), or degenerate.
  // Flat enough for one chord: the curve strays from its chord by half the control point's
  // distance from it (a hair of slack keeps the exact borderline cases of twip coordinates flat).
  double Base = std::hypot(X1 - X0, Y1 - Y0);
  double Stray = Base > 0 ? std::fabs((CX - X0) * (Y1 - Y0) - (CY - Y0) * (X1 - X0)) / Base / 2 : 0;
  if (Stray <= FlattenTolerance * (1 + 1e-6) || std::fabs(Cross) < 1e-9) {
    LineTo(X1, Y1);
    return;
  }
  double U0 = ((CX - X0) * DDX + (CY - Y0) * DDY) / Cross, U2 = ((X1 - CX) * DDX + (Y1 - CY) * DDY) / Cross;
  double Scale = std::fabs(Cross) / (std::hypot(DDX, DDY) * std::fabs(U2 - U0));
  double A0 = ParabolaIntegral(U0), A2 = ParabolaIntegral(U2);
  double Count = 0.5 * std::fabs(A2 - A0) * std::sqrt(Scale / FlattenTolerance);
  int N = std::isfinite(Count) ? static_cast<int>(std::clamp(std::ceil(Count), 1.0, 1000.0)) : 1;
  double V0 = ParabolaInverseIntegral(A0), V2 = ParabolaInverseIntegral(A2);
  for (int I = 1; I < N; ++I) {
    double T = (ParabolaInverseIntegral(A0 + (A2 - A0) * I / N) - V0) / (V2 - V0), U = 1 - T;
    LineTo(U * U * X0 + 2 * U * T * CX + T * T * X1, U * U * Y0 + 2 * U * T * CY + T * T * Y1);
  }
  LineTo(X1, Y1);
}
// Flattens a quadratic curve given in shape space, drawn under M.
template <class F> void FlattenQuad(const TMatrix2D& M, double X0, double Y0, double CX, double CY, double X1, double Y1, F&& LineTo) {
  M.Apply(X0, Y0), M.Apply(CX, CY), M.Apply(X1, Y1);
  FlattenDevice(X0, Y0, CX, CY, X1, Y1, LineTo);
}

} // namespace

struct TRenderer::TImpl {
  TRenderer& Owner;
  const TMovie& Movie;
  std::map<uint16_t, std::shared_ptr<TShapeGeometry>> Shapes;
  std::map<std::pair<uint16_t, uint16_t>, std::shared_ptr<TShapeGeometry>> Morphs;
  std::map<uint16_t, std::unique_ptr<TImage>> Bitmaps; // null: failed to decode
  std::map<uint16_t, std::unique_ptr<TVideoDecoder>> Videos;
  TTextCache Text;
  int W = 0, H = 0;

  agg::rasterizer_compound_aa<agg::rasterizer_sl_clip_dbl> Compound;
  agg::rasterizer_scanline_aa<> Scan;
  agg::scanline_u8 SL;
  TAliasedRasterizer Aliased;
  bool AntiAlias = true;
  std::function<bool(const TDisplayObject&, TTextFieldLook&)> TextFields;
  agg::span_allocator<TColor> Alloc;

  TImpl(TRenderer& AOwner, const TMovie& AMovie) : Owner(AOwner), Movie(AMovie), Text(AMovie) {}

  TPaint MakePaint(const TFillDef& F, const TMatrix2D& M, const TColorXf& CX, bool MaskMode) {
    TPaint P;
    if (MaskMode) {
      P.Kind = TPaint::Solid;
      P.Color = TColor(255, 255, 255, 255);
      return P;
    }
    if (F.Type == fsLinearGradient || F.Type == fsRadialGradient || F.Type == fsFocalGradient) {
      P.Kind = F.Type == fsLinearGradient ? TPaint::Linear : F.Type == fsRadialGradient ? TPaint::Radial : TPaint::Focal;
      P.Inverse = (M * F.Matrix).Inverted();
      P.Spread = F.Spread;
      // A focal point nearer the edge than 0.98 is drawn at 0.98.
      P.FocalX = std::clamp(F.Focal, -0.98f, 0.98f);
      BuildRamp(F, CX, P.Ramp);
      if (F.Stops.empty()) P.Kind = TPaint::Solid, P.Color = TColor(0, 0, 0, 0);
      return P;
    }
    if (IsBitmapFillType(F.Type)) {
      const TImage* Img = F.Image ? F.Image : Owner.Bitmap(F.BitmapID);
      if (!Img || Img->Empty()) {
        // A missing bitmap fills with nothing visible... Flash draws such fills in red; we leave
        // them out.
        P.Kind = TPaint::Solid, P.Color = TColor(0, 0, 0, 0);
        return P;
      }
      P.Kind = TPaint::Bitmap;
      P.Image = Img;
      P.Inverse = (M * F.Matrix).Inverted();
      P.Repeat = F.Type == fsTileBitmap || F.Type == fsNonSmoothTileBitmap;
      P.Smooth = F.Type == fsTileBitmap || F.Type == fsClipBitmap;
      P.CX = CX;
      P.CXIdentity = CX.IsIdentity();
      return P;
    }
    P.Kind = TPaint::Solid;
    P.Color = Premul(CX.Apply(F.Color));
    return P;
  }

  static void BuildRamp(const TFillDef& F, const TColorXf& CX, std::array<TColor, 256>& Ramp) {
    if (F.Stops.empty()) return;
    // Stops as given. A ratio takes the colour of the first segment between two successive stops
    // whose ratios rise and enclose it (segments of equal or falling ratios take no part); below
    // the first stop the first colour, and elsewhere the last.
    const std::vector<TGradientStop>& S = F.Stops;
    std::vector<std::array<double, 4>> C(S.size());
    bool LinearRGB = F.Interpolation == 1;
    for (size_t I = 0; I < S.size(); ++I) {
      TSWFRGBARec T = CX.Apply(S[I].Color);
      double R = T.R / 255.0, G = T.G / 255.0, B = T.B / 255.0;
      if (LinearRGB) R = SRGBToLinear(R), G = SRGBToLinear(G), B = SRGBToLinear(B);
      C[I] = {R, G, B, T.A / 255.0};
    }
    for (int I = 0; I < 256; ++I) {
      std::array<double, 4> V = I < S.front().Ratio ? C.front() : C.back();
      for (size_t K = 1; K < S.size(); ++K) {
        int R0 = S[K - 1].Ratio, R1 = S[K].Ratio;
        if (R1 <= R0 || I < R0 || I > R1) continue;
        double T = static_cast<double>(I - R0) / (R1 - R0);
        for (int Ch = 0; Ch < 4; ++Ch) V[Ch] = C[K - 1][Ch] + (C[K][Ch] - C[K - 1][Ch]) * T;
        break;
      }
      if (LinearRGB) V[0] = LinearToSRGB(V[0]), V[1] = LinearToSRGB(V[1]), V[2] = LinearToSRGB(V[2]);
      TSWFRGBARec R{static_cast<uint8_t>(std::clamp(V[0], 0.0, 1.0) * 255 + 0.5), static_cast<uint8_t>(std::clamp(V[1], 0.0, 1.0) * 255 + 0.5),
                    static_cast<uint8_t>(std::clamp(V[2], 0.0, 1.0) * 255 + 0.5), static_cast<uint8_t>(std::clamp(V[3], 0.0, 1.0) * 255 + 0.5)};
      Ramp[I] = Premul(R);
    }
  }

  template <class RenBase> void DrawGeometryT(RenBase& Ren, const TShapeGeometry& G, const TMatrix2D& M, const TColorXf& CX, bool MaskMode,
                                              bool NonZero, const TColor* Override) {
    bool Flip = M.Determinant() < 0;
    std::vector<TPaint> Paints;
    Paints.reserve(G.Fills.size());
    for (const TFillDef& F : G.Fills) {
      Paints.push_back(MakePaint(F, M, CX, MaskMode));
      if (Override && !MaskMode) Paints.back().Kind = TPaint::Solid, Paints.back().Color = *Override;
    }
    for (int Group = 0; Group < G.Groups; ++Group) {
      bool Any = false;
      if (AntiAlias) {
        Compound.reset();
        Compound.clip_box(-1, -1, W + 1, H + 1);
        Compound.filling_rule(NonZero ? agg::fill_non_zero : agg::fill_even_odd);
        Compound.layer_order(agg::layer_direct);
        Any = AddFills(Compound, G, Group, M, Flip);
      } else {
        Aliased.reset();
        Aliased.clip_box(-1, -1, W + 1, H + 1);
        Any = AddFills(Aliased, G, Group, M, Flip);
      }
      if (Any) {
        TStyleHandler SH{&Paints};
        if (AntiAlias) agg::render_scanlines_compound_layered(Compound, SL, Ren, Alloc, SH);
        else Aliased.Render(Ren, W, H, NonZero, static_cast<int>(Paints.size()), [&](int S) -> const TPaint& { return Paints[S]; });
      }
      // A mask is the area of its fills: its lines take no part.
      if (!MaskMode) DrawStrokesT(Ren, G, Group, M, CX, false);
    }
  }

  // Feeds the fill edges of one style group to a rasteriser; false when there are none.
  template <class Ras> bool AddFills(Ras& R, const TShapeGeometry& G, int Group, const TMatrix2D& M, bool Flip) {
    bool Any = false;
    for (const TShapePath& P : G.Paths) {
      if (P.Group != Group || (P.Fill0 < 0 && P.Fill1 < 0)) continue;
      int L = P.Fill0, Rt = P.Fill1;
      if (Flip) std::swap(L, Rt);
      R.styles(L, Rt);
      double X = P.SX, Y = P.SY;
      M.Apply(X, Y);
      R.move_to_d(X, Y);
      double PX = P.SX, PY = P.SY;
      for (const TShapeSegment& S : P.Segments) {
        if (S.Curve) {
          FlattenQuad(M, PX, PY, S.CX, S.CY, S.X, S.Y, [&](double LX, double LY) { R.line_to_d(LX, LY); });
        } else {
          double EX = S.X, EY = S.Y;
          M.Apply(EX, EY);
          R.line_to_d(EX, EY);
        }
        PX = S.X, PY = S.Y;
      }
      Any = true;
    }
    return Any;
  }

  template <class RenBase> void DrawStrokesT(RenBase& Ren, const TShapeGeometry& G, int Group, const TMatrix2D& M, const TColorXf& CX, bool MaskMode) {
    for (size_t LI = 0; LI < G.Lines.size(); ++LI) {
      agg::path_storage Path;
      bool Has = false;
      double LastX = 0, LastY = 0, StartX = 0, StartY = 0;
      bool Open = false;
      auto CloseIfRound = [&]() {
        if (Open && std::fabs(LastX - StartX) < 1e-6 && std::fabs(LastY - StartY) < 1e-6 && !G.Lines[LI].NoClose) Path.close_polygon();
        Open = false;
      };
      for (const TShapePath& P : G.Paths) {
        if (P.Group != Group || P.Line != static_cast<int>(LI)) continue;
        double X = P.SX, Y = P.SY;
        M.Apply(X, Y);
        if (!Open || std::fabs(X - LastX) > 1e-6 || std::fabs(Y - LastY) > 1e-6) {
          CloseIfRound();
          Path.move_to(X, Y);
          StartX = X, StartY = Y;
          Open = true;
        }
        double PX = P.SX, PY = P.SY;
        for (const TShapeSegment& S : P.Segments) {
          if (S.Curve) {
            FlattenQuad(M, PX, PY, S.CX, S.CY, S.X, S.Y, [&](double LX, double LY) { Path.line_to(LX, LY); });
          } else {
            double EX = S.X, EY = S.Y;
            M.Apply(EX, EY);
            Path.line_to(EX, EY);
          }
          PX = S.X, PY = S.Y;
        }
        LastX = PX, LastY = PY;
        M.Apply(LastX, LastY);
        Has = true;
      }
      CloseIfRound();
      if (!Has) continue;
      const TLineDef& L = G.Lines[LI];
      TPaint Paint;
      if (L.HasFill && !MaskMode) Paint = MakePaint(L.Fill, M, CX, false);
      else Paint.Color = MaskMode ? TColor(255, 255, 255, 255) : Premul(CX.Apply(L.Color));
      auto Setup = [&L](auto& Stroke, double Width, double PenScale) {
        Stroke.width(Width);
        // Round joins and caps in chords within a tenth of a pixel, as curves are, and at least
        // eight to a full circle (the caps of thin lines).
        double Radius = Width * PenScale / 2;
        Stroke.approximation_scale(std::max(0.125 / FlattenTolerance, 1.6 / Radius) * PenScale);
        Stroke.line_cap(L.StartCap == 1 ? agg::butt_cap : L.StartCap == 2 ? agg::square_cap : agg::round_cap);
        Stroke.line_join(L.Join == 1 ? agg::bevel_join : L.Join == 2 ? agg::miter_join : agg::round_join);
        if (L.Join == 2) Stroke.miter_limit(std::max(1.f, L.MiterLimit));
      };
      double Scale = M.MeanScale();
      bool Scaling = !L.NoHScale && !L.NoVScale;
      if (Scaling && L.Width * Scale >= 1 && std::fabs(M.Determinant()) > 1e-12) {
        // A scaling line is stroked in the shape's own space and drawn under its matrix, so that
        // a matrix that stretches one way stretches the line's width with it.
        agg::trans_affine ToShape(M.A, M.B, M.C, M.D, M.TX, M.TY), ToDevice = ToShape;
        ToShape.invert();
        agg::conv_transform<agg::path_storage> InShape(Path, ToShape);
        agg::conv_stroke<agg::conv_transform<agg::path_storage>> Stroke(InShape);
        Setup(Stroke, L.Width, Scale);
        agg::conv_transform<decltype(Stroke)> Out(Stroke, ToDevice);
        FillStroke(Ren, Out, Paint);
      } else {
        // Hairlines (thinner than a pixel) are a pixel wide. A line that does not scale one way
        // takes the scale of the other only; one that scales neither way keeps its width (on the
        // stage's scale).
        double Factor = Scale;
        if (L.NoHScale && L.NoVScale) Factor = std::sqrt((ViewScaleX * ViewScaleX + ViewScaleY * ViewScaleY) / 2) / 20;
        else if (L.NoHScale) Factor = std::hypot(M.C, M.D);
        else if (L.NoVScale) Factor = std::hypot(M.A, M.B);
        double Width = std::max(1.0, L.Width * Factor);
        agg::conv_stroke<agg::path_storage> Stroke(Path);
        Setup(Stroke, Width, 1.0);
        FillStroke(Ren, Stroke, Paint);
      }
    }
  }

  template <class RenBase, class VS> void FillStroke(RenBase& Ren, VS& Outline, const TPaint& Paint) {
    if (!AntiAlias) {
      Aliased.reset();
      Aliased.clip_box(-1, -1, W + 1, H + 1);
      Aliased.styles(-1, 0);
      Aliased.add_path(Outline);
      Aliased.Render(Ren, W, H, true, 1, [&](int) -> const TPaint& { return Paint; });
      return;
    }
    Scan.reset();
    Scan.clip_box(-1, -1, W + 1, H + 1);
    Scan.filling_rule(agg::fill_non_zero);
    Scan.add_path(Outline);
    if (Paint.Kind == TPaint::Solid) agg::render_scanlines_aa_solid(Scan, SL, Ren, Paint.Color);
    else {
      TPaintSpan Gen{&Paint};
      agg::render_scanlines_aa(Scan, SL, Ren, Alloc, Gen);
    }
  }

  // Draws geometry into the target, through its mask when it has one.
  void DrawGeometry(TTarget& T, const TShapeGeometry& G, const TMatrix2D& M, const TColorXf& CX, bool NonZero = false,
                    const TColor* Override = nullptr) {
    agg::rendering_buffer Buf(T.Image->Pixels.data(), T.Image->Width, T.Image->Height, T.Image->Width * 4);
    TPixFmt Pix(Buf);
    if (T.Mask) {
      agg::rendering_buffer MB(const_cast<uint8_t*>(T.Mask->data()), T.Image->Width, T.Image->Height, T.Image->Width);
      TMask AM(MB);
      TPixFmtMasked PM(Pix, AM);
      agg::renderer_base<TPixFmtMasked> Ren(PM);
      DrawGeometryT(Ren, G, M, CX, T.MaskMode, NonZero, Override);
    } else {
      agg::renderer_base<TPixFmt> Ren(Pix);
      DrawGeometryT(Ren, G, M, CX, T.MaskMode, NonZero, Override);
    }
  }

  void DrawList(const TTimeline& TL, const TMatrix2D& M, const TColorXf& CX, TTarget& T) {
    struct TActiveMask {
      int ClipDepth;
      std::vector<uint8_t> Coverage;
    };
    std::vector<TActiveMask> Masks;
    if (TL.Drawing && !TL.Drawing->Empty()) {
      auto G = BuildDrawingGeometry(*TL.Drawing);
      DrawGeometry(T, *G, M, CX);
    }
    for (auto& [Depth, O] : TL.DisplayList) {
      while (!Masks.empty() && Depth > Masks.back().ClipDepth) Masks.pop_back();
      TTarget Cur = T;
      if (!Masks.empty()) Cur.Mask = &Masks.back().Coverage;
      if (O->ClipDepth) {
        // A mask: its coverage (whatever its colours) limits the objects up to its clip depth.
        TActiveMask AM;
        AM.ClipDepth = O->ClipDepth;
        TImage Layer(W, H);
        TTarget MT{&Layer, nullptr, true};
        DrawObject(*O, M, CX, MT);
        AM.Coverage.resize(static_cast<size_t>(W) * H);
        for (size_t P = 0; P < AM.Coverage.size(); ++P) {
          unsigned A = Layer.Pixels[P * 4 + 3];
          if (Cur.Mask) A = (A * (*Cur.Mask)[P] + 127) / 255;
          AM.Coverage[P] = static_cast<uint8_t>(A);
        }
        Masks.push_back(std::move(AM));
        continue;
      }
      if ((!O->Visible || O->IsMask) && !T.MaskMode) continue;
      DrawObject(*O, M, CX, Cur);
    }
  }

  // The coverage that limits an object: what a script's mask (setMask) covers and its scroll
  // rectangle, within the target's own mask. False when neither applies.
  bool ScriptClip(const TDisplayObject& O, const TMatrix2D& Parent, const TTarget& T, std::vector<uint8_t>& Coverage) {
    auto Mask = O.MaskObject.lock();
    if (Mask && !Mask->Parent) Mask.reset();
    if (!Mask && !O.HasScrollRect) return false;
    Coverage.assign(static_cast<size_t>(W) * H, 255);
    if (T.Mask) Coverage = *T.Mask;
    auto Limit = [&](auto&& Draw) {
      TImage Layer(W, H);
      TTarget MT{&Layer, nullptr, true};
      Draw(MT);
      for (size_t P = 0; P < Coverage.size(); ++P) Coverage[P] = static_cast<uint8_t>((Coverage[P] * Layer.Pixels[P * 4 + 3] + 127) / 255);
    };
    if (Mask) {
      // The mask's parent space in the target: through the stage from the object's parent.
      auto ParentWorld = [](const TDisplayObject& D) {
        return D.Parent && D.Parent->Owner ? D.Parent->Owner->WorldMatrix() : TMatrix2D();
      };
      TMatrix2D MM = Parent * ParentWorld(O).Inverted() * ParentWorld(*Mask);
      Limit([&](TTarget& MT) { DrawObject(*Mask, MM, TColorXf(), MT); });
    }
    if (O.HasScrollRect) {
      TShapeGeometry G;
      G.Fills.emplace_back();
      TShapePath R;
      R.Fill1 = 0;
      R.Segments = {{false, 0, 0, O.ScrollW, 0}, {false, 0, 0, O.ScrollW, O.ScrollH}, {false, 0, 0, 0, O.ScrollH}, {false, 0, 0, 0, 0}};
      G.Paths.push_back(R);
      TMatrix2D M = Concat(Parent, O.Matrix);
      Limit([&](TTarget& MT) { DrawGeometry(MT, G, M, TColorXf()); });
    }
    return true;
  }

  void DrawObject(const TDisplayObject& O, const TMatrix2D& Parent, const TColorXf& ParentCX, TTarget& Target) {
    TMatrix2D M = Concat(Parent, O.Matrix);
    if (O.HasScrollRect) M = M * TMatrix2D::Translate(-O.ScrollX, -O.ScrollY);
    TColorXf CX = ParentCX * O.ColorTransform;
    if (!Target.MaskMode && CX.Invisible()) return;
    std::vector<uint8_t> Clip;
    TTarget T = Target;
    if (!T.MaskMode && ScriptClip(O, Parent, Target, Clip)) T.Mask = &Clip;
    uint8_t Blend = T.MaskMode ? 0 : O.BlendMode;
    // Alpha and erase act on the layer of an ancestor; without one they leave no trace.
    if ((Blend == 11 || Blend == 12) && !T.InLayer) return;
    bool HasFilters = !T.MaskMode && O.Filters && O.Filters->Count() > 0;
    if ((Blend > 1 || HasFilters) && !O.Character->Tag && O.Character->Kind != TCharacterKind::Sprite &&
        O.Character->Kind != TCharacterKind::Button && O.Character->Kind != TCharacterKind::Text &&
        O.Character->Kind != TCharacterKind::EditText)
      Blend = 0, HasFilters = false;
    // A cached object (cacheAsBitmap, or an opaque background) is a bitmap of its own as well.
    bool Cached = !T.MaskMode && (O.CacheAsBitmap || O.HasBackground);
    if (Blend > 1 || HasFilters || Cached) {
      // Draw into a layer of its own, then filter it and compose it with its blend mode. The
      // layer covers the target, or for a filtered or cached object its bounds and what the
      // filters add.
      TMatrix2D LM = M;
      int LX = 0, LY = 0, LW = W, LH = H;
      int BX0 = 0, BY0 = 0, BX1 = 0, BY1 = 0; // the bitmap's rectangle, in the target
      if (HasFilters || Cached) {
        TBox B = Bounds(O, Parent);
        if (B.Empty()) return;
        // The bitmap's corner (the top left of the object's bounds) is moved to the nearest
        // pixel corner; for an object with an opaque background but not cached as a bitmap
        // (a script's opaqueBackground), to the pixel corner above and left of it.
        auto Snap = [&O](double V) { return O.CacheAsBitmap || !O.HasBackground ? std::round(V) : std::floor(V); };
        double SX0 = Snap(B.X0), SY0 = Snap(B.Y0);
        double DX = SX0 - B.X0, DY = SY0 - B.Y0;
        LM.TX += DX, LM.TY += DY;
        BX0 = static_cast<int>(std::clamp(SX0, -1e6, 1e6)), BY0 = static_cast<int>(std::clamp(SY0, -1e6, 1e6));
        BX1 = BX0 + static_cast<int>(std::clamp(std::round(B.X1 - B.X0), 0.0, 1e6));
        BY1 = BY0 + static_cast<int>(std::clamp(std::round(B.Y1 - B.Y0), 0.0, 1e6));
        int MX = 0, MY = 0;
        if (HasFilters) FilterMargins(*O.Filters, MX, MY);
        double X0 = std::max(SX0 - MX, -MX - 1.0), Y0 = std::max(SY0 - MY, -MY - 1.0);
        double X1 = std::min(std::ceil(B.X1 + DX) + MX, W + MX + 1.0), Y1 = std::min(std::ceil(B.Y1 + DY) + MY, H + MY + 1.0);
        if (X1 <= X0 || Y1 <= Y0) return;
        LX = static_cast<int>(X0), LY = static_cast<int>(Y0), LW = static_cast<int>(X1 - X0), LH = static_cast<int>(Y1 - Y0);
      }
      TImage Layer(LW, LH);
      TTarget LT{&Layer, nullptr, false, true};
      if (O.HasBackground && !T.MaskMode) {
        TColor C = Premul(CX.Apply(O.Background));
        for (int Y = std::max(BY0, LY); Y < std::min(BY1, LY + LH); ++Y)
          for (int X = std::max(BX0, LX); X < std::min(BX1, LX + LW); ++X) {
            uint8_t* P = Layer.Row(Y - LY) + (X - LX) * 4;
            P[0] = C.r, P[1] = C.g, P[2] = C.b, P[3] = C.a;
          }
      }
      {
        TSizeGuard Size(*this, LW, LH);
        DrawContent(O, TMatrix2D::Translate(-LX, -LY) * LM, CX, LT);
        if (HasFilters) ApplyFilters(Layer, *O.Filters);
      }
      Compose(*T.Image, Layer, LX, LY, Blend, T.Mask);
      return;
    }
    DrawContent(O, M, CX, T);
  }

  void DrawContent(const TDisplayObject& O, const TMatrix2D& M, const TColorXf& CX, TTarget& T) {
    const TCharacter& C = *O.Character;
    switch (C.Kind) {
    case TCharacterKind::Shape:
    case TCharacterKind::Morph: {
      auto G = Owner.Shape(C, O.Ratio);
      if (!G) return;
      bool NonZero = C.TagCode == 83 && (static_cast<const TSWFDefineShape4&>(*C.Tag).ReservedFlags & 0x04);
      DrawGeometry(T, *G, M, CX, NonZero);
      break;
    }
    case TCharacterKind::Sprite:
    case TCharacterKind::Button:
      if (O.Timeline) DrawList(*O.Timeline, M, CX, T);
      break;
    case TCharacterKind::Video: DrawVideo(T, O, M, CX); break;
    case TCharacterKind::Text:
    case TCharacterKind::EditText: {
      std::vector<TTextRun> Runs;
      TTextFieldLook Look;
      bool Scripted = C.Kind == TCharacterKind::EditText && TextFields && TextFields(O, Look);
      Text.Layout(C, O, Runs, Scripted ? &Look : nullptr);
      for (const TTextRun& R : Runs) {
        TMatrix2D RM = M * R.Matrix;
        if (R.Box) DrawBox(T, R, RM, CX);
        else if (R.Geometry) {
          TColor Col = T.MaskMode ? TColor(255, 255, 255, 255) : Premul(CX.Apply(R.Color));
          DrawGeometry(T, *R.Geometry, RM, CX, R.NonZero, &Col);
        }
      }
      break;
    }
    default: break;
    }
  }

  // A video's picture at the frame its ratio names, stretched over the stream's size.
  void DrawVideo(TTarget& T, const TDisplayObject& O, const TMatrix2D& M, const TColorXf& CX) {
    const TCharacter& C = *O.Character;
    if (!C.Video) return;
    auto& D = Videos[C.ID];
    if (!D) D = std::make_unique<TVideoDecoder>(*C.Video);
    const TImage* Img = D->Frame(O.Ratio);
    if (!Img || Img->Empty()) return;
    double W = C.Video->Width ? C.Video->Width : Img->Width, H = C.Video->Height ? C.Video->Height : Img->Height;
    TShapeGeometry G;
    TFillDef F;
    F.Type = C.Video->Smoothing ? fsClipBitmap : fsNonSmoothClipBitmap;
    F.Image = Img;
    F.Matrix = TMatrix2D::Scale(W * 20 / Img->Width, H * 20 / Img->Height);
    G.Fills.push_back(F);
    TShapePath P;
    P.Fill1 = 0;
    P.Segments = {{false, 0, 0, W * 20, 0}, {false, 0, 0, W * 20, H * 20}, {false, 0, 0, 0, H * 20}, {false, 0, 0, 0, 0}};
    G.Paths.push_back(P);
    DrawGeometry(T, G, M, CX);
  }

  // An edit field's background and border. Unrotated, the field's rectangle is rounded to whole
  // pixels and the border is a line of one pixel along its top and left edges and just past its
  // right and bottom ones, but for the bottom right corner.
  void DrawBox(TTarget& T, const TTextRun& R, const TMatrix2D& M, const TColorXf& CX) {
    TShapeGeometry G;
    TShapePath Fill, Line;
    bool Aligned = M.B == 0 && M.C == 0;
    double X0 = R.Bounds.Xmin, Y0 = R.Bounds.Ymin, X1 = R.Bounds.Xmax, Y1 = R.Bounds.Ymax, Off = 0;
    TMatrix2D GM = M;
    if (Aligned) {
      M.Apply(X0, Y0), M.Apply(X1, Y1);
      // The corner to the nearest pixel edge (a half pixel going up and left), the size to whole
      // pixels.
      auto Snap = [](double V) { return std::ceil(V - 0.5); };
      double L = Snap(std::min(X0, X1)), Tp = Snap(std::min(Y0, Y1));
      double Rt = L + std::round(std::fabs(X1 - X0)), B = Tp + std::round(std::fabs(Y1 - Y0));
      X0 = L, Y0 = Tp, X1 = Rt, Y1 = B, Off = 0.5, GM = TMatrix2D();
    }
    auto Rect = [](TShapePath& P, double A, double Bv, double C, double D) {
      P.SX = A, P.SY = Bv;
      P.Segments = {{false, 0, 0, C, Bv}, {false, 0, 0, C, D}, {false, 0, 0, A, D}, {false, 0, 0, A, Bv}};
    };
    if (R.Background) {
      TFillDef F;
      F.Color = R.BackgroundColor;
      G.Fills.push_back(F);
      Fill.Fill1 = 0;
      Rect(Fill, X0, Y0, X1, Y1);
      G.Paths.push_back(Fill);
    }
    if (R.Border) {
      TLineDef L;
      L.Width = Aligned ? 1 : 20; // a pixel, or a hairline in twips
      L.Color = R.BorderColor;
      // From the bottom right corner round, open there with flat ends: that corner stays clear.
      L.StartCap = L.EndCap = 1, L.Join = 2, L.NoClose = true;
      G.Lines.push_back(L);
      Line.Line = 0;
      Rect(Line, X1 + Off, Y1 + Off, X0 + Off, Y0 + Off);
      G.Paths.push_back(Line);
    }
    DrawGeometry(T, G, GM, CX);
  }

  // Filter sizes are in stage pixels: they follow the view's scale, not the objects' matrices.
  double ViewScaleX = 1, ViewScaleY = 1;
  double ViewOX = 0, ViewOY = 0; // where the stage's origin lies in the output

  // An object's matrix to the output: its translation on the stage stays in whole twips, as
  // the reference player keeps concatenated matrices (it decides the pixels along edges that
  // fall near pixel centres, as between the squares of a scaled grid).
  TMatrix2D Concat(const TMatrix2D& Parent, const TMatrix2D& Own) const {
    TMatrix2D M = Parent * Own;
    double KX = 20 / ViewScaleX, KY = 20 / ViewScaleY;
    if (std::isfinite(KX) && std::isfinite(KY)) {
      M.TX = ViewOX + std::round((M.TX - ViewOX) * KX) / KX;
      M.TY = ViewOY + std::round((M.TY - ViewOY) * KY) / KY;
    }
    return M;
  }
  void ApplyFilters(TImage& Layer, const TSWFFilterList& Filters);
  // Bevels, gradient glows and gradient bevels (SX, SY: the view's scale).
  static void ApplyBevel(TImage& Layer, const TSWFFilter& F, double SX, double SY);
  // Composes Layer, whose top left lies at (LX, LY) of Dest, through Dest's mask.
  void Compose(TImage& Dest, const TImage& Layer, int LX, int LY, uint8_t Blend, const std::vector<uint8_t>* Mask);
  static void ComposePixel(const uint8_t* S, uint8_t* D, unsigned MK, uint8_t Blend);
  // How far the filters reach beyond the object's bounds, in device pixels.
  void FilterMargins(const TSWFFilterList& Filters, int& MX, int& MY) const;

  // Makes W and H those of a layer while it is drawn.
  struct TSizeGuard {
    TImpl& I;
    int OW, OH;
    TSizeGuard(TImpl& AI, int AW, int AH) : I(AI), OW(AI.W), OH(AI.H) { I.W = AW, I.H = AH; }
    ~TSizeGuard() { I.W = OW, I.H = OH; }
  };

  // The device bounds of an object placed under Parent: its characters' bounds, transformed, and
  // with WithFilters what its filters add around them (as for the objects inside it).
  // What a drawing covers: its points (curves within their control points) and half its widest line.
  static TBox DrawingBounds(const TDrawing& D, const TMatrix2D& M) {
    TBox B;
    double Pad = 0;
    for (const TDrawingLine& L : D.Lines) Pad = std::max(Pad, L.Width / 2.0);
    double PX = 0, PY = 0;
    bool Fill = false, Line = false;
    auto Add = [&](double X, double Y) {
      for (int K = 0; K < 4; ++K) {
        double QX = X + (K & 1 ? Pad : -Pad), QY = Y + (K & 2 ? Pad : -Pad);
        M.Apply(QX, QY);
        B.Add(QX, QY);
      }
    };
    for (const TDrawingOp& Op : D.Ops) {
      switch (Op.Kind) {
      case TDrawingOp::dkFill: Fill = true; break;
      case TDrawingOp::dkEndFill: Fill = false; break;
      case TDrawingOp::dkLineStyle: Line = true; break;
      case TDrawingOp::dkNoLine: Line = false; break;
      case TDrawingOp::dkMoveTo: break;
      case TDrawingOp::dkLineTo:
      case TDrawingOp::dkCurveTo:
        if (Fill || Line) {
          Add(PX, PY);
          if (Op.Kind == TDrawingOp::dkCurveTo) Add(Op.CX, Op.CY);
          Add(Op.X, Op.Y);
        }
        break;
      }
      if (Op.Kind == TDrawingOp::dkMoveTo || Op.Kind == TDrawingOp::dkLineTo || Op.Kind == TDrawingOp::dkCurveTo) PX = Op.X, PY = Op.Y;
    }
    return B;
  }

  TBox Bounds(const TDisplayObject& O, const TMatrix2D& Parent, bool WithFilters = false) {
    TMatrix2D M = Concat(Parent, O.Matrix);
    TBox B;
    const TCharacter& C = *O.Character;
    switch (C.Kind) {
    case TCharacterKind::Shape:
    case TCharacterKind::Text:
    case TCharacterKind::EditText:
    case TCharacterKind::Video: B.Add(C.Bounds, M); break;
    case TCharacterKind::Morph: {
      auto& Morph = static_cast<const TSWFDefineMorphShape&>(*C.Tag);
      TSWFRectRec S = Morph.StartBounds.GetRectRec(), E = Morph.EndBounds.GetRectRec();
      double T = O.Ratio / 65535.0;
      auto L = [T](int32_t A, int32_t Bv) { return static_cast<int32_t>(std::lround(A + (Bv - A) * T)); };
      B.Add(TSWFRectRec{L(S.Xmin, E.Xmin), L(S.Xmax, E.Xmax), L(S.Ymin, E.Ymin), L(S.Ymax, E.Ymax)}, M);
      break;
    }
    case TCharacterKind::Sprite:
    case TCharacterKind::Button:
      if (O.HasScrollRect) {
        B.Add(TSWFRectRec{0, static_cast<int32_t>(O.ScrollW), 0, static_cast<int32_t>(O.ScrollH)}, M);
        break;
      }
      if (O.Timeline) {
        if (O.Timeline->Drawing) B.Add(DrawingBounds(*O.Timeline->Drawing, M));
        for (auto& [Depth, Child] : O.Timeline->DisplayList) B.Add(Bounds(*Child, M, true));
      }
      break;
    default: break;
    }
    if (WithFilters && !B.Empty() && O.Filters && O.Filters->Count() > 0) {
      int MX = 0, MY = 0;
      FilterMargins(*O.Filters, MX, MY);
      B.X0 -= MX, B.Y0 -= MY, B.X1 += MX, B.Y1 += MY;
    }
    return B;
  }
};

// ---- filters and blend modes ----

namespace {

// Box blur of one channel plane, radii RX and RY (pixels), horizontally then vertically.
void BoxBlur(std::vector<float>& Plane, int W, int H, int RX, int RY, int Passes, double EX = 1, double EY = 1) {
  // A box of 2R + 1 taps whose two outer taps weigh E (a tent for R = 1, E = 1/2).
  auto Pass1D = [](float* Data, size_t Stride, int N, int R, double E, std::vector<float>& Tmp) {
    double Norm = 2 * R - 1 + 2 * E;
    auto At = [&](int I) -> double { return I >= 0 && I < N ? Data[static_cast<size_t>(I) * Stride] : 0.0; };
    double Sum = 0; // the inner taps
    for (int I = -(R - 1); I <= R - 1; ++I) Sum += At(I);
    for (int I = 0; I < N; ++I) {
      Tmp[I] = static_cast<float>((Sum + E * (At(I - R) + At(I + R))) / Norm);
      Sum += At(I + R) - At(I - R + 1);
    }
    for (int I = 0; I < N; ++I) Data[static_cast<size_t>(I) * Stride] = Tmp[I];
  };
  std::vector<float> Tmp(std::max(W, H));
  for (int Pass = 0; Pass < Passes; ++Pass) {
    if (RX > 0)
      for (int Y = 0; Y < H; ++Y) Pass1D(Plane.data() + static_cast<size_t>(Y) * W, 1, W, RX, EX, Tmp);
    if (RY > 0)
      for (int X = 0; X < W; ++X) Pass1D(Plane.data() + X, static_cast<size_t>(W), H, RY, EY, Tmp);
  }
}

// A blur of B pixels (B in stage pixels times the view's scale S) is a box of the largest odd
// width up to B, centred on the pixel; between 2 and 3 pixels a tent over three (quarter, half,
// quarter); a blur of one stage pixel or less is none. In an unscaled view a whole even width
// keeps its width: a centred box one tap wider whose two outer taps weigh a half.
struct TBoxKernel {
  int R = 0;
  double E = 1;
};
TBoxKernel BoxKernel(double B, double S) {
  double D = std::min(B * S, 4096.0);
  if (B <= 1 || D < 2) return {};
  if (D < 3) return {1, 0.5};
  long Whole = std::lround(D);
  if (S == 1 && std::fabs(D - static_cast<double>(Whole)) < 1e-9 && Whole % 2 == 0) return {static_cast<int>(Whole / 2), 0.5};
  return {static_cast<int>((D - 1) / 2), 1};
}
int BoxRadius(double B, double S) { return BoxKernel(B, S).R; }

// BX, BY in stage pixels; SX, SY the view's scale.
void BlurImage(TImage& Img, double BX, double BY, double SX, double SY, int Passes) {
  int W = Img.Width, H = Img.Height;
  TBoxKernel KX = BoxKernel(BX, SX), KY = BoxKernel(BY, SY);
  if (KX.R == 0 && KY.R == 0) return;
  for (int Ch = 0; Ch < 4; ++Ch) {
    std::vector<float> P(static_cast<size_t>(W) * H);
    for (size_t I = 0; I < P.size(); ++I) P[I] = Img.Pixels[I * 4 + Ch];
    BoxBlur(P, W, H, KX.R, KY.R, std::max(1, Passes), KX.E, KY.E);
    for (size_t I = 0; I < P.size(); ++I) Img.Pixels[I * 4 + Ch] = static_cast<uint8_t>(std::clamp(P[I] + 0.5f, 0.f, 255.f));
  }
}

// The alpha plane of Img shifted by (DX, DY), blurred, scaled by Strength.
// DX, DY in device pixels; BX, BY in stage pixels, SX, SY the view's scale.
std::vector<float> ShadowAlpha(const TImage& Img, double DX, double DY, double BX, double BY, double SX, double SY, int Passes,
                               double Strength, bool Inner) {
  int W = Img.Width, H = Img.Height;
  int IX = static_cast<int>(std::lround(DX)), IY = static_cast<int>(std::lround(DY));
  std::vector<float> P(static_cast<size_t>(W) * H, Inner ? 255.f : 0.f);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      int SX = X - IX, SY = Y - IY;
      float A = (SX >= 0 && SX < W && SY >= 0 && SY < H) ? Img.Pixels[(static_cast<size_t>(SY) * W + SX) * 4 + 3] : 0.f;
      P[static_cast<size_t>(Y) * W + X] = Inner ? 255.f - A : A;
    }
  TBoxKernel KX = BoxKernel(BX, SX), KY = BoxKernel(BY, SY);
  if (KX.R > 0 || KY.R > 0) BoxBlur(P, W, H, KX.R, KY.R, std::max(1, Passes), KX.E, KY.E);
  for (float& V : P) V = std::min(255.f, static_cast<float>(V * Strength));
  return P;
}

} // namespace

void TRenderer::TImpl::FilterMargins(const TSWFFilterList& Filters, int& MX, int& MY) const {
  double SX = ViewScaleX, SY = ViewScaleY;
  MX = MY = 0;
  for (auto& F : Filters.Filters) {
    auto* B = dynamic_cast<const TSWFBlurFilter*>(F.get());
    if (!B) continue;
    int Passes = std::max(1, static_cast<int>(B->Passes));
    double Dist = 0;
    if (auto* D = dynamic_cast<const TSWFDropShadowFilter*>(F.get())) Dist = std::fabs(D->Distance);
    else if (auto* V = dynamic_cast<const TSWFBevelFilter*>(F.get())) Dist = std::fabs(V->Distance);
    else if (auto* G = dynamic_cast<const TSWFGradientGlowFilter*>(F.get())) Dist = std::fabs(G->Distance);
    MX += BoxRadius(B->BlurX, SX) * Passes + static_cast<int>(std::ceil(Dist * SX)) + 1;
    MY += BoxRadius(B->BlurY, SY) * Passes + static_cast<int>(std::ceil(Dist * SY)) + 1;
  }
  // Beyond this the spread adds nothing visible and only costs memory.
  MX = std::min(MX, 1024), MY = std::min(MY, 1024);
}

void TRenderer::TImpl::ApplyFilters(TImage& Layer, const TSWFFilterList& Filters) {
  double SX = ViewScaleX, SY = ViewScaleY;
  for (auto& F : Filters.Filters) {
    switch (F->FilterID()) {
    case fkBlur: {
      auto& B = static_cast<const TSWFBlurFilter&>(*F);
      BlurImage(Layer, B.BlurX, B.BlurY, SX, SY, B.Passes);
      break;
    }
    case fkColorMatrix: {
      auto& CM = static_cast<const TSWFColorMatrixFilter&>(*F);
      TImage& L = Layer;
      for (size_t P = 0; P < L.Pixels.size(); P += 4) {
        uint8_t* Q = &L.Pixels[P];
        double A = Q[3];
        double R = A ? Q[0] * 255.0 / A : 0, G = A ? Q[1] * 255.0 / A : 0, B = A ? Q[2] * 255.0 / A : 0;
        double O[4];
        for (int K = 0; K < 4; ++K)
          O[K] = CM.Matrix[K * 5] * R + CM.Matrix[K * 5 + 1] * G + CM.Matrix[K * 5 + 2] * B + CM.Matrix[K * 5 + 3] * A + CM.Matrix[K * 5 + 4];
        double NA = std::clamp(O[3], 0.0, 255.0);
        for (int K = 0; K < 3; ++K) Q[K] = static_cast<uint8_t>(std::clamp(O[K], 0.0, 255.0) * NA / 255 + 0.5);
        Q[3] = static_cast<uint8_t>(NA + 0.5);
      }
      break;
    }
    case fkDropShadow:
    case fkGlow: {
      const TSWFRGBA* Color;
      double Dist = 0, Angle = 0, Strength;
      bool Inner, Knockout, Composite;
      auto& B = static_cast<const TSWFBlurFilter&>(*F);
      if (F->FilterID() == fkDropShadow) {
        auto& D = static_cast<const TSWFDropShadowFilter&>(*F);
        Color = D.Color.get(), Dist = D.Distance, Angle = D.Angle, Strength = D.Strength, Inner = D.InnerShadow;
        Knockout = D.Knockout, Composite = D.CompositeSource;
      } else {
        auto& G = static_cast<const TSWFGlowFilter&>(*F);
        Color = G.Color.get(), Strength = G.Strength, Inner = G.InnerGlow, Knockout = G.Knockout, Composite = G.CompositeSource;
      }
      std::vector<float> SA = ShadowAlpha(Layer, Dist * std::cos(Angle) * SX, Dist * std::sin(Angle) * SY, B.BlurX, B.BlurY, SX, SY, B.Passes,
                                          Strength, Inner);
      TSWFRGBARec C = Color->GetRGBA();
      TImage Out(Layer.Width, Layer.Height);
      for (size_t I = 0; I < SA.size(); ++I) {
        const uint8_t* S = &Layer.Pixels[I * 4];
        uint8_t* D = &Out.Pixels[I * 4];
        double SAlpha = SA[I] * C.A / 255.0;
        if (Inner) SAlpha = SAlpha * S[3] / 255.0;
        double Sh[4] = {C.R * SAlpha / 255, C.G * SAlpha / 255, C.B * SAlpha / 255, SAlpha};
        double Res[4];
        if (Inner) {
          // Inside the object: the shadow over the object.
          // Without the source composited, as with a knockout, the shadow stays alone.
          bool Alone = Knockout || !Composite;
          for (int K = 0; K < 4; ++K) Res[K] = Alone ? Sh[K] : Sh[K] + S[K] * (1 - SAlpha / 255);
          if (!Alone) Res[3] = S[3];
        } else if (Knockout) {
          for (int K = 0; K < 4; ++K) Res[K] = Sh[K] * (1 - S[3] / 255.0);
        } else if (Composite) {
          for (int K = 0; K < 4; ++K) Res[K] = S[K] + Sh[K] * (1 - S[3] / 255.0);
        } else {
          for (int K = 0; K < 4; ++K) Res[K] = Sh[K];
        }
        for (int K = 0; K < 4; ++K) D[K] = static_cast<uint8_t>(std::clamp(Res[K] + 0.5, 0.0, 255.0));
      }
      Layer = std::move(Out);
      break;
    }
    case fkBevel:
    case fkGradientGlow:
    case fkGradientBevel: ApplyBevel(Layer, *F, SX, SY); break;
    default: break; // convolution is not drawn yet
    }
  }
}

void TRenderer::TImpl::ApplyBevel(TImage& Layer, const TSWFFilter& F, double SX, double SY) {
  auto& B = static_cast<const TSWFBlurFilter&>(F);
  bool Gradient = F.FilterID() != fkBevel, Bevel = F.FilterID() != fkGradientGlow;
  double Dist, Angle, Strength;
  bool Inner, Knockout, OnTop;
  std::array<TColor, 256> Ramp{};
  TSWFRGBARec Shadow{}, Highlight{};
  if (!Gradient) {
    auto& V = static_cast<const TSWFBevelFilter&>(F);
    Dist = V.Distance, Angle = V.Angle, Strength = V.Strength, Inner = V.InnerShadow, Knockout = V.Knockout, OnTop = V.OnTop;
    Shadow = V.ShadowColor->GetRGBA(), Highlight = V.HighlightColor->GetRGBA();
  } else {
    auto& G = static_cast<const TSWFGradientGlowFilter&>(F);
    Dist = G.Distance, Angle = G.Angle, Strength = G.Strength, Inner = G.InnerShadow, Knockout = G.Knockout, OnTop = G.OnTop;
    TFillDef Def;
    for (int K = 1; K <= G.NumColors; ++K) {
      // The entries up to NumColors exist once read; the accessors that reach them are not const.
      TSWFGradientGlowFilter& M = const_cast<TSWFGradientGlowFilter&>(G);
      Def.Stops.push_back({M.Ratios(K), M.Colors(K).GetRGBA()});
    }
    if (Def.Stops.empty()) return;
    BuildRamp(Def, TColorXf(), Ramp);
  }
  double DX = Dist * std::cos(Angle) * SX, DY = Dist * std::sin(Angle) * SY;
  // The alpha moved along the angle and against it, blurred: a bevel is lit where the first
  // exceeds the second (highlight) and shaded where the second does (shadow). A gradient glow
  // is the first alone.
  std::vector<float> Along = ShadowAlpha(Layer, DX, DY, B.BlurX, B.BlurY, SX, SY, B.Passes, 1, false);
  std::vector<float> Against;
  if (Bevel) Against = ShadowAlpha(Layer, -DX, -DY, B.BlurX, B.BlurY, SX, SY, B.Passes, 1, false);
  TImage Out(Layer.Width, Layer.Height);
  for (size_t I = 0; I < Along.size(); ++I) {
    const uint8_t* S = &Layer.Pixels[I * 4];
    uint8_t* D = &Out.Pixels[I * 4];
    double Col[4] = {0, 0, 0, 0};
    if (Bevel) {
      double V = std::clamp((Along[I] - Against[I]) / 255.0 * Strength, -1.0, 1.0);
      if (Gradient) {
        const TColor& C = Ramp[std::clamp(static_cast<int>(std::lround(127.5 + V * 127.5)), 0, 255)];
        Col[0] = C.r, Col[1] = C.g, Col[2] = C.b, Col[3] = C.a;
      } else {
        const TSWFRGBARec& C = V >= 0 ? Highlight : Shadow;
        double A = std::fabs(V) * C.A;
        Col[0] = C.R * A / 255, Col[1] = C.G * A / 255, Col[2] = C.B * A / 255, Col[3] = A;
      }
    } else {
      double V = std::clamp(Along[I] / 255.0 * Strength, 0.0, 1.0);
      if (Inner) V = std::clamp((255 - Along[I]) / 255.0 * Strength, 0.0, 1.0);
      const TColor& C = Ramp[std::clamp(static_cast<int>(std::lround(V * 255)), 0, 255)];
      Col[0] = C.r, Col[1] = C.g, Col[2] = C.b, Col[3] = C.a;
    }
    // Inner effects lie on the object (atop it), outer ones under it, full ones over it; a
    // knockout keeps the effect alone where it shows (in the object, out of it, everywhere).
    double Sa = S[3] / 255.0, Ba = Col[3] / 255.0;
    double Res[4];
    for (int K = 0; K < 4; ++K) {
      if (Inner) Res[K] = Knockout ? Col[K] * Sa : Col[K] * Sa + S[K] * (1 - Ba);
      else if (OnTop) Res[K] = Knockout ? Col[K] : Col[K] + S[K] * (1 - Ba);
      else Res[K] = Knockout ? Col[K] * (1 - Sa) : S[K] + Col[K] * (1 - Sa);
    }
    for (int K = 0; K < 4; ++K) D[K] = static_cast<uint8_t>(std::clamp(Res[K] + 0.5, 0.0, 255.0));
  }
  Layer = std::move(Out);
}

void TRenderer::TImpl::Compose(TImage& Dest, const TImage& Layer, int LX, int LY, uint8_t Blend, const std::vector<uint8_t>* Mask) {
  int X0 = std::max(0, LX), Y0 = std::max(0, LY);
  int X1 = std::min(Dest.Width, LX + Layer.Width), Y1 = std::min(Dest.Height, LY + Layer.Height);
  for (int Y = Y0; Y < Y1; ++Y)
    for (int X = X0; X < X1; ++X)
      ComposePixel(Layer.Row(Y - LY) + (X - LX) * 4, &Dest.Pixels[(static_cast<size_t>(Y) * Dest.Width + X) * 4],
                   Mask ? (*Mask)[static_cast<size_t>(Y) * Dest.Width + X] : 255, Blend);
}

void TRenderer::TImpl::ComposePixel(const uint8_t* S, uint8_t* D, unsigned MK, uint8_t Blend) {
  // Where the layer is clear nothing changes, in alpha mode too (what it does not draw on keeps
  // its alpha).
  if (S[3] == 0) return;
  if (MK == 0) return;
  double Sa = S[3] / 255.0, Da = D[3] / 255.0;
  double Out[4];
  auto Channel = [&](int K) {
    double Sc = S[K] / 255.0, Dc = D[K] / 255.0; // premultiplied
    double su = Sa > 0 ? Sc / Sa : 0, du = Da > 0 ? Dc / Da : 0;    // straight
    double B;
    switch (Blend) {
    case 3: B = su * du; break;                                // multiply
    case 4: B = su + du - su * du; break;                      // screen
    case 5: B = std::max(su, du); break;                       // lighten
    case 6: B = std::min(su, du); break;                       // darken
    case 7: B = std::fabs(su - du); break;                     // difference
    case 8: B = std::min(1.0, su + du); break;                 // add
    case 9: B = std::max(0.0, du - su); break;                 // subtract
    case 10: B = 1 - du; break;                                // invert
    case 13: B = du <= 0.5 ? 2 * su * du : 1 - 2 * (1 - su) * (1 - du); break; // overlay
    case 14: B = su <= 0.5 ? 2 * su * du : 1 - 2 * (1 - su) * (1 - du); break; // hardlight
    default: B = su; break;                                    // normal, layer
    }
    if (Blend == 10) return Sa * B * Da + Dc * (1 - Sa);
    // Separable blending: result = (1 - Da) Sc + (1 - Sa) Dc + Sa Da B
    return (1 - Da) * Sc + (1 - Sa) * Dc + Sa * Da * B;
  };
  if (Blend == 8 || Blend == 9) {
    // Add and subtract work on the premultiplied colours as they are, each channel clamped.
    int Sign = Blend == 8 ? 1 : -1;
    for (int K = 0; K < 3; ++K) Out[K] = std::clamp(D[K] + Sign * static_cast<double>(S[K]), 0.0, 255.0);
    Out[3] = Blend == 8 ? std::min(255.0, static_cast<double>(D[3]) + S[3]) : D[3];
  } else if (Blend == 11) { // alpha: the layer's alpha multiplies what is below
    for (int K = 0; K < 4; ++K) Out[K] = D[K] * Sa;
  } else if (Blend == 12) { // erase
    for (int K = 0; K < 4; ++K) Out[K] = D[K] * (1 - Sa);
  } else {
    for (int K = 0; K < 3; ++K) Out[K] = Channel(K) * 255;
    Out[3] = (Sa + Da - Sa * Da) * 255;
  }
  double MF = MK / 255.0;
  for (int K = 0; K < 4; ++K) D[K] = static_cast<uint8_t>(std::clamp(D[K] + (Out[K] - D[K]) * MF + 0.5, 0.0, 255.0));
}

// ---- TRenderer ----

TRenderer::TRenderer(const TMovie& AMovie) : FMovie(AMovie), FImpl(std::make_unique<TImpl>(*this, AMovie)) {}
TRenderer::~TRenderer() = default;

const TImage* TRenderer::Bitmap(uint16_t ID) {
  auto It = FImpl->Bitmaps.find(ID);
  if (It != FImpl->Bitmaps.end()) return It->second.get();
  const TCharacter* C = FMovie.Find(ID);
  std::unique_ptr<TImage> Img;
  if (C && C->Kind == TCharacterKind::Bitmap) {
    try {
      Img = std::make_unique<TImage>(DecodeBitmapTag(C->TagCode, C->Body, C->BodySize, FMovie.JPEGTables));
    } catch (const std::exception& E) {
      BitmapErrors[ID] = E.what();
    }
  }
  const TImage* R = Img.get();
  FImpl->Bitmaps[ID] = std::move(Img);
  return R;
}

std::shared_ptr<TShapeGeometry> TRenderer::Shape(const TCharacter& C, uint16_t Ratio) {
  if (C.Kind == TCharacterKind::Shape) {
    auto It = FImpl->Shapes.find(C.ID);
    if (It != FImpl->Shapes.end()) return It->second;
    auto G = BuildShapeGeometry(static_cast<const TSWFDefineShape&>(*C.Tag));
    FImpl->Shapes[C.ID] = G;
    return G;
  }
  if (C.Kind == TCharacterKind::Morph) {
    auto Key = std::make_pair(C.ID, Ratio);
    auto It = FImpl->Morphs.find(Key);
    if (It != FImpl->Morphs.end()) return It->second;
    if (FImpl->Morphs.size() > 4096) FImpl->Morphs.clear();
    auto G = BuildMorphGeometry(static_cast<const TSWFDefineMorphShape&>(*C.Tag), Ratio);
    FImpl->Morphs[Key] = G;
    return G;
  }
  return nullptr;
}

TMatrix2D TRenderer::ViewMatrix(int Width, int Height, int ScaleMode) const {
  double SW = (FMovie.FrameRect.Xmax - FMovie.FrameRect.Xmin) / 20.0;
  double SH = (FMovie.FrameRect.Ymax - FMovie.FrameRect.Ymin) / 20.0;
  double SX = 1, SY = 1;
  if (SW > 0 && SH > 0) {
    if (ScaleMode == smShowAll) SX = SY = std::min(Width / SW, Height / SH);
    else if (ScaleMode == smNoBorder) SX = SY = std::max(Width / SW, Height / SH);
    else if (ScaleMode == smExactFit) SX = Width / SW, SY = Height / SH;
  }
  // The stage is centred in the output (the control's default alignment).
  double OX = std::floor((Width - SW * SX) / 2), OY = std::floor((Height - SH * SY) / 2);
  return TMatrix2D::Translate(OX, OY) * TMatrix2D::Scale(SX / 20, SY / 20) *
         TMatrix2D::Translate(-FMovie.FrameRect.Xmin, -FMovie.FrameRect.Ymin);
}

void TRenderer::Render(const TPlayer& Player, TImage& Target, const TRenderOptions& Options) {
  int W = Options.Width > 0 ? Options.Width : std::max(1, FMovie.StageWidth());
  int H = Options.Height > 0 ? Options.Height : std::max(1, FMovie.StageHeight());
  if (Target.Width != W || Target.Height != H) Target = TImage(W, H);
  if (Options.Transparent) std::fill(Target.Pixels.begin(), Target.Pixels.end(), 0);
  else
    for (size_t P = 0; P < Target.Pixels.size(); P += 4) {
      Target.Pixels[P] = Player.Background.R, Target.Pixels[P + 1] = Player.Background.G;
      Target.Pixels[P + 2] = Player.Background.B, Target.Pixels[P + 3] = 255;
    }
  FImpl->W = W, FImpl->H = H;
  FImpl->AntiAlias = Options.AntiAlias;
  FImpl->TextFields = Options.TextFields;
  TTarget T{&Target, nullptr, false};
  TMatrix2D View = ViewMatrix(W, H, Options.ScaleMode);
  FImpl->ViewScaleX = View.A * 20, FImpl->ViewScaleY = View.D * 20;
  FImpl->ViewOX = View.TX, FImpl->ViewOY = View.TY;
  FImpl->DrawList(Player.Root(), View, TColorXf(), T);
}

} // namespace quire
