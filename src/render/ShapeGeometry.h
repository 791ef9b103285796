// Shapes as the renderer draws them: the shape records turned into paths of edges in absolute
// twips, each edge with its left fill, right fill and line style (global indices over every style
// list of the shape), and the styles resolved into plain values. Morph shapes are interpolated into
// the same form for a ratio.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Drawing.h"
#include "engine/Geometry.h"
#include "swf/tags/Morph.h"
#include "swf/tags/Shapes.h"

namespace quire {

struct TGradientStop {
  uint8_t Ratio = 0;
  TSWFRGBARec Color;
};

struct TImage;

struct TFillDef {
  uint8_t Type = 0; // the fill style type code
  TSWFRGBARec Color;
  TMatrix2D Matrix; // gradient square or bitmap pixels to shape twips
  std::vector<TGradientStop> Stops;
  uint8_t Spread = 0, Interpolation = 0;
  float Focal = 0; // -1..1
  uint16_t BitmapID = 0;
  const TImage* Image = nullptr; // a bitmap fill's picture given directly (video), else BitmapID's
};

struct TLineDef {
  float Width = 0; // twips
  TSWFRGBARec Color;
  uint8_t StartCap = 0, EndCap = 0, Join = 0; // LINESTYLE2 codes: cap 0 round, 1 none, 2 square; join 0 round, 1 bevel, 2 miter
  float MiterLimit = 3;
  bool NoClose = false;
  bool NoHScale = false, NoVScale = false;
  bool HasFill = false;
  TFillDef Fill;
};

struct TShapeSegment {
  bool Curve = false;
  double CX = 0, CY = 0; // control point of a curve
  double X = 0, Y = 0;   // end point
};

// A run of connected edges that share their styles. Style indices are into TShapeGeometry's
// lists; -1 is none.
struct TShapePath {
  int Fill0 = -1, Fill1 = -1, Line = -1;
  int Group = 0; // the style group (a new group starts with each set of new styles)
  double SX = 0, SY = 0;
  std::vector<TShapeSegment> Segments;
};

struct TShapeGeometry {
  std::vector<TFillDef> Fills;
  std::vector<TLineDef> Lines;
  std::vector<TShapePath> Paths;
  int Groups = 1;
};

TFillDef MakeFillDef(const TSWFFillStyle& F);
TLineDef MakeLineDef(const TSWFLineStyle& L);

// The geometry of a DefineShape1-4.
std::shared_ptr<TShapeGeometry> BuildShapeGeometry(const TSWFDefineShape& Shape);
// The geometry of a morph shape at Ratio (0 start .. 65535 end).
std::shared_ptr<TShapeGeometry> BuildMorphGeometry(const TSWFDefineMorphShape& Morph, uint16_t Ratio);
// Glyph outlines (no styles of their own): every edge gets fill 0 on its right... both sides as
// the records say, with fill index 1 mapped to style 0.
std::shared_ptr<TShapeGeometry> BuildGlyphGeometry(const TSWFShapeRecordList& Records);

// The shape of what scripts drew on a clip. Each fill begun starts a new style group, so a fill
// covers what was drawn before it and its own lines lie on it; a fill's outline is closed back to
// where it started (at each moveTo, at endFill, at the next fill and at the end) by an edge in the
// line style in force, and filled even-odd.
std::shared_ptr<TShapeGeometry> BuildDrawingGeometry(const TDrawing& Drawing);

} // namespace quire
