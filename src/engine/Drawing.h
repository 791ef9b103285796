// What scripts draw on a clip with the drawing API (lineStyle, beginFill, moveTo, lineTo, ...): the
// calls as made, in order, in twips of the clip's space. The renderer turns them into a shape drawn
// below the clip's display list.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/Geometry.h"

namespace quire {

struct TDrawingFill {
  uint8_t Type = 0; // the fill style type code: 0x00 solid, 0x10 linear, 0x12 radial, 0x13 focal
  TSWFRGBARec Color;
  struct TStop {
    uint8_t Ratio = 0;
    TSWFRGBARec Color;
  };
  std::vector<TStop> Stops;
  TMatrix2D Matrix; // the gradient square (-16384..16384) to the clip's twips
  uint8_t Spread = 0, Interpolation = 0;
  float Focal = 0;
};

struct TDrawingLine {
  float Width = 0; // twips; 0 a hairline
  TSWFRGBARec Color;
  uint8_t Cap = 0, Join = 0; // 0 round; caps 1 none, 2 square; joins 1 bevel, 2 miter
  float MiterLimit = 3;
  bool NoHScale = false, NoVScale = false;
};

struct TDrawingOp {
  enum TKind : uint8_t { dkFill, dkEndFill, dkLineStyle, dkNoLine, dkMoveTo, dkLineTo, dkCurveTo } Kind = dkMoveTo;
  double CX = 0, CY = 0; // control point of a curve
  double X = 0, Y = 0;
  uint32_t Style = 0; // dkFill: index into Fills; dkLineStyle: into Lines
};

struct TDrawing {
  std::vector<TDrawingFill> Fills;
  std::vector<TDrawingLine> Lines;
  std::vector<TDrawingOp> Ops;
  bool Empty() const { return Ops.empty(); }
};

} // namespace quire
