// The fallback for device fonts (text that names a font the movie does not embed): Noto Sans from
// the system's fonts (Debian fonts-noto-core; DejaVu Sans from fonts-dejavu-core where it is
// missing), read with FreeType, as glyph geometry.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "render/ShapeGeometry.h"

namespace quire {

class TDeviceFont {
public:
  ~TDeviceFont();
  double EmSquare = 2048;
  double Ascent = 0, Descent = 0; // EM units, both positive
  // The outline of code point Ch (y down, EM units) and its advance; null for a blank glyph.
  std::shared_ptr<TShapeGeometry> Glyph(uint32_t Ch, double& Advance) const;
  // Opens a font file; null when FreeType cannot read it.
  static std::unique_ptr<TDeviceFont> Open(const std::string& FileName);

private:
  TDeviceFont() = default;
  void* FLibrary = nullptr;
  void* FFace = nullptr;
  struct TEntry {
    std::shared_ptr<TShapeGeometry> G;
    double Advance;
  };
  mutable std::map<uint32_t, TEntry> FCache;
  mutable std::mutex FLock;
};

// The device font for a style, opened once; null when no fallback font is installed.
const TDeviceFont* DefaultDeviceFont(bool Bold, bool Italic);

} // namespace quire
