// Window placement arithmetic shared by the splash and player windows.
#pragma once

namespace quire {

// (ScreenSize − WindowSize) div 2 with integer division truncating toward zero: a window
// larger than the screen gets a negative position, rounded toward zero.
inline int CentredPosition(int ScreenSize, int WindowSize) { return (ScreenSize - WindowSize) / 2; }

} // namespace quire
