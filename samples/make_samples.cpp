// Writes the bundled sample magazine and splash movie:
//   make_samples OUTDIR  ->  OUTDIR/magazine.swf, OUTDIR/splash.swf
//
// The magazine (973 × 710 pixels, 12 frames per second, version 8): three pages, each a labelled
// frame that stops ("cover", "feature", "numbers"), drawn with shapes (solid and gradient fills,
// strokes) and static text in an embedded font; a button turns to the next page (on the last
// page, back to the cover), and a clock clip asks for full screen after 2 s, for the window again
// after 4 s and quits after 7 s. The splash (400 × 300): a drawn logo and a loading bar that
// fills in 2 s, looping.
//
// The font, "Quire Blocks", is made here: each glyph is drawn on a grid of 5 × 9 squares (7 above
// the baseline, 2 below), and its outline is traced around the squares.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "player/tools/MovieBuilder.h"
#include "swf/actions/Action.h"
#include "swf/tags/Buttons.h"
#include "swf/tags/DisplayList.h"
#include "swf/tags/Fonts.h"
#include "swf/tags/Shapes.h"
#include "swf/tags/TextTags.h"

using namespace quire;

namespace {

// Frame rate of both movies. Timings in frames are multiples of it: 2 s is 24 frames.
constexpr int Fps = 12;

// ---- colours ----

TSWFRGBARec Rgb(uint32_t C, uint8_t A = 255) {
  // Unpacks 0xRRGGBB: bits 16-23 are red, 8-15 green and 0-7 blue. Each cast keeps only the low
  // byte of its shift.
  return TSWFRGBARec{static_cast<uint8_t>(C >> 16), static_cast<uint8_t>(C >> 8), static_cast<uint8_t>(C), A};
}
// Palette in 0xRRGGBB form, turned into records by Rgb.
constexpr uint32_t Navy = 0x14213D, Teal = 0x1F6F8B, Deep = 0x0B132B, Orange = 0xFCA311, Ember = 0xE85D04,
                   Paper = 0xF4EFE6, Ink = 0x1D2433, Grey = 0x5C6B7A, Mist = 0xC9D6DF, White = 0xFFFFFF, Sand = 0xE5DCCB,
                   Sky = 0x8ECAE6, Hill = 0x2A9D8F, Pine = 0x264653;

// Stage pixels to twips, 20 per pixel, rounded to nearest. For example, 12.5 px becomes 250.
int32_t Tw(double Px) { return static_cast<int32_t>(std::lround(Px * 20)); }

// ---- the font ----

struct TGlyphArt {
  // Character in the font's code table.
  char Code;
  std::vector<const char*> Rows; // top row first; row 7 is the baseline
};

// Rows 0-6 stand on the baseline; rows 7 and 8 are the descender.
const std::vector<TGlyphArt>& GlyphArt() {
  // Built once on first call. '#' marks a filled square and anything else is empty. Rows may be of
  // any width up to 5, and a glyph's width is its longest row. The space has no filled square, so
  // it gets no outline, only an advance.
  static const std::vector<TGlyphArt> A = {
      {' ', {"..."}},
      {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
      {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
      {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
      {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
      {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
      {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
      {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
      {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
      {'I', {"###", ".#.", ".#.", ".#.", ".#.", ".#.", "###"}},
      {'J', {"..###", "...#.", "...#.", "...#.", "#..#.", "#..#.", ".##.."}},
      {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
      {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
      {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
      {'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
      {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
      {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
      {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
      {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
      {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
      {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
      {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
      {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
      {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
      {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
      {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
      {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
      {'a', {".....", ".....", ".###.", "....#", ".####", "#...#", ".####"}},
      {'b', {"#....", "#....", "#.##.", "##..#", "#...#", "#...#", "####."}},
      {'c', {".....", ".....", ".###.", "#....", "#....", "#...#", ".###."}},
      {'d', {"....#", "....#", ".##.#", "#..##", "#...#", "#...#", ".####"}},
      {'e', {".....", ".....", ".###.", "#...#", "#####", "#....", ".###."}},
      {'f', {"..##", ".#..", "####", ".#..", ".#..", ".#..", ".#.."}},
      {'g', {".....", ".....", ".####", "#...#", "#...#", "#...#", ".####", "....#", ".###."}},
      {'h', {"#....", "#....", "#.##.", "##..#", "#...#", "#...#", "#...#"}},
      {'i', {".#.", "...", "##.", ".#.", ".#.", ".#.", "###"}},
      {'j', {"...#", "....", "..##", "...#", "...#", "...#", "...#", "#..#", ".##."}},
      {'k', {"#...", "#...", "#..#", "#.#.", "##..", "#.#.", "#..#"}},
      {'l', {"##.", ".#.", ".#.", ".#.", ".#.", ".#.", "###"}},
      {'m', {".....", ".....", "##.#.", "#.#.#", "#.#.#", "#.#.#", "#.#.#"}},
      {'n', {".....", ".....", "#.##.", "##..#", "#...#", "#...#", "#...#"}},
      {'o', {".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."}},
      {'p', {".....", ".....", "####.", "#...#", "#...#", "#...#", "####.", "#....", "#...."}},
      {'q', {".....", ".....", ".####", "#...#", "#...#", "#...#", ".####", "....#", "....#"}},
      {'r', {".....", ".....", "#.##.", "##..#", "#....", "#....", "#...."}},
      {'s', {".....", ".....", ".####", "#....", ".###.", "....#", "####."}},
      {'t', {".#..", ".#..", "####", ".#..", ".#..", ".#..", "..##"}},
      {'u', {".....", ".....", "#...#", "#...#", "#...#", "#..##", ".##.#"}},
      {'v', {".....", ".....", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
      {'w', {".....", ".....", "#...#", "#...#", "#.#.#", "#.#.#", ".#.#."}},
      {'x', {".....", ".....", "#...#", ".#.#.", "..#..", ".#.#.", "#...#"}},
      {'y', {".....", ".....", "#...#", "#...#", "#...#", "#...#", ".####", "....#", ".###."}},
      {'z', {".....", ".....", "#####", "...#.", "..#..", ".#...", "#####"}},
      {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
      {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
      {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
      {'3', {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."}},
      {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
      {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
      {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
      {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
      {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
      {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
      {'.', {".", ".", ".", ".", ".", ".", "#"}},
      {',', {"..", "..", "..", "..", "..", ".#", ".#", "#."}},
      {';', {"..", "..", ".#", "..", "..", ".#", ".#", "#."}},
      {':', {".", ".", "#", ".", ".", ".", "#"}},
      {'!', {"#", "#", "#", "#", "#", ".", "#"}},
      {'?', {".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."}},
      {'-', {"....", "....", "....", "####", "....", "....", "...."}},
      {'\'', {"#", "#", ".", ".", ".", ".", "."}},
      {'"', {"#.#", "#.#", "...", "...", "...", "...", "..."}},
      {'&', {".##..", "#..#.", "#.#..", ".#...", "#.#.#", "#..#.", ".##.#"}},
      {'/', {"....#", "....#", "...#.", "..#..", ".#...", "#....", "#...."}},
      {'(', {"..#", ".#.", "#..", "#..", "#..", ".#.", "..#"}},
      {')', {"#..", ".#.", "..#", "..#", "..#", ".#.", "#.."}},
      {'<', {"...#", "..#.", ".#..", "#...", ".#..", "..#.", "...#"}},
      {'>', {"#...", ".#..", "..#.", "...#", "..#.", ".#..", "#..."}},
      {'+', {".....", ".....", "..#..", "..#..", "#####", "..#..", "..#.."}},
      {'%', {"##..#", "##..#", "...#.", "..#..", ".#...", "#..##", "#..##"}},
  };
  return A;
}

constexpr int EmCell = 2048; // font units per grid square (DefineFont3: 20480 to the em)
constexpr int Baseline = 7;  // grid rows above the baseline

// Grid corner; operator< orders by X, then Y, so points can key the multimap in TraceSquares.
struct TPoint {
  int X, Y;
  bool operator==(const TPoint&) const = default;
  bool operator<(const TPoint& O) const { return X != O.X ? X < O.X : Y < O.Y; }
};

// The outlines around the filled squares of Rows: closed loops of grid points, the filled side on
// the right of the direction of travel (y grows downwards), straight runs merged.
std::vector<std::vector<TPoint>> TraceSquares(const std::vector<const char*>& Rows) {
  // Squares outside the grid, or past the end of a short row, count as empty. A filled square on
  // the border therefore gets an edge on its outer side.
  auto Filled = [&](int C, int R) {
    if (R < 0 || R >= static_cast<int>(Rows.size()) || C < 0) return false;
    const std::string Row = Rows[static_cast<size_t>(R)];
    return C < static_cast<int>(Row.size()) && Row[static_cast<size_t>(C)] == '#';
  };
  // One unit edge of a filled square, from A to B; Used marks it as taken by a loop.
  struct TEdge {
    TPoint A, B;
    bool Used = false;
  };
  std::vector<TEdge> Edges;
  for (int R = 0; R < static_cast<int>(Rows.size()); ++R)
    for (int C = 0; C < static_cast<int>(std::string(Rows[static_cast<size_t>(R)]).size()); ++C) {
      if (!Filled(C, R)) continue;
      // A filled square gives one edge on each side that faces an empty square. The edges run top
      // left to right, right side down, bottom right to left, and left side up. With y downwards
      // that is clockwise on screen, with the square on the right. Edges shared by two filled
      // squares never appear.
      if (!Filled(C, R - 1)) Edges.push_back({{C, R}, {C + 1, R}});
      if (!Filled(C + 1, R)) Edges.push_back({{C + 1, R}, {C + 1, R + 1}});
      if (!Filled(C, R + 1)) Edges.push_back({{C + 1, R + 1}, {C, R + 1}});
      if (!Filled(C - 1, R)) Edges.push_back({{C, R + 1}, {C, R}});
    }
  // Edges keyed by their start point. Where two squares touch only at a corner, that point starts
  // two edges.
  std::multimap<TPoint, size_t> From;
  for (size_t I = 0; I < Edges.size(); ++I) From.emplace(Edges[I].A, I);
  std::vector<std::vector<TPoint>> Loops;
  for (size_t First = 0; First < Edges.size(); ++First) {
    if (Edges[First].Used) continue;
    std::vector<TPoint> Loop;
    size_t E = First;
    // Follows unused edges end to start until it reaches a used one (the loop's first edge),
    // recording each edge's start point.
    while (!Edges[E].Used) {
      Edges[E].Used = true;
      Loop.push_back(Edges[E].A);
      // Where two squares meet at a corner, turn right first: each square keeps its own outline.
      const int DX = Edges[E].B.X - Edges[E].A.X, DY = Edges[E].B.Y - Edges[E].A.Y;
      size_t Next = E;
      int Best = 99;
      auto [Lo, Hi] = From.equal_range(Edges[E].B);
      for (auto It = Lo; It != Hi; ++It) {
        const TEdge& N = Edges[It->second];
        if (N.Used) continue;
        const int NX = N.B.X - N.A.X, NY = N.B.Y - N.A.Y;
        // Example: moving right (1,0), then down (0,1), gives 1*1 - 0*0 = 1, a right turn on
        // screen. A right turn ranks 0, straight on 1 and a left turn 2, and the lowest rank wins.
        const int Cross = DX * NY - DY * NX; // > 0: a right turn on screen
        const int Rank = Cross > 0 ? 0 : Cross == 0 ? 1 : 2;
        if (Rank < Best) Best = Rank, Next = It->second;
      }
      // No unused edge leaves this point, so the loop closes here.
      if (Next == E) break;
      E = Next;
    }
    // Merge straight runs.
    std::vector<TPoint> Corners;
    const size_t N = Loop.size();
    for (size_t I = 0; I < N; ++I) {
      const TPoint& P = Loop[(I + N - 1) % N];
      const TPoint& Q = Loop[I];
      const TPoint& R = Loop[(I + 1) % N];
      // Keeps Q only where the direction changes. For (0,0), (1,0), (2,0) the cross product is 0,
      // so (1,0) is dropped and runs become single sides.
      if ((Q.X - P.X) * (R.Y - Q.Y) - (Q.Y - P.Y) * (R.X - Q.X) != 0) Corners.push_back(Q);
    }
    Loops.push_back(Corners);
  }
  return Loops;
}

// Font ID, a map from character to glyph index, and each glyph's advance in grid squares (its
// width plus one square of spacing).
struct TFont {
  uint16_t ID = 0;
  std::map<char, uint16_t> Index;
  std::vector<int> Advance; // grid squares
};

// DefineFont3 "Quire Blocks" with every glyph of GlyphArt.
TFont MakeFont(TMovieBuilder& M, uint16_t ID) {
  TFont F;
  F.ID = ID;
  TSWFDefineFont3 T;
  T.FontId = ID;
  T.FontName = "Quire Blocks";
  T.SWFVersion = 8;
  T.FontFlagsHasLayout = true;
  // Ascent 8 squares, descent 2 and leading 2, each square being EmCell font units.
  T.FontAscent = 8 * EmCell;
  T.FontDescent = 2 * EmCell;
  T.FontLeading = 2 * EmCell;
  for (const TGlyphArt& G : GlyphArt()) {
    int Width = 0;
    // The glyph's width is its longest row; the advance below adds one square for spacing.
    for (const char* R : G.Rows) Width = std::max(Width, static_cast<int>(std::string(R).size()));
    TSWFGlyphOutline Outline;
    TSWFRectRec Bounds{0, 0, 0, 0};
    bool First = true;
    for (const auto& Loop : TraceSquares(G.Rows)) {
      // Glyphs take the fill on the left of their edges: walk each loop backwards.
      std::vector<TPoint> P(Loop.rbegin(), Loop.rend());
      // Every loop begins with a move to its first point, given in absolute font units.
      auto Move = std::make_unique<TSWFStyleChangeRecord>();
      Move->StateMoveTo = true;
      // Y is measured from the baseline: row 7 maps to 0, and row 0 maps to -7 * 2048 = -14336,
      // above the baseline since y grows downwards.
      Move->X = P[0].X * EmCell, Move->Y = (P[0].Y - Baseline) * EmCell;
      // Only the glyph's first loop selects fill style 1. First is cleared by the bounds loop
      // below, so later loops carry no fill change.
      if (First) Move->SetFill0(1);
      Outline.push_back(std::move(Move));
      for (size_t I = 1; I <= P.size(); ++I) {
        const TPoint& A = P[I - 1];
        const TPoint& B = P[I % P.size()];
        auto L = std::make_unique<TSWFStraightEdgeRecord>();
        L->X = (B.X - A.X) * EmCell, L->Y = (B.Y - A.Y) * EmCell;
        Outline.push_back(std::move(L));
      }
      for (const TPoint& Q : P) {
        const int X = Q.X * EmCell, Y = (Q.Y - Baseline) * EmCell;
        // The first point of the glyph sets the bounds; after that they only widen. A glyph with
        // no loops keeps bounds of all zeros.
        if (First) Bounds = {X, X, Y, Y}, First = false;
        Bounds.Xmin = std::min(Bounds.Xmin, X), Bounds.Xmax = std::max(Bounds.Xmax, X);
        Bounds.Ymin = std::min(Bounds.Ymin, Y), Bounds.Ymax = std::max(Bounds.Ymax, Y);
      }
    }
    // One end record after all loops; the space glyph gets only this.
    Outline.push_back(std::make_unique<TSWFEndShapeRecord>());
    // A glyph's index is its position in the code table, in GlyphArt order. The map and the tables
    // stay parallel.
    F.Index[G.Code] = static_cast<uint16_t>(T.CodeTable.size());
    F.Advance.push_back(Width + 1);
    T.GlyphShapeTable.push_back(std::move(Outline));
    T.CodeTable.push_back(static_cast<uint8_t>(G.Code));
    // The advance is in font units. A 5-wide glyph advances 6 * 2048 = 12288.
    T.FontAdvanceTable.push_back(static_cast<int16_t>((Width + 1) * EmCell));
    T.FontBoundsTable.push_back(Bounds);
  }
  M.Tag(T);
  return F;
}

// ---- text ----

// A static text: lines of glyphs in the block font, in stage pixels (its matrix is the identity).
class TTextMaker {
public:
  // Holds a reference, so the font must outlive the maker.
  explicit TTextMaker(const TFont& AFont) : Font(AFont) {}

  // Squares of Text in the font (the advance of its glyphs).
  int Width(const std::string& Text) const {
    int W = 0;
    // Sums glyph advances in squares; for example "AB" gives 6 + 6 = 12. A character with no glyph
    // throws through Glyph.
    for (char C : Text) W += Font.Advance[Glyph(C)];
    return W;
  }
  // One line with its baseline at Y; Cell is the size of a grid square in pixels.
  void Line(const std::string& Text, double X, double Y, double Cell, uint32_t Color, uint8_t Alpha = 255) {
    TSWFTextRecord& R = T.AddTextRecord();
    R.SetFontId(Font.ID);
    // The height is 10 squares: the em of 20480 units holds 10 squares of 2048. This makes one
    // square Cell pixels; Cell 3 gives a height of 30 px, or 600 twips.
    R.SetTextHeight(static_cast<uint16_t>(Tw(Cell * 10)));
    R.GetTextColor().SetRGBA(Rgb(Color, Alpha));
    R.SetXOffset(Tw(X));
    R.SetYOffset(Tw(Y));
    for (char C : Text) {
      const uint16_t G = Glyph(C);
      // Each entry advances by its glyph's advance in squares times Cell, converted to twips.
      R.GlyphEntries.push_back({Tw(Font.Advance[G] * Cell), G});
    }
    // The bounds run from 7 squares above the baseline to 2 below. In width they include the
    // trailing spacing square.
    Extend(X, Y - Baseline * Cell, X + Width(Text) * Cell, Y + 2 * Cell);
  }
  // A line ending at X.
  void RightLine(const std::string& Text, double X, double Y, double Cell, uint32_t Color, uint8_t Alpha = 255) {
    // Width minus one leaves out the last glyph's spacing square, so the ink ends at X. For
    // example, "1" (5 wide, advance 6) at Cell 2 starts 10 px left of X.
    Line(Text, X - (Width(Text) - 1) * Cell, Y, Cell, Color, Alpha);
  }
  // A line centred on X.
  void CentredLine(const std::string& Text, double X, double Y, double Cell, uint32_t Color, uint8_t Alpha = 255) {
    // Centres the inked width, again without the final spacing square.
    Line(Text, X - (Width(Text) - 1) * Cell / 2, Y, Cell, Color, Alpha);
  }
  // A paragraph broken into lines of at most Wide pixels, Leading pixels apart; returns the
  // baseline after its last line.
  double Paragraph(const std::string& Text, double X, double Y, double Wide, double Cell, double Leading, uint32_t Color) {
    std::vector<std::string> Words;
    // Splits on single spaces. Two spaces in a row give an empty word, which adds one space to the
    // line.
    for (size_t P = 0; P < Text.size();) {
      size_t Q = Text.find(' ', P);
      if (Q == std::string::npos) Q = Text.size();
      Words.push_back(Text.substr(P, Q - P));
      P = Q + 1;
    }
    std::string Cur;
    for (const std::string& W : Words) {
      const std::string Try = Cur.empty() ? W : Cur + " " + W;
      // The width check needs a non-empty line, so a single word wider than Wide still gets a line
      // of its own.
      if (!Cur.empty() && Width(Try) * Cell > Wide) {
        Line(Cur, X, Y, Cell, Color);
        Y += Leading;
        Cur = W;
      } else {
        Cur = Try;
      }
    }
    // Y ends one Leading below the last baseline, ready for the next paragraph.
    if (!Cur.empty()) Line(Cur, X, Y, Cell, Color), Y += Leading;
    return Y;
  }

  void Write(TMovieBuilder& M, uint16_t ID) {
    T.CharacterID = ID;
    // The bounds come from all lines added so far, in Xmin, Xmax, Ymin, Ymax order, converted to
    // twips.
    T.TextBounds.SetRect(TSWFRectRec{Tw(X0), Tw(X1), Tw(Y0), Tw(Y1)});
    M.Tag(T);
  }

private:
  uint16_t Glyph(char C) const {
    auto It = Font.Index.find(C);
    if (It == Font.Index.end()) throw EConvertError(std::string("no glyph for '") + C + "'");
    return It->second;
  }
  void Extend(double A, double B, double C, double D) {
    // The first extent sets all four sides, so the origin is never included by accident.
    if (Empty) X0 = A, Y0 = B, X1 = C, Y1 = D, Empty = false;
    X0 = std::min(X0, A), Y0 = std::min(Y0, B), X1 = std::max(X1, C), Y1 = std::max(Y1, D);
  }
  const TFont& Font;
  TSWFDefineText2 T;
  bool Empty = true;
  double X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
};

// ---- shapes ----

struct TStop {
  // Position along the gradient, 0 at the start and 255 at the end.
  uint8_t Ratio;
  TSWFRGBARec Color;
};

// A DefineShape3 built path by path, in stage pixels. Closed paths filled with fill1 run clockwise
// on screen; holes run the other way.
class TShapeMaker {
public:
  // Returns the 1-based index of the new fill style, the number edge records use. Index 0 means no
  // fill.
  uint16_t Solid(uint32_t Color, uint8_t Alpha = 255) {
    auto F = std::make_unique<TSWFColorFill>();
    F->Color.SetRGBA(Rgb(Color, Alpha));
    S.FillStyles.push_back(std::move(F));
    return static_cast<uint16_t>(S.FillStyles.size());
  }
  // A linear gradient from (X0, Y0) to (X1, Y1).
  uint16_t Linear(double X0, double Y0, double X1, double Y1, const std::vector<TStop>& Stops) {
    // The gradient square spans 32768 twips, centred on the origin. The matrix scales it to the
    // segment length L, turns it along the unit direction (UX, UY) and centres it at the midpoint.
    // For example, 0 to 200 px across gives DX = 4000, a scale of 4000 / 32768 and no skew.
    const double DX = Tw(X1) - Tw(X0), DY = Tw(Y1) - Tw(Y0);
    const double L = std::hypot(DX, DY), Scale = L / 32768.0;
    const double UX = DX / L, UY = DY / L;
    TSWFMatrixRec M;
    // Both scales are UX * Scale: together with the skews below they form a rotation with uniform
    // scale.
    M.HasScale = true, M.ScaleX = Fixed(UX * Scale), M.ScaleY = Fixed(UX * Scale);
    // The skews are set only when the direction has a vertical part. SkewY = sin * scale and SkewX
    // = -sin * scale complete the rotation.
    if (UY != 0) M.HasSkew = true, M.SkewY = Fixed(UY * Scale), M.SkewX = Fixed(-UY * Scale);
    M.TranslateX = Tw((X0 + X1) / 2), M.TranslateY = Tw((Y0 + Y1) / 2);
    return Gradient(fsLinearGradient, M, Stops);
  }
  // A radial gradient of radius R around (X, Y).
  uint16_t Radial(double X, double Y, double R, const std::vector<TStop>& Stops) {
    TSWFMatrixRec M;
    // Maps the gradient radius of 16384 to R. For R = 150 px: 3000 / 16384 * 65536 = 12000 in
    // 16.16.
    M.HasScale = true, M.ScaleX = M.ScaleY = Fixed(Tw(R) / 16384.0);
    M.TranslateX = Tw(X), M.TranslateY = Tw(Y);
    return Gradient(fsRadialGradient, M, Stops);
  }
  uint16_t Stroke(double Width, uint32_t Color, uint8_t Alpha = 255) {
    auto L = std::make_unique<TSWFLineStyle>();
    // The width is stored in twips, while LineWidth keeps the widest stroke in pixels for the
    // bounds padding in Write.
    L->Width = static_cast<uint16_t>(Tw(Width));
    L->Color.SetHasAlpha(true);
    L->Color.SetRGBA(Rgb(Color, Alpha));
    S.LineStyles.push_back(std::move(L));
    LineWidth = std::max(LineWidth, Width);
    return static_cast<uint16_t>(S.LineStyles.size());
  }

  // A path through Points (closed when Close), filled with Fill and stroked with Line (0: none).
  void Polygon(const std::vector<std::pair<double, double>>& Points, uint16_t Fill, uint16_t Line = 0, bool Close = true) {
    // Points must not be empty; the path starts at the first point.
    Begin(Points[0].first, Points[0].second, Fill, Line);
    for (size_t I = 1; I < Points.size(); ++I) To(Points[I].first, Points[I].second);
    // Open paths (Close false) are used for rules, axes and grid lines, which have no fill.
    if (Close) To(Points[0].first, Points[0].second);
  }
  void Rect(double X0, double Y0, double X1, double Y1, uint16_t Fill, uint16_t Line = 0) {
    Polygon({{X0, Y0}, {X1, Y0}, {X1, Y1}, {X0, Y1}}, Fill, Line);
  }
  void RoundRect(double X0, double Y0, double X1, double Y1, double R, uint16_t Fill, uint16_t Line = 0) {
    // Each corner is a quadratic curve whose control point is the rectangle's own corner, and R is
    // the corner radius.
    Begin(X0 + R, Y0, Fill, Line);
    To(X1 - R, Y0), Curve(X1, Y0, X1, Y0 + R);
    To(X1, Y1 - R), Curve(X1, Y1, X1 - R, Y1);
    To(X0 + R, Y1), Curve(X0, Y1, X0, Y1 - R);
    To(X0, Y0 + R), Curve(X0, Y0, X0 + R, Y0);
  }
  // A circle of eight quadratic arcs; Reverse draws it anticlockwise (a hole).
  void Circle(double X, double Y, double R, uint16_t Fill, uint16_t Line = 0, bool Reverse = false) {
    // K = R / cos(pi/8) puts each control point where the tangents at the two ends of a 45-degree
    // arc meet. For R = 150, K is about 162.4. A positive step runs clockwise on screen because y
    // grows downwards.
    const double Pi = std::acos(-1.0), Step = (Reverse ? -1 : 1) * Pi / 4, K = R / std::cos(Pi / 8);
    Begin(X + R, Y, Fill, Line);
    for (int I = 1; I <= 8; ++I) {
      const double A = I * Step, M = A - Step / 2;
      Curve(X + K * std::cos(M), Y + K * std::sin(M), X + R * std::cos(A), Y + R * std::sin(A));
    }
  }
  // A hole in the path just drawn: the same fill, drawn the other way.
  void CircleHole(double X, double Y, double R) {
    // The same eight arcs with a negative step, after a plain move. There is no style change, so
    // the fill of the path before stays in effect.
    const double Pi = std::acos(-1.0), Step = -Pi / 4, K = R / std::cos(Pi / 8);
    Jump(X + R, Y);
    for (int I = 1; I <= 8; ++I) {
      const double A = I * Step, M = A - Step / 2;
      Curve(X + K * std::cos(M), Y + K * std::sin(M), X + R * std::cos(A), Y + R * std::sin(A));
    }
  }

  void Write(TMovieBuilder& M, uint16_t ID) {
    S.ShapeId = ID;
    // The bounds are padded by half the widest stroke: a 2 px stroke adds 1 px on each side.
    const double Pad = LineWidth / 2;
    S.ShapeBounds.SetRect(TSWFRectRec{Tw(X0 - Pad), Tw(X1 + Pad), Tw(Y0 - Pad), Tw(Y1 + Pad)});
    // The end record is appended here, so Write comes once, after the last path.
    S.Edges.push_back(std::make_unique<TSWFEndShapeRecord>());
    M.Tag(S);
  }

private:
  // 16.16 fixed point, for example 0.5 becomes 32768.
  static int32_t Fixed(double V) { return static_cast<int32_t>(std::lround(V * 65536)); }
  uint16_t Gradient(uint8_t Type, const TSWFMatrixRec& M, const std::vector<TStop>& Stops) {
    auto G = std::make_unique<TSWFGradientFill>();
    G->FillStyleType = Type;
    G->Matrix.SetRec(M);
    // The stop count is stored in 8 bits, and stops are numbered from 1 in the gradient accessors.
    G->Count = static_cast<uint8_t>(Stops.size());
    for (size_t I = 0; I < Stops.size(); ++I) {
      G->GetGradientColor(static_cast<int>(I) + 1).SetRGBA(Stops[I].Color);
      G->SetRatio(static_cast<int>(I) + 1, Stops[I].Ratio);
    }
    S.FillStyles.push_back(std::move(G));
    return static_cast<uint16_t>(S.FillStyles.size());
  }
  void Begin(double X, double Y, uint16_t Fill, uint16_t Line) {
    auto R = std::make_unique<TSWFStyleChangeRecord>();
    R->StateMoveTo = true;
    R->X = Tw(X), R->Y = Tw(Y);
    // The path's fill goes in fill1 and fill0 is cleared. With clockwise paths this puts the fill
    // inside, and with reversed paths it leaves a hole.
    R->SetFill0(0), R->SetFill1(Fill), R->SetLine(Line);
    S.Edges.push_back(std::move(R));
    // PX and PY hold the pen in twips; every following edge is a delta from it.
    PX = Tw(X), PY = Tw(Y);
    Extend(X, Y);
  }
  // A move with no style change. Unlike Begin, it does not widen the bounds.
  void Jump(double X, double Y) {
    auto R = std::make_unique<TSWFStyleChangeRecord>();
    R->StateMoveTo = true;
    R->X = Tw(X), R->Y = Tw(Y);
    S.Edges.push_back(std::move(R));
    PX = Tw(X), PY = Tw(Y);
  }
  void To(double X, double Y) {
    auto E = std::make_unique<TSWFStraightEdgeRecord>();
    // Deltas are taken between rounded twip positions, so rounding error does not build up along a
    // path.
    E->X = Tw(X) - PX, E->Y = Tw(Y) - PY;
    S.Edges.push_back(std::move(E));
    PX = Tw(X), PY = Tw(Y);
    Extend(X, Y);
  }
  void Curve(double CX, double CY, double AX, double AY) {
    auto E = std::make_unique<TSWFCurvedEdgeRecord>();
    E->ControlX = Tw(CX) - PX, E->ControlY = Tw(CY) - PY;
    // The anchor delta is measured from the control point, not from the pen.
    E->AnchorX = Tw(AX) - Tw(CX), E->AnchorY = Tw(AY) - Tw(CY);
    S.Edges.push_back(std::move(E));
    PX = Tw(AX), PY = Tw(AY);
    // The bounds include the control point, so they can sit a little outside the curve itself.
    Extend(CX, CY), Extend(AX, AY);
  }
  void Extend(double X, double Y) {
    if (Empty) X0 = X1 = X, Y0 = Y1 = Y, Empty = false;
    X0 = std::min(X0, X), X1 = std::max(X1, X), Y0 = std::min(Y0, Y), Y1 = std::max(Y1, Y);
  }

  TSWFDefineShape3 S;
  int32_t PX = 0, PY = 0;
  bool Empty = true;
  double X0 = 0, Y0 = 0, X1 = 0, Y1 = 0, LineWidth = 0;
};

// ---- placing ----

void Place(TMovieBuilder& M, uint16_t Depth, uint16_t ID, double X = 0, double Y = 0, double ScaleX = 1, bool Move = false) {
  // Places or moves the object at Depth. An ID of 0 leaves out the character, for moves that only
  // change the matrix.
  TSWFPlaceObject2 P;
  P.SetSWFVersion(8);
  P.Depth = Depth;
  P.Move = Move;
  if (ID) P.SetCharacterID(ID);
  TSWFMatrix& Mx = P.Matrix();
  // Scales X only, in 16.16; Y keeps a scale of 1 (65536) whenever the X scale differs from 1.
  if (ScaleX != 1) Mx.HasScale = true, Mx.ScaleX = static_cast<int32_t>(std::lround(ScaleX * 65536)), Mx.ScaleY = 65536;
  Mx.TranslateX = Tw(X), Mx.TranslateY = Tw(Y);
  M.Tag(P);
}

// Removes every depth from From to To, both included.
void Remove(TMovieBuilder& M, uint16_t From, uint16_t To) {
  for (uint16_t D = From; D <= To; ++D) M.Remove(D);
}

// ---- the magazine ----

constexpr int PageW = 973, PageH = 710;
// Above all page content, so removing depths 1 to 10 between pages leaves the button and the clock
// in place.
constexpr uint16_t ButtonDepth = 100, ClockDepth = 200;

// A button: a rounded label that lights up under the pointer and darkens when pressed.
void MakeButton(TMovieBuilder& M, const TFont& F, uint16_t& NextID, uint16_t ButtonID, const std::string& Label, double W,
                const TActionBytes& OnRelease) {
  // Height 44 px. The three faces use Colors in order for up, over and down.
  const double H = 44;
  uint16_t Faces[3];
  const uint32_t Colors[3] = {Orange, 0xFFC247, Ember};
  for (int I = 0; I < 3; ++I) {
    TShapeMaker S;
    // A vertical gradient from the top to H. The down face ends in a darker colour than the other
    // two.
    const uint16_t Fill = S.Linear(0, 0, 0, H, {{0, Rgb(Colors[I])}, {255, Rgb(I == 2 ? 0xC44A00 : Ember)}});
    const uint16_t Line = S.Stroke(2, Deep, 90);
    S.RoundRect(0, 0, W, H, 10, Fill, Line);
    Faces[I] = NextID++;
    S.Write(M, Faces[I]);
  }
  TTextMaker T(F);
  // With 3 px squares, capitals rise 21 px above the baseline at H/2 + 10 = 32, so they fill y 11
  // to 32.
  T.CentredLine(Label, W / 2, H / 2 + 10, 3, Deep);
  const uint16_t Text = NextID++;
  T.Write(M, Text);

  TSWFDefineButton2 B;
  B.ButtonID = ButtonID;
  auto Add = [&](uint8_t States, uint16_t ID, uint16_t Depth, double DY) {
    TSWFButtonRecord& R = B.AddRecord();
    R.ButtonState = States;
    R.CharacterID = ID;
    R.Depth = Depth;
    R.GetMatrix().TranslateY = Tw(DY);
    R.GetColorTransform();
  };
  Add(0x01 | 0x08, Faces[0], 1, 0); // up and hit
  Add(0x02, Faces[1], 1, 0);        // over
  Add(0x04, Faces[2], 1, 2);        // down: pressed in a little
  Add(0x01 | 0x02, Text, 2, 0);
  Add(0x04, Text, 2, 2);
  // Runs the given byte code when the pointer is released over the button.
  TSWFButtonCondAction& C = B.AddCondAction(bcaOverDownToOverUp);
  auto Code = std::make_unique<TSWFActionByteCode>();
  Code->Data = OnRelease.Bytes;
  C.Actions.push_back(std::move(Code));
  M.Tag(B);
}

// The clock: a clip of 7 s whose frames send the movie's commands.
void MakeClock(TMovieBuilder& M, uint16_t ID) {
  // A clip builder with no stage size. Its frames run 0 to 84, so the commands fall on frames 24,
  // 48 and 84.
  TMovieBuilder C(8, 0, 0, Fps);
  for (int F = 0; F <= 7 * Fps; ++F) {
    if (F == 2 * Fps) C.Actions(TActionBytes().FSCommand("fullscreen", "true"));
    if (F == 4 * Fps) C.Actions(TActionBytes().FSCommand("fullscreen", "false"));
    // Stop after the last command keeps the clip from looping and repeating the commands.
    if (F == 7 * Fps) C.Actions(TActionBytes().FSCommand("quit", "").Stop());
    C.ShowFrame();
  }
  M.Sprite(ID, C);
}

// The header bar of the inside pages.
void Masthead(TMovieBuilder& M, const TFont& F, uint16_t& NextID, uint16_t Depth, const std::string& Section) {
  TShapeMaker S;
  // A navy bar 64 px high, with an orange strip from 64 to 70 px.
  S.Rect(0, 0, PageW, 64, S.Solid(Navy));
  S.Rect(0, 64, PageW, 70, S.Solid(Orange));
  const uint16_t Bar = NextID++;
  S.Write(M, Bar);
  // The masthead takes Depth for the bar and Depth + 1 for its text.
  Place(M, Depth, Bar);
  TTextMaker T(F);
  T.Line("QUIRE", 60, 44, 3, White);
  T.RightLine(Section, PageW - 60, 40, 2, Orange);
  const uint16_t Text = NextID++;
  T.Write(M, Text);
  Place(M, Depth + 1, Text);
}

// The footer of the inside pages: a rule, the issue and the page number.
void Footer(TMovieBuilder& M, const TFont& F, uint16_t& NextID, uint16_t Depth, int Page) {
  TShapeMaker S;
  // An open line with stroke only and no fill.
  S.Polygon({{60, 640}, {PageW - 60, 640}}, 0, S.Stroke(1, Grey, 120), false);
  const uint16_t Rule = NextID++;
  S.Write(M, Rule);
  Place(M, Depth, Rule);
  TTextMaker T(F);
  T.Line(std::to_string(Page), 60, 676, 3, Ink);
  T.Line("QUIRE - ISSUE 01 - SPRING", 96, 674, 2, Grey);
  const uint16_t Text = NextID++;
  T.Write(M, Text);
  Place(M, Depth + 1, Text);
}

std::vector<uint8_t> Magazine() {
  // Stage size in twips: 973 * 20 = 19460 by 710 * 20 = 14200.
  TMovieBuilder M(8, PageW * 20, PageH * 20, Fps);
  M.Background(0x14, 0x21, 0x3D);
  uint16_t NextID = 1;
  // The font gets ID 1. The button and clock IDs are reserved before any page character takes one.
  const TFont F = MakeFont(M, NextID++);
  const uint16_t Next = NextID++, Back = NextID++, Clock = NextID++;
  // Each button takes four more IDs from NextID: three faces and a label.
  MakeButton(M, F, NextID, Next, "NEXT >", 140, TActionBytes().NextFrame());
  MakeButton(M, F, NextID, Back, "< COVER", 160, TActionBytes().GoToLabel("cover"));
  MakeClock(M, Clock);

  // ---- page 1: the cover ----
  M.Label("cover");
  {
    TShapeMaker Back;
    // Stops at ratios 0, 150 and 255 of a gradient running from y 0 to 600.
    Back.Rect(0, 0, PageW, PageH, Back.Linear(0, 0, 0, 600, {{0, Rgb(Navy)}, {150, Rgb(Teal)}, {255, Rgb(Sky)}}));
    const uint16_t ID = NextID++;
    Back.Write(M, ID);
    Place(M, 1, ID);
  }
  {
    TShapeMaker Sun;
    Sun.Circle(700, 330, 150,
               Sun.Radial(700, 330, 150, {{0, Rgb(0xFFE8A3)}, {140, Rgb(Orange)}, {230, Rgb(Ember, 200)}, {255, Rgb(Ember, 0)}}));
    const uint16_t ID = NextID++;
    Sun.Write(M, ID);
    Place(M, 2, ID);
  }
  {
    TShapeMaker Hills;
    const uint16_t Far = Hills.Linear(0, 380, 0, 600, {{0, Rgb(Hill)}, {255, Rgb(Pine)}});
    Hills.Polygon({{0, 600}, {0, 470}, {180, 390}, {330, 460}, {520, 370}, {700, 450}, {860, 400}, {PageW, 440}, {PageW, 600}}, Far, 0);
    const uint16_t ID = NextID++;
    Hills.Write(M, ID);
    Place(M, 3, ID);
    TShapeMaker Near;
    const uint16_t Fill = Near.Linear(0, 470, 0, 600, {{0, Rgb(Pine)}, {255, Rgb(Deep)}});
    Near.Polygon({{0, 600}, {0, 520}, {240, 470}, {470, 540}, {690, 480}, {PageW, 545}, {PageW, 600}}, Fill, 0);
    const uint16_t ID2 = NextID++;
    Near.Write(M, ID2);
    Place(M, 4, ID2);
  }
  {
    TShapeMaker Band;
    Band.Rect(0, 600, PageW, PageH, Band.Solid(Deep));
    Band.Rect(0, 600, PageW, 604, Band.Solid(Orange));
    const uint16_t ID = NextID++;
    Band.Write(M, ID);
    Place(M, 5, ID);
    TShapeMaker Frame;
    Frame.Polygon({{20, 20}, {PageW - 20, 20}, {PageW - 20, PageH - 20}, {20, PageH - 20}}, 0, Frame.Stroke(2, White, 110));
    const uint16_t ID2 = NextID++;
    Frame.Write(M, ID2);
    Place(M, 6, ID2);
  }
  {
    TTextMaker T(F);
    T.Line("QUIRE", 60, 160, 14, White);
    T.Line("THE MAGAZINE OF MOVING PAGES", 64, 204, 3, Orange);
    T.RightLine("ISSUE 01 - SPRING", PageW - 60, 66, 2, White, 210);
    T.Line("ALSO INSIDE", 64, 290, 2, Orange);
    T.Line("By the numbers", 64, 326, 4, White);
    T.Line("Three pages, one font", 64, 356, 2, Mist);
    T.Line("and not one bitmap", 64, 380, 2, Mist);
    T.Line("FRAME BY FRAME", 60, 644, 4, White);
    T.Line("How a movie draws itself, one tag at a time", 60, 674, 2, Mist);
    const uint16_t ID = NextID++;
    T.Write(M, ID);
    Place(M, 7, ID);
  }
  // Right-aligned with a 60 px margin: 973 - 60 - 140 = 773.
  Place(M, ButtonDepth, Next, PageW - 60 - 140, 630);
  Place(M, ClockDepth, Clock);
  // Every page's frame stops the timeline, so only the buttons move between pages.
  M.Actions(TActionBytes().Stop());
  M.ShowFrame();

  // ---- page 2: the feature ----
  Remove(M, 1, 7);
  M.Label("feature");
  {
    TShapeMaker P;
    P.Rect(0, 0, PageW, PageH, P.Solid(Paper));
    const uint16_t ID = NextID++;
    P.Write(M, ID);
    Place(M, 1, ID);
  }
  Masthead(M, F, NextID, 2, "FEATURE");
  {
    TTextMaker T(F);
    T.Line("Frame by frame", 60, 150, 6, Navy);
    // Paragraph returns the next baseline, so each paragraph starts below the one before.
    double Y = T.Paragraph("A movie is a list of tags. Shapes, fonts and buttons are defined once; every frame then "
                           "places, moves and removes them.",
                           62, 196, PageW - 124, 2, 24, Grey);
    Y += 18;
    Y = T.Paragraph("Every page of this magazine is one frame of the movie, and every frame carries a label: cover, "
                    "feature, numbers. The button in the corner asks for the next frame; the frame's own actions stop "
                    "the timeline there, so the page stays until you turn it.",
                    62, Y, 400, 2, 24, Ink);
    Y += 12;
    T.Paragraph("Nothing here is a picture. The sky, the sun and the hills are shapes with gradient fills, and these "
                "letters are outlines of a font that lives inside the movie, traced around little squares.",
                62, Y, 400, 2, 24, Ink);
    T.Line("Shapes all the way down: two gradients,", 500, 486, 2, Grey);
    T.Line("three hills and a sun.", 500, 508, 2, Grey);
    T.Line("\"A page is just a frame", 524, 560, 3, Navy);
    T.Line("that waits.\"", 524, 592, 3, Navy);
    const uint16_t ID = NextID++;
    T.Write(M, ID);
    Place(M, 4, ID);
  }
  {
    // The picture: a small landscape in a frame, and the pull quote's bar.
    TShapeMaker P;
    // The landscape panel is framed with a 2 px ink stroke.
    P.Rect(500, 262, PageW - 60, 462, P.Linear(0, 262, 0, 400, {{0, Rgb(Teal)}, {255, Rgb(Sky)}}), P.Stroke(2, Ink));
    const uint16_t ID = NextID++;
    P.Write(M, ID);
    Place(M, 5, ID);
    TShapeMaker S;
    S.Circle(800, 350, 46, S.Radial(800, 350, 46, {{0, Rgb(0xFFE8A3)}, {170, Rgb(Orange)}, {255, Rgb(Ember)}}));
    const uint16_t Sun = NextID++;
    S.Write(M, Sun);
    Place(M, 6, Sun);
    TShapeMaker H;
    const uint16_t G = H.Linear(0, 360, 0, 461, {{0, Rgb(Hill)}, {255, Rgb(Pine)}});
    H.Polygon({{501, 461}, {501, 400}, {600, 360}, {690, 410}, {790, 372}, {PageW - 61, 420}, {PageW - 61, 461}}, G, 0);
    const uint16_t Hills = NextID++;
    H.Write(M, Hills);
    Place(M, 7, Hills);
    TShapeMaker Q;
    Q.Rect(500, 532, 508, 604, Q.Solid(Orange));
    const uint16_t Bar = NextID++;
    Q.Write(M, Bar);
    Place(M, 8, Bar);
  }
  Footer(M, F, NextID, 9, 2);
  M.Actions(TActionBytes().Stop());
  M.ShowFrame();

  // ---- page 3: by the numbers ----
  Remove(M, 1, 10);
  M.Label("numbers");
  {
    TShapeMaker P;
    P.Rect(0, 0, PageW, PageH, P.Solid(Paper));
    const uint16_t ID = NextID++;
    P.Write(M, ID);
    Place(M, 1, ID);
  }
  Masthead(M, F, NextID, 2, "BY THE NUMBERS");
  struct TBar {
    const char* Name;
    int Value;
    uint32_t Top, Bottom;
  };
  const std::vector<TBar> Bars = {{"pages", 3, Orange, Ember},   {"buttons", 2, Sky, Teal}, {"fonts", 1, Hill, Pine},
                                  {"seconds", 7, 0xFFC247, Orange}, {"bitmaps", 0, Mist, Grey}};
  const double Base = 540, Unit = 40, Left = 90, Step = 100, BarW = 60;
  {
    TShapeMaker C;
    const uint16_t Axis = C.Stroke(2, Ink);
    for (size_t I = 0; I < Bars.size(); ++I) {
      // Bars are Value * 40 px tall, but never under 4 px, so the zero bar still shows. For
      // example, 3 pages gives 120 px.
      const double X = Left + I * Step, H = std::max(Bars[I].Value * Unit, 4.0);
      C.Rect(X, Base - H, X + BarW, Base, C.Linear(0, Base - H, 0, Base, {{0, Rgb(Bars[I].Top)}, {255, Rgb(Bars[I].Bottom)}}));
    }
    // The axis is an open L: up to 8 units, down to the base, then along it.
    C.Polygon({{Left - 20, Base - 8 * Unit}, {Left - 20, Base}, {Left + Bars.size() * Step, Base}}, 0, Axis, false);
    const uint16_t Grid = C.Stroke(1, Grey, 70);
    for (int V = 2; V <= 8; V += 2) C.Polygon({{Left - 20, Base - V * Unit}, {Left + Bars.size() * Step, Base - V * Unit}}, 0, Grid, false);
    const uint16_t ID = NextID++;
    C.Write(M, ID);
    Place(M, 5, ID);
  }
  {
    TTextMaker T(F);
    T.Line("By the numbers", 60, 150, 6, Navy);
    T.Line("What it takes to make this issue", 62, 190, 2, Grey);
    for (size_t I = 0; I < Bars.size(); ++I) {
      const double X = Left + I * Step + BarW / 2;
      // Each value label sits 10 px above its bar's top, using the same minimum height as the bar.
      T.CentredLine(std::to_string(Bars[I].Value), X, Base - std::max(Bars[I].Value * Unit, 4.0) - 10, 3, Ink);
      T.CentredLine(Bars[I].Name, X, Base + 28, 2, Ink);
    }
    T.Line("HOW IT PLAYS", 640, 270, 3, Navy);
    double Y = T.Paragraph("Two seconds after the magazine opens, it asks for the whole screen; at four it goes back "
                           "to its window, and at seven it says goodbye with quit.",
                           640, 306, 250, 2, 24, Ink);
    T.Paragraph("Press the button to go back to the cover.", 640, Y + 10, 250, 2, 24, Grey);
    const uint16_t ID = NextID++;
    T.Write(M, ID);
    Place(M, 6, ID);
  }
  {
    TShapeMaker Box;
    Box.RoundRect(620, 232, PageW - 60, 520, 14, Box.Solid(White), Box.Stroke(2, Orange));
    const uint16_t ID = NextID++;
    Box.Write(M, ID);
    Place(M, 4, ID);
  }
  Footer(M, F, NextID, 9, 3);
  // The COVER button replaces the NEXT button at the same depth, with the move flag set and a new
  // character ID.
  Place(M, ButtonDepth, Back, PageW - 60 - 160, 630, 1, true);
  M.Actions(TActionBytes().Stop());
  M.ShowFrame();
  return M.Bytes(true);
}

// ---- the splash ----

std::vector<uint8_t> Splash() {
  constexpr int W = 400, H = 300;
  TMovieBuilder M(8, W * 20, H * 20, Fps);
  M.Background(0x14, 0x21, 0x3D);
  uint16_t NextID = 1;
  const TFont F = MakeFont(M, NextID++);
  {
    TShapeMaker B;
    B.Rect(0, 0, W, H, B.Radial(200, 110, 260, {{0, Rgb(Teal)}, {255, Rgb(Navy)}}));
    const uint16_t ID = NextID++;
    B.Write(M, ID);
    Place(M, 1, ID);
  }
  {
    // The logo: a ring with a tail, a Q that is also a page with three lines of text.
    TShapeMaker Ring;
    // The gradient runs corner to corner across the ring's box.
    Ring.Circle(200, 110, 62, Ring.Linear(140, 50, 260, 170, {{0, Rgb(0xFFC247)}, {255, Rgb(Ember)}}));
    // Cuts the inner circle out of the ring with the same fill drawn the other way.
    Ring.CircleHole(200, 110, 42);
    const uint16_t ID = NextID++;
    Ring.Write(M, ID);
    Place(M, 2, ID);
    TShapeMaker Tail;
    Tail.Polygon({{226, 150}, {240, 136}, {276, 172}, {262, 186}}, Tail.Solid(Ember));
    const uint16_t ID2 = NextID++;
    Tail.Write(M, ID2);
    Place(M, 3, ID2);
    TShapeMaker Page;
    Page.RoundRect(174, 86, 226, 134, 4, Page.Solid(Paper));
    const uint16_t Ink2 = Page.Stroke(3, Grey);
    // Three lines, 12 px apart; the last ends at x 206, shorter than the others.
    for (int L = 0; L < 3; ++L) Page.Polygon({{182, 98.0 + L * 12}, {L == 2 ? 206.0 : 218.0, 98.0 + L * 12}}, 0, Ink2, false);
    const uint16_t ID3 = NextID++;
    Page.Write(M, ID3);
    Place(M, 4, ID3);
  }
  {
    TTextMaker T(F);
    T.CentredLine("QUIRE", W / 2.0, 236, 6, White);
    T.CentredLine("LOADING THE NEW ISSUE", W / 2.0, 262, 1, Mist);
    const uint16_t ID = NextID++;
    T.Write(M, ID);
    Place(M, 5, ID);
  }
  {
    TShapeMaker Track;
    Track.RoundRect(100, 274, 300, 282, 4, Track.Solid(White, 40), Track.Stroke(1, White, 120));
    const uint16_t ID = NextID++;
    Track.Write(M, ID);
    Place(M, 6, ID);
  }
  // The loading bar, 200 pixels long at full scale, grows over 2 s.
  TShapeMaker Bar;
  // Drawn from x 0 so the X scale stretches it from its left edge. It is placed at x 100 to sit on
  // the track.
  Bar.RoundRect(0, 274, 200, 282, 4, Bar.Linear(0, 0, 200, 0, {{0, Rgb(Orange)}, {255, Rgb(0xFFC247)}}));
  const uint16_t BarID = NextID++;
  Bar.Write(M, BarID);
  for (int Fr = 0; Fr < 2 * Fps; ++Fr) {
    // Frame 0 places the bar at a scale of 1/24. Later frames only move it, and the scale grows to
    // 24/24 = 1 on frame 23.
    Place(M, 7, Fr == 0 ? BarID : 0, 100, 0, (Fr + 1) / double(2 * Fps), Fr > 0);
    M.ShowFrame();
  }
  return M.Bytes(true);
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_samples OUTDIR\n");
    return 2;
  }
  try {
    // Ends in a delimiter, so file names can be appended directly.
    std::string Dir = IncludeTrailingPathDelimiter(argv[1]);
    ForceDirectories(Dir);
    // Both movies are built before either file is written.
    auto Mag = Magazine();
    auto Spl = Splash();
    WriteFileBytes(Dir + "magazine.swf", Mag.data(), Mag.size());
    WriteFileBytes(Dir + "splash.swf", Spl.data(), Spl.size());
  } catch (const std::exception& E) {
    std::fprintf(stderr, "make_samples: %s\n", E.what());
    return 1;
  }
  return 0;
}
