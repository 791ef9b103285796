/*
 * Turns shape definitions into TShapeGeometry, which holds flat lists of fill and line definitions
 * plus paths of absolute segments, each path tagged with its left and right fill, line and style
 * group. Static shapes, glyph outlines, morph shapes at a ratio and script drawings each have a
 * builder. The first three walk shape records through TPathBuilder, which tracks the pen and the
 * styles in force and starts a new path at every style change. Morph shapes pair start and end
 * edges in order and interpolate coordinates, colours and matrices by the ratio. Builders discard
 * paths without segments, so the renderer gets only paths that carry edges.
 */
#include "render/ShapeGeometry.h"

#include <algorithm>
#include <cmath>

namespace quire {

namespace {

TSWFRGBARec Rgba(const TSWFRGBA& C) { return C.GetRGBA(); }

// Each channel moves from A toward B by T and is floored, so 0 to 255 at T 0.5 gives floor(127.5)
// = 127. The difference is computed as int, so a falling channel works too.
TSWFRGBARec Lerp(const TSWFRGBARec& A, const TSWFRGBARec& B, double T) {
  auto L = [T](uint8_t X, uint8_t Y) { return static_cast<uint8_t>(std::floor(X + (Y - X) * T)); };
  return {L(A.R, B.R), L(A.G, B.G), L(A.B, B.B), L(A.A, B.A)};
}

// Componentwise, so T 0 gives A and T 1 gives B.
TMatrix2D Lerp(const TMatrix2D& A, const TMatrix2D& B, double T) {
  auto L = [T](double X, double Y) { return X + (Y - X) * T; };
  return {L(A.A, B.A), L(A.B, B.B), L(A.C, B.C), L(A.D, B.D), L(A.TX, B.TX), L(A.TY, B.TY)};
}

TMatrix2D Mat(const TSWFMatrix& M) { return TMatrix2D::FromRec(M.GetRec()); }

// Walks shape records into paths. Fill and line indices in the records are 1-based within the
// current style lists; FillBase/LineBase map them to global indices.
class TPathBuilder {
public:
  explicit TPathBuilder(TShapeGeometry& AGeom) : G(AGeom) {}
  TShapeGeometry& G;
  // The pen, absolute, in the records' units.
  double X = 0, Y = 0;
  // Global indices of the styles in force; -1 means none.
  int Fill0 = -1, Fill1 = -1, Line = -1;
  int FillBase = 0, LineBase = 0, FillCount = 0, LineCount = 0;
  // Incremented by each NewStyles, so every path records which style list its indices came from.
  int Group = 0;
  // Whether the last path in G.Paths still takes edges; Break clears it so the next edge starts a
  // new path.
  bool Open = false;

  // Id 0 or an id beyond the current list gives -1; with FillBase 3, id 2 maps to global fill 4.
  int MapFill(int Id) const { return Id > 0 && Id <= FillCount ? FillBase + Id - 1 : -1; }
  int MapLine(int Id) const { return Id > 0 && Id <= LineCount ? LineBase + Id - 1 : -1; }
  void Break() { Open = false; }
  // The path is created lazily at the pen with the styles in force, so a style change followed by
  // no edge leaves no path, and segments need only their end points because SX/SY hold the start.
  TShapePath& Current() {
    if (!Open) {
      TShapePath P;
      P.Fill0 = Fill0, P.Fill1 = Fill1, P.Line = Line, P.Group = Group, P.SX = X, P.SY = Y;
      G.Paths.push_back(std::move(P));
      Open = true;
    }
    return G.Paths.back();
  }
  void LineTo(double NX, double NY) {
    Current().Segments.push_back({false, 0, 0, NX, NY});
    X = NX, Y = NY;
  }
  void CurveTo(double CX, double CY, double NX, double NY) {
    Current().Segments.push_back({true, CX, CY, NX, NY});
    X = NX, Y = NY;
  }
  // Must run after the new list was appended to G.Fills and G.Lines: with 5 fills in total and 2
  // new, FillBase is 3. The current styles are reset because old indices referred to the former
  // list.
  void NewStyles(int Fills, int Lines) {
    FillBase = static_cast<int>(G.Fills.size()) - Fills;
    LineBase = static_cast<int>(G.Lines.size()) - Lines;
    FillCount = Fills, LineCount = Lines;
    Fill0 = Fill1 = Line = -1;
    ++Group;
    Break();
  }
  // Moves are absolute. Every style change record ends the current path, even one that changes
  // nothing.
  void StyleChange(const TSWFStyleChangeRecord& S) {
    if (S.StateMoveTo) X = S.X, Y = S.Y;
    if (S.StateFillStyle0) Fill0 = MapFill(S.Fill0Id);
    if (S.StateFillStyle1) Fill1 = MapFill(S.Fill1Id);
    if (S.StateLineStyle) Line = MapLine(S.LineId);
    Break();
  }
};

// An edge of a record list with absolute end points (morph interpolation).
struct TAbsEdge {
  // Curve is false for straight edges and style markers; CX/CY are set for those too, so any edge
  // can be paired with a curve.
  bool Curve;
  double X0, Y0, CX, CY, X1, Y1;
};

// Removes paths with no segments and paths with neither a fill nor a line.
void DropEmpty(TShapeGeometry& G) {
  G.Paths.erase(std::remove_if(G.Paths.begin(), G.Paths.end(),
                               [](const TShapePath& P) { return P.Segments.empty() || (P.Fill0 < 0 && P.Fill1 < 0 && P.Line < 0); }),
                G.Paths.end());
}

} // namespace

// The type tag is always copied; only the fields for the fill's dynamic class are set. Fills
// without alpha are forced opaque, and gradient stops are read 1-based, capped at MaxEntries.
TFillDef MakeFillDef(const TSWFFillStyle& F) {
  TFillDef D;
  D.Type = F.FillStyleType;
  if (auto* C = dynamic_cast<const TSWFColorFill*>(&F)) {
    D.Color = Rgba(C->Color);
    if (!F.HasAlpha) D.Color.A = 255;
  } else if (auto* Gr = dynamic_cast<const TSWFGradientFill*>(&F)) {
    D.Matrix = Mat(Gr->Matrix);
    D.Spread = Gr->SpreadMode, D.Interpolation = Gr->InterpolationMode;
    for (int N = 1; N <= Gr->Count && N <= TSWFBaseGradientFill::MaxEntries; ++N) {
      TGradientStop S;
      S.Ratio = Gr->Ratio(N);
      S.Color = Rgba(Gr->GetGradientColor(N));
      if (!F.HasAlpha) S.Color.A = 255;
      D.Stops.push_back(S);
    }
    if (auto* Fo = dynamic_cast<const TSWFFocalGradientFill*>(&F)) D.Focal = Fo->FocalPointValue();
  } else if (auto* I = dynamic_cast<const TSWFImageFill*>(&F)) {
    D.Matrix = Mat(I->Matrix);
    D.BitmapID = I->BitmapID;
  }
  return D;
}

// A LineStyle2 whose fill is a solid colour (type 0) becomes a plain coloured line with HasFill
// false.
TLineDef MakeLineDef(const TSWFLineStyle& L) {
  TLineDef D;
  D.Width = L.Width;
  D.Color = Rgba(L.Color);
  if (auto* L2 = dynamic_cast<const TSWFLineStyle2*>(&L)) {
    D.StartCap = L2->StartCapStyle, D.EndCap = L2->EndCapStyle, D.Join = L2->JoinStyle;
    D.MiterLimit = L2->MiterLimitFactor;
    D.NoClose = L2->NoClose;
    D.NoHScale = L2->NoHScaleFlag, D.NoVScale = L2->NoVScaleFlag;
    if (L2->HasFillFlag && L2->Fill) {
      D.HasFill = true;
      D.Fill = MakeFillDef(*L2->Fill);
      if (D.Fill.Type == 0) D.Color = D.Fill.Color, D.HasFill = false;
    }
  }
  return D;
}

// The initial style lists sit at global index 0, so FillBase and LineBase start at 0. Curve
// anchors are relative to the control point: pen (10,10), ControlX 5 and AnchorX 5 give control 15
// and end 20.
std::shared_ptr<TShapeGeometry> BuildShapeGeometry(const TSWFDefineShape& Shape) {
  auto G = std::make_shared<TShapeGeometry>();
  for (auto& F : Shape.FillStyles) G->Fills.push_back(MakeFillDef(*F));
  for (auto& L : Shape.LineStyles) G->Lines.push_back(MakeLineDef(*L));
  TPathBuilder B(*G);
  B.FillCount = static_cast<int>(G->Fills.size()), B.LineCount = static_cast<int>(G->Lines.size());
  for (auto& R : Shape.Edges) {
    switch (R->RecordKind) {
    case srStyleChange: {
      auto& S = static_cast<const TSWFStyleChangeRecord&>(*R);
      if (S.StateNewStyles) {
        int NF = 0, NL = 0;
        if (auto* L = S.FindNewFillStyles())
          for (auto& F : *L) G->Fills.push_back(MakeFillDef(*F)), ++NF;
        if (auto* L = S.FindNewLineStyles())
          for (auto& Ln : *L) G->Lines.push_back(MakeLineDef(*Ln)), ++NL;
        B.NewStyles(NF, NL);
      }
      B.StyleChange(S);
      break;
    }
    case srStraightEdge: {
      auto& E = static_cast<const TSWFStraightEdgeRecord&>(*R);
      B.LineTo(B.X + E.X, B.Y + E.Y);
      break;
    }
    case srCurvedEdge: {
      auto& E = static_cast<const TSWFCurvedEdgeRecord&>(*R);
      double CX = B.X + E.ControlX, CY = B.Y + E.ControlY;
      B.CurveTo(CX, CY, CX + E.AnchorX, CY + E.AnchorY);
      break;
    }
    default: break;
    }
  }
  // Group 0 is the initial list and each new-style record adds one, so two such records give 3
  // groups.
  G->Groups = B.Group + 1;
  DropEmpty(*G);
  return G;
}

// A single black fill sits at index 0 and FillCount is 1, so fill id 1 maps to it and every other
// id maps to -1; with no line styles, every line id maps to -1.
std::shared_ptr<TShapeGeometry> BuildGlyphGeometry(const TSWFShapeRecordList& Records) {
  auto G = std::make_shared<TShapeGeometry>();
  TFillDef F;
  F.Color = {0, 0, 0, 255};
  G->Fills.push_back(F);
  TPathBuilder B(*G);
  B.FillCount = 1;
  for (auto& R : Records) {
    switch (R->RecordKind) {
    case srStyleChange: B.StyleChange(static_cast<const TSWFStyleChangeRecord&>(*R)); break;
    case srStraightEdge: {
      auto& E = static_cast<const TSWFStraightEdgeRecord&>(*R);
      B.LineTo(B.X + E.X, B.Y + E.Y);
      break;
    }
    case srCurvedEdge: {
      auto& E = static_cast<const TSWFCurvedEdgeRecord&>(*R);
      double CX = B.X + E.ControlX, CY = B.Y + E.ControlY;
      B.CurveTo(CX, CY, CX + E.AnchorX, CY + E.AnchorY);
      break;
    }
    default: break;
    }
  }
  G->Paths.erase(std::remove_if(G->Paths.begin(), G->Paths.end(), [](const TShapePath& P) { return P.Segments.empty(); }),
                 G->Paths.end());
  // A glyph filled on either side is filled: both sides of every edge count for the even-odd rule.
  for (auto& P : G->Paths) P.Line = -1;
  return G;
}

namespace {

// Colours are floored by Lerp while stop ratios round by adding 0.5; the focal point is scaled by
// 1/255 and clamped to [-1, 1]. Unlike MakeFillDef, alpha is kept as interpolated.
TFillDef MorphFill(const TSWFMorphFillStyle& F, double T) {
  TFillDef D;
  D.Type = F.FillStyleType;
  if (auto* C = dynamic_cast<const TSWFMorphColorFill*>(&F)) {
    D.Color = Lerp(Rgba(C->StartColor), Rgba(C->EndColor), T);
  } else if (auto* Gr = dynamic_cast<const TSWFMorphGradientFill*>(&F)) {
    D.Matrix = Lerp(Mat(Gr->StartMatrix), Mat(Gr->EndMatrix), T);
    D.Spread = Gr->SpreadMode, D.Interpolation = Gr->InterpolationMode;
    for (int N = 1; N <= Gr->Count && N <= TSWFMorphGradientFill::MaxEntries; ++N) {
      TGradientStop S;
      S.Ratio = static_cast<uint8_t>(Gr->StartRatio(N) + (Gr->EndRatio(N) - Gr->StartRatio(N)) * T + 0.5);
      S.Color = Lerp(Rgba(Gr->GetStartColor(N)), Rgba(Gr->GetEndColor(N)), T);
      D.Stops.push_back(S);
    }
    if (auto* Fo = dynamic_cast<const TSWFMorphFocalGradientFill*>(&F))
      D.Focal = std::clamp(static_cast<float>((Fo->StartFocalPoint + (Fo->EndFocalPoint - Fo->StartFocalPoint) * T) / 255.0), -1.f, 1.f);
  } else if (auto* I = dynamic_cast<const TSWFMorphImageFill*>(&F)) {
    D.Matrix = Lerp(Mat(I->StartMatrix), Mat(I->EndMatrix), T);
    D.BitmapID = I->BitmapID;
  }
  return D;
}

// The records of a morph edge list as absolute edges and style changes, in order.
struct TMorphItem {
  const TSWFStyleChangeRecord* Style = nullptr; // null for an edge
  TAbsEdge Edge{};
};

// Converts relative records to absolute edges. A style change becomes a zero-length edge at the
// pen after its move, and a straight edge gets its midpoint as control, so (0,0) plus (20,0) has
// control (10,0) and can blend with a curve. Other record kinds are skipped by continue.
std::vector<TMorphItem> MorphItems(const TSWFShapeRecordList& L) {
  std::vector<TMorphItem> Out;
  double X = 0, Y = 0;
  for (auto& R : L) {
    TMorphItem I;
    switch (R->RecordKind) {
    case srStyleChange: {
      auto& S = static_cast<const TSWFStyleChangeRecord&>(*R);
      if (S.StateMoveTo) X = S.X, Y = S.Y;
      I.Style = &S;
      I.Edge = {false, X, Y, X, Y, X, Y};
      break;
    }
    case srStraightEdge: {
      auto& E = static_cast<const TSWFStraightEdgeRecord&>(*R);
      I.Edge = {false, X, Y, X + E.X / 2.0, Y + E.Y / 2.0, X + E.X, Y + E.Y};
      X += E.X, Y += E.Y;
      break;
    }
    case srCurvedEdge: {
      auto& E = static_cast<const TSWFCurvedEdgeRecord&>(*R);
      double CX = X + E.ControlX, CY = Y + E.ControlY;
      I.Edge = {true, X, Y, CX, CY, CX + E.AnchorX, CY + E.AnchorY};
      X = I.Edge.X1, Y = I.Edge.Y1;
      break;
    }
    default: continue;
    }
    Out.push_back(I);
  }
  return Out;
}

} // namespace

// Ratio 32768 gives T 0.5 and ratio 0 gives the start shape; 65535 stays just below 1.
std::shared_ptr<TShapeGeometry> BuildMorphGeometry(const TSWFDefineMorphShape& Morph, uint16_t Ratio) {
  double T = Ratio / 65536.0;
  auto G = std::make_shared<TShapeGeometry>();
  for (auto& F : Morph.FillStyles) G->Fills.push_back(MorphFill(*F, T));
  for (auto& L : Morph.LineStyles) {
    TLineDef D;
    D.Width = static_cast<float>(L->StartWidth + (L->EndWidth - L->StartWidth) * T);
    D.Color = Lerp(Rgba(L->StartColor), Rgba(L->EndColor), T);
    if (auto* L2 = dynamic_cast<const TSWFMorphLineStyle2*>(L.get())) {
      D.StartCap = L2->StartCapStyle, D.EndCap = L2->EndCapStyle, D.Join = L2->JoinStyle;
      D.MiterLimit = L2->MiterLimitFactor, D.NoClose = L2->NoClose;
      D.NoHScale = L2->NoHScaleFlag, D.NoVScale = L2->NoVScaleFlag;
      // HasFill stays false for a solid-colour fill, which ends as MakeLineDef's does.
      if (L2->HasFillFlag && L2->Fill) {
        D.Fill = MorphFill(*L2->Fill, T);
        if (D.Fill.Type == 0) D.Color = D.Fill.Color;
        else D.HasFill = true;
      }
    }
    G->Lines.push_back(D);
  }
  // J walks the end list in step with the start list; EX/EY follow the end shape's pen.
  std::vector<TMorphItem> S = MorphItems(Morph.StartEdges), E = MorphItems(Morph.EndEdges);
  TPathBuilder B(*G);
  B.FillCount = static_cast<int>(G->Fills.size()), B.LineCount = static_cast<int>(G->Lines.size());
  size_t J = 0;
  double EX = 0, EY = 0; // the end shape's pen
  auto L = [T](double A, double Bv) { return A + (Bv - A) * T; };
  for (const TMorphItem& I : S) {
    if (I.Style) {
      // The end list repeats the start list's moves (style changes there carry only moves).
      if (J < E.size() && E[J].Style) EX = E[J].Edge.X1, EY = E[J].Edge.Y1, ++J;
      else if (I.Style->StateMoveTo) EX = I.Edge.X1, EY = I.Edge.Y1;
      TSWFStyleChangeRecord M;
      M.Assign(*I.Style);
      // A morph shape has a single style list (Groups is 1), so the copy serves only for its move
      // and style ids.
      M.StateNewStyles = false;
      M.X = static_cast<int32_t>(L(I.Edge.X1, EX)), M.Y = static_cast<int32_t>(L(I.Edge.Y1, EY));
      B.StyleChange(M);
      // Set after StyleChange to the exact interpolated pen; StyleChange would store the truncated
      // integers, or nothing for a record without a move.
      B.X = L(I.Edge.X1, EX), B.Y = L(I.Edge.Y1, EY);
      continue;
    }
    while (J < E.size() && E[J].Style) EX = E[J].Edge.X1, EY = E[J].Edge.Y1, ++J;
    // When the end list runs out, the start edge morphs into a point at the end pen.
    TAbsEdge End = J < E.size() ? E[J++].Edge : TAbsEdge{false, EX, EY, EX, EY, EX, EY};
    EX = End.X1, EY = End.Y1;
    const TAbsEdge& St = I.Edge;
    // If either side is curved the result is a curve; a straight side contributes its midpoint
    // control.
    if (St.Curve || End.Curve) B.CurveTo(L(St.CX, End.CX), L(St.CY, End.CY), L(St.X1, End.X1), L(St.Y1, End.Y1));
    else B.LineTo(L(St.X1, End.X1), L(St.Y1, End.Y1));
  }
  G->Groups = 1;
  DropEmpty(*G);
  return G;
}

// Replays drawing ops, appending a new fill or line definition for each style op. Edges set only
// Fill1, and a group starts at each fill that follows drawn edges.
std::shared_ptr<TShapeGeometry> BuildDrawingGeometry(const TDrawing& Drawing) {
  auto G = std::make_shared<TShapeGeometry>();
  G->Groups = 1;
  int Fill = -1, Line = -1;
  double PenX = 0, PenY = 0, StartX = 0, StartY = 0;
  bool GroupUsed = false;
  bool Continues = false; // the last path ends at the pen and may take the next edge
  // Extends the last path only if it continues at the pen with the same fill, line and group;
  // otherwise a path starts at the pen. An edge with no style is dropped.
  auto AddEdge = [&](int F, int L, const TShapeSegment& S) {
    if (F < 0 && L < 0) return;
    TShapePath* P = G->Paths.empty() ? nullptr : &G->Paths.back();
    if (!Continues || !P || P->Fill1 != F || P->Line != L || P->Group != G->Groups - 1) {
      TShapePath N;
      N.Fill1 = F, N.Line = L, N.Group = G->Groups - 1, N.SX = PenX, N.SY = PenY;
      G->Paths.push_back(N);
      P = &G->Paths.back();
    }
    P->Segments.push_back(S);
    PenX = S.X, PenY = S.Y;
    Continues = true;
    GroupUsed = true;
  };
  // The fill's outline goes back to where it started, with the line style in force.
  auto CloseFill = [&]() {
    if (Fill >= 0 && (PenX != StartX || PenY != StartY)) {
      // The closing edge moves the pen to the fill's start; the pen is restored to the last drawn
      // point, and Continues is cleared so the next edge starts a new path.
      double X = PenX, Y = PenY;
      AddEdge(Fill, Line, {false, 0, 0, StartX, StartY});
      PenX = X, PenY = Y;
      Continues = false;
    }
  };
  for (const TDrawingOp& Op : Drawing.Ops) {
    switch (Op.Kind) {
    case TDrawingOp::dkFill: {
      CloseFill();
      if (Op.Style >= Drawing.Fills.size()) break;
      // A group is added only if the previous one received edges, so repeated fills without
      // drawing add no empty groups.
      if (GroupUsed) ++G->Groups, GroupUsed = false;
      const TDrawingFill& F = Drawing.Fills[Op.Style];
      TFillDef D;
      D.Type = F.Type, D.Color = F.Color, D.Matrix = F.Matrix, D.Spread = F.Spread, D.Interpolation = F.Interpolation,
      D.Focal = F.Focal;
      for (const auto& S : F.Stops) D.Stops.push_back({S.Ratio, S.Color});
      Fill = static_cast<int>(G->Fills.size());
      G->Fills.push_back(D);
      // The fill's outline will close back to where the pen was when it began.
      StartX = PenX, StartY = PenY;
      Continues = false;
      break;
    }
    case TDrawingOp::dkEndFill:
      CloseFill();
      Fill = -1;
      break;
    case TDrawingOp::dkLineStyle: {
      if (Op.Style >= Drawing.Lines.size()) break;
      const TDrawingLine& L = Drawing.Lines[Op.Style];
      TLineDef D;
      // One cap style serves both ends.
      D.Width = L.Width, D.Color = L.Color, D.StartCap = D.EndCap = L.Cap, D.Join = L.Join, D.MiterLimit = L.MiterLimit;
      D.NoHScale = L.NoHScale, D.NoVScale = L.NoVScale;
      Line = static_cast<int>(G->Lines.size());
      G->Lines.push_back(D);
      Continues = false;
      break;
    }
    case TDrawingOp::dkNoLine:
      Line = -1;
      Continues = false;
      break;
    case TDrawingOp::dkMoveTo:
      CloseFill();
      PenX = StartX = Op.X, PenY = StartY = Op.Y;
      Continues = false;
      break;
    case TDrawingOp::dkLineTo:
    case TDrawingOp::dkCurveTo:
      // With neither fill nor line, the op only moves the pen.
      if (Fill < 0 && Line < 0) PenX = Op.X, PenY = Op.Y;
      else AddEdge(Fill, Line, {Op.Kind == TDrawingOp::dkCurveTo, Op.CX, Op.CY, Op.X, Op.Y});
      break;
    }
  }
  // A fill left open at the end is closed like an explicit end fill.
  CloseFill();
  return G;
}

} // namespace quire
