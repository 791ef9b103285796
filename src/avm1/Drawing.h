// The drawing API of movie clips (lineStyle, beginFill, beginGradientFill, moveTo, lineTo,
// curveTo, endFill, clear) and the flash.geom.Matrix that gradient fills take.
#pragma once

namespace quire::avm1 {

class TAVM1;

// Installs the methods on MovieClip.prototype (over any defined before) and flash.geom.Matrix when
// nothing defined it.
void InstallDrawing(TAVM1& VM);

} // namespace quire::avm1
