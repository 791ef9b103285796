/*
 * Loads a fallback font file with FreeType and turns glyph outlines into shape geometry, cached
 * per code point. Open creates one FreeType library and one face per font and reads the em size
 * and vertical metrics. Glyph walks a glyph outline with four callbacks that append paths and
 * segments to a TShapeGeometry through a TOutlineSink, negating y so that it grows downward.
 * DefaultDeviceFont keeps one font per bold/italic combination in a static map guarded by a mutex.
 */
#include "render/DeviceFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

namespace quire {

namespace {

// Holds the geometry being built and the current pen point; the pen is needed because FreeType's
// cubic callback gives only the control points and end point. Path() is the last path, which
// MoveTo must have pushed first.
struct TOutlineSink {
  TShapeGeometry* G;
  double X = 0, Y = 0;
  TShapePath& Path() { return G->Paths.back(); }
};

// Each contour starts a new path with Fill1 set to fill 0, the only fill Glyph adds; y is negated
// to turn font space (y up) into y down.
int MoveTo(const FT_Vector* To, void* User) {
  auto* S = static_cast<TOutlineSink*>(User);
  TShapePath P;
  P.Fill1 = 0;
  P.SX = To->x, P.SY = -To->y;
  S->G->Paths.push_back(P);
  S->X = To->x, S->Y = -To->y;
  return 0;
}
int LineTo(const FT_Vector* To, void* User) {
  auto* S = static_cast<TOutlineSink*>(User);
  S->Path().Segments.push_back({false, 0, 0, double(To->x), double(-To->y)});
  S->X = To->x, S->Y = -To->y;
  return 0;
}
// FreeType's conic is a quadratic, so it is stored as one curve segment with its control point.
int ConicTo(const FT_Vector* C, const FT_Vector* To, void* User) {
  auto* S = static_cast<TOutlineSink*>(User);
  S->Path().Segments.push_back({true, double(C->x), double(-C->y), double(To->x), double(-To->y)});
  S->X = To->x, S->Y = -To->y;
  return 0;
}
// A cubic as two quadratics split at its middle: close enough at text sizes.
int CubicTo(const FT_Vector* C1, const FT_Vector* C2, const FT_Vector* To, void* User) {
  // Worked example in x: P0 = 0, C1 = 0, C2 = 8, P3 = 8 gives MX = (0 + 0 + 24 + 8) / 8 = 4, A1X =
  // 0, A2X = 2, and QA_X = (3 × 2 − 4) / 4 = 0.5.
  auto* S = static_cast<TOutlineSink*>(User);
  double X0 = S->X, Y0 = S->Y, X1 = C1->x, Y1 = -C1->y, X2 = C2->x, Y2 = -C2->y, X3 = To->x, Y3 = -To->y;
  double MX = (X0 + 3 * X1 + 3 * X2 + X3) / 8, MY = (Y0 + 3 * Y1 + 3 * Y2 + Y3) / 8;
  // Each half cubic (P0 A1 A2 M, M B1 B2 P3) as the quadratic whose control is (3 (C1 + C2) - (P0 + P3)) / 4.
  double A1X = (X0 + X1) / 2, A1Y = (Y0 + Y1) / 2, A2X = (X0 + 2 * X1 + X2) / 4, A2Y = (Y0 + 2 * Y1 + Y2) / 4;
  double B1X = (X1 + 2 * X2 + X3) / 4, B1Y = (Y1 + 2 * Y2 + Y3) / 4, B2X = (X2 + X3) / 2, B2Y = (Y2 + Y3) / 2;
  double QA_X = (3 * (A1X + A2X) - (X0 + MX)) / 4, QA_Y = (3 * (A1Y + A2Y) - (Y0 + MY)) / 4;
  double QB_X = (3 * (B1X + B2X) - (MX + X3)) / 4, QB_Y = (3 * (B1Y + B2Y) - (MY + Y3)) / 4;
  S->Path().Segments.push_back({true, QA_X, QA_Y, MX, MY});
  S->Path().Segments.push_back({true, QB_X, QB_Y, X3, Y3});
  // The end point becomes the pen, so the next cubic starts from it.
  S->X = X3, S->Y = Y3;
  return 0;
}

} // namespace

// The face is released before the library that owns it; either may be null when Open failed
// partway.
TDeviceFont::~TDeviceFont() {
  if (FFace) FT_Done_Face(static_cast<FT_Face>(FFace));
  if (FLibrary) FT_Done_FreeType(static_cast<FT_Library>(FLibrary));
}

// On any failure the partly filled F is dropped and its destructor frees whatever FreeType objects
// were already created.
std::unique_ptr<TDeviceFont> TDeviceFont::Open(const std::string& FileName) {
  std::unique_ptr<TDeviceFont> F(new TDeviceFont());
  FT_Library Lib;
  if (FT_Init_FreeType(&Lib)) return nullptr;
  F->FLibrary = Lib;
  FT_Face Face;
  if (FT_New_Face(Lib, FileName.c_str(), 0, &Face)) return nullptr;
  F->FFace = Face;
  F->EmSquare = Face->units_per_EM;
  F->Ascent = Face->ascender;
  // FreeType's descender is negative below the baseline; negating it keeps both metrics positive.
  F->Descent = -Face->descender;
  return F;
}

// A cache hit returns the stored geometry and advance under the lock; a miss loads the glyph
// unscaled and unhinted, so coordinates and advance are in font units.
std::shared_ptr<TShapeGeometry> TDeviceFont::Glyph(uint32_t Ch, double& Advance) const {
  std::lock_guard<std::mutex> L(FLock);
  auto It = FCache.find(Ch);
  if (It != FCache.end()) {
    Advance = It->second.Advance;
    return It->second.G;
  }
  auto Face = static_cast<FT_Face>(FFace);
  TEntry E{nullptr, 0};
  // FreeType maps a code point the face lacks to glyph index 0, so the face's missing-glyph shape
  // is loaded for it.
  FT_UInt Index = FT_Get_Char_Index(Face, Ch);
  if (FT_Load_Glyph(Face, Index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0) {
    E.Advance = Face->glyph->advance.x;
    // Non-outline glyphs and blank ones such as a space keep null geometry but still report their
    // advance.
    if (Face->glyph->format == FT_GLYPH_FORMAT_OUTLINE && Face->glyph->outline.n_points > 0) {
      auto G = std::make_shared<TShapeGeometry>();
      TFillDef Fill;
      Fill.Color = {0, 0, 0, 255};
      G->Fills.push_back(Fill);
      TOutlineSink Sink{G.get()};
      // Shift and delta of 0 pass the outline points through unchanged.
      FT_Outline_Funcs Funcs{MoveTo, LineTo, ConicTo, CubicTo, 0, 0};
      FT_Outline_Decompose(&Face->glyph->outline, &Funcs, &Sink);
      E.G = G;
    }
  }
  // Failures are cached too (null geometry, advance 0), so a glyph is never loaded twice.
  FCache[Ch] = E;
  Advance = E.Advance;
  return E.G;
}

const TDeviceFont* DefaultDeviceFont(bool Bold, bool Italic) {
  static std::mutex Lock;
  static std::map<int, std::unique_ptr<TDeviceFont>> Fonts;
  // Noto Sans (Debian fonts-noto-core) first, DejaVu Sans (fonts-dejavu-core) where it is missing.
  struct TFace {
    const char* Dir;
    const char* Names[4];
  };
  static const TFace Faces[] = {
      {"/usr/share/fonts/truetype/noto/", {"NotoSans-Regular.ttf", "NotoSans-Bold.ttf", "NotoSans-Italic.ttf", "NotoSans-BoldItalic.ttf"}},
      {"/usr/share/fonts/truetype/dejavu/", {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf", "DejaVuSans-BoldOblique.ttf"}},
      {"/usr/share/fonts/dejavu/", {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf", "DejaVuSans-BoldOblique.ttf"}},
  };
  // Key indexes Names: regular 0, bold 1, italic 2, bold italic 3.
  int Key = (Bold ? 1 : 0) + (Italic ? 2 : 0);
  std::lock_guard<std::mutex> L(Lock);
  auto It = Fonts.find(Key);
  if (It != Fonts.end()) return It->second.get();
  std::unique_ptr<TDeviceFont> F;
  for (const TFace& Face : Faces) {
    F = TDeviceFont::Open(std::string(Face.Dir) + Face.Names[Key]);
    // A missing styled file falls back to the same directory's regular face before the next
    // directory is tried.
    if (!F && Key) F = TDeviceFont::Open(std::string(Face.Dir) + Face.Names[0]);
    if (F) break;
  }
  const TDeviceFont* R = F.get();
  // A null result is stored as well, so a missing font is not searched for again.
  Fonts[Key] = std::move(F);
  return R;
}

} // namespace quire
