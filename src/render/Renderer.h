// Draws the display lists of a running movie into an RGBA image with AGG: shapes through the
// compound rasteriser (every edge with its left and right fill, as the file has them), strokes,
// gradients, bitmap fills, morph shapes, masks, colour transforms, blend modes and text.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "engine/Player.h"
#include "render/Image.h"
#include "render/ShapeGeometry.h"
#include "render/Text.h"

namespace quire {

// ScaleMode values of the Flash control.
enum : int { smShowAll = 0, smNoBorder = 1, smExactFit = 2, smNoScale = 3 };

struct TRenderOptions {
  int Width = 0, Height = 0; // the output size; 0 takes the stage size
  int ScaleMode = smNoScale;
  // WMode "Transparent": the movie's background colour is not painted, so what is not covered by
  // the movie stays transparent (alpha 0) for the host to compose over its own window.
  bool Transparent = false;
  // The control's Quality: false draws without anti-aliasing (a pixel is covered or not, as the
  // "low" quality of the Flash control), true anti-aliases ("medium" and "high", the default).
  bool AntiAlias = true;
  // The script host's view of edit-text fields: fills Look and returns true for a field whose
  // text or looks scripts may have changed; false draws the field as defined.
  std::function<bool(const TDisplayObject& Field, TTextFieldLook& Look)> TextFields;
};

class TRenderer {
public:
  // Movie must outlive the renderer; decoded bitmaps and shape geometry are cached per character.
  explicit TRenderer(const TMovie& AMovie);
  ~TRenderer();
  TRenderer(const TRenderer&) = delete;
  TRenderer& operator=(const TRenderer&) = delete;

  // Draws the player's current frame into Target (premultiplied RGBA, resized to the output size).
  void Render(const TPlayer& Player, TImage& Target, const TRenderOptions& Options = {});

  // The stage-to-output matrix (twips to pixels) that Render uses for these options.
  TMatrix2D ViewMatrix(int Width, int Height, int ScaleMode) const;

  // Cached decoders (exposed for tests); null for a character that is not a decodable bitmap.
  const TImage* Bitmap(uint16_t ID);
  std::shared_ptr<TShapeGeometry> Shape(const TCharacter& C, uint16_t Ratio);

  // Bitmaps that failed to decode: id and message.
  std::map<uint16_t, std::string> BitmapErrors;

  struct TImpl;

private:
  const TMovie& FMovie;
  std::unique_ptr<TImpl> FImpl;
};

} // namespace quire
