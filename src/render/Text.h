// Text as geometry: fonts' glyph outlines (DefineFont, DefineFont2, DefineFont3), static text
// (DefineText, DefineText2) laid out from its glyph records, and edit fields (DefineEditText) with
// their border, background and text in an embedded font or a device font.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Player.h"
#include "render/ShapeGeometry.h"

namespace quire {

// One piece to draw: Geometry under Matrix (to the object's space, twips), every fill in Color;
// or, with Box set, an edit field's background and border over the rectangle Bounds.
struct TTextRun {
  std::shared_ptr<TShapeGeometry> Geometry;
  TMatrix2D Matrix;
  TSWFRGBARec Color{0, 0, 0, 255};
  bool NonZero = false;
  bool Box = false, Background = false, Border = false;
  TSWFRectRec Bounds;
  TSWFRGBARec BackgroundColor{255, 255, 255, 255}, BorderColor{0, 0, 0, 255};
};

struct TFontDef {
  uint16_t ID = 0;
  double EmSquare = 1024; // 20480 for DefineFont3
  std::vector<std::shared_ptr<TShapeGeometry>> Glyphs;
  std::vector<uint16_t> Codes;
  std::vector<int16_t> Advances; // EM units, when the font has a layout
  bool HasLayout = false;
  int16_t Ascent = 0, Descent = 0, Leading = 0;
  std::string Name;
  bool Bold = false, Italic = false;
  int GlyphIndex(uint16_t Code) const;
};

// What scripts have made of an edit-text field, drawn in place of its definition's values.
struct TTextFieldLook {
  std::string Text;       // plain text
  uint32_t TextColor = 0; // 0xRRGGBB
  bool Border = false;
  std::optional<bool> Background; // unset: as the definition's border flag has it
  uint32_t BorderColor = 0, BackgroundColor = 0xFFFFFF;
};

// Reads a font definition tag (10, 48, 75). Raises EFormatError for damage.
std::unique_ptr<TFontDef> ReadFontTag(uint16_t Code, const uint8_t* Body, size_t Size);

class TTextCache {
public:
  explicit TTextCache(const TMovie& AMovie) : Movie(AMovie) {}
  // The runs of a text or edit-text object; Look, when given, overrides an edit-text field's
  // definition.
  void Layout(const TCharacter& C, const TDisplayObject& O, std::vector<TTextRun>& Runs, const TTextFieldLook* Look = nullptr);
  const TFontDef* Font(uint16_t ID);

private:
  void LayoutStatic(const TCharacter& C, std::vector<TTextRun>& Runs);
  void LayoutEdit(const TCharacter& C, std::vector<TTextRun>& Runs, const TTextFieldLook* Look);
  const TMovie& Movie;
  std::map<uint16_t, std::unique_ptr<TFontDef>> Fonts;
  std::map<uint16_t, std::vector<TTextRun>> Static;
};

} // namespace quire
