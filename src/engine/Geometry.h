// Affine matrices and colour transforms of the movie runtime, in floating point.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "swf/core/BitsEngine.h"

namespace quire {

// x' = A x + C y + TX, y' = B x + D y + TY (the SWF MATRIX: A ScaleX, B RotateSkew0, C RotateSkew1,
// D ScaleY). Units follow the caller: twips for placement matrices.
struct TMatrix2D {
  double A = 1, B = 0, C = 0, D = 1, TX = 0, TY = 0;

  static TMatrix2D FromRec(const TSWFMatrixRec& M) {
    TMatrix2D R;
    if (M.HasScale) R.A = M.ScaleX / 65536.0, R.D = M.ScaleY / 65536.0;
    if (M.HasSkew) R.B = M.SkewY / 65536.0, R.C = M.SkewX / 65536.0;
    R.TX = M.TranslateX, R.TY = M.TranslateY;
    return R;
  }
  static TMatrix2D Scale(double SX, double SY) { return {SX, 0, 0, SY, 0, 0}; }
  static TMatrix2D Translate(double X, double Y) { return {1, 0, 0, 1, X, Y}; }

  // This after Inner: (this * Inner)(p) = this(Inner(p)).
  TMatrix2D operator*(const TMatrix2D& I) const {
    return {A * I.A + C * I.B, B * I.A + D * I.B, A * I.C + C * I.D, B * I.C + D * I.D, A * I.TX + C * I.TY + TX,
            B * I.TX + D * I.TY + TY};
  }
  void Apply(double& X, double& Y) const {
    double NX = A * X + C * Y + TX;
    Y = B * X + D * Y + TY;
    X = NX;
  }
  double Determinant() const { return A * D - B * C; }
  // The inverse; a singular matrix gives the matrix that maps everything to the origin's image far
  // away, so that nothing samples from it.
  TMatrix2D Inverted() const {
    double Det = Determinant();
    if (std::fabs(Det) < 1e-12) return {0, 0, 0, 0, -1e9, -1e9};
    double IA = D / Det, IB = -B / Det, IC = -C / Det, ID = A / Det;
    return {IA, IB, IC, ID, -(IA * TX + IC * TY), -(IB * TX + ID * TY)};
  }
  // The factor by which lengths scale on average (line widths).
  double MeanScale() const { return std::sqrt((A * A + B * B + C * C + D * D) / 2); }
  bool operator==(const TMatrix2D&) const = default;
};

// c' = clamp(c * Mult + Add) per channel, Add in 0..255 units.
struct TColorXf {
  float RM = 1, GM = 1, BM = 1, AM = 1;
  float RA = 0, GA = 0, BA = 0, AA = 0;

  static TColorXf FromRec(const TSWFColorTransformRec& C) {
    TColorXf R;
    if (C.HasMult) {
      R.RM = C.MultR / 256.f, R.GM = C.MultG / 256.f, R.BM = C.MultB / 256.f;
      if (C.HasAlpha) R.AM = C.MultA / 256.f;
    }
    if (C.HasAdd) {
      R.RA = C.AddR, R.GA = C.AddG, R.BA = C.AddB;
      if (C.HasAlpha) R.AA = C.AddA;
    }
    return R;
  }
  // This applied after Inner.
  TColorXf operator*(const TColorXf& I) const {
    return {RM * I.RM, GM * I.GM, BM * I.BM, AM * I.AM, RM * I.RA + RA, GM * I.GA + GA, BM * I.BA + BA, AM * I.AA + AA};
  }
  bool IsIdentity() const { return RM == 1 && GM == 1 && BM == 1 && AM == 1 && RA == 0 && GA == 0 && BA == 0 && AA == 0; }
  // Whether the transform leaves every colour fully transparent.
  bool Invisible() const { return AM <= 0 && AA <= -0.5f; }
  static uint8_t Clamp(float V) { return static_cast<uint8_t>(std::clamp(V, 0.f, 255.f)); }
  TSWFRGBARec Apply(const TSWFRGBARec& C) const {
    return {Clamp(C.R * RM + RA), Clamp(C.G * GM + GA), Clamp(C.B * BM + BA), Clamp(C.A * AM + AA)};
  }
  bool operator==(const TColorXf&) const = default;
};

} // namespace quire
