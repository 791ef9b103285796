// Window messages as controls receive them: the mouse range with its key flags and packed
// coordinates, and the shift state the mouse events carry.
#pragma once
#include <cstdint>
#include <set>

namespace quire {

// A message sent to a control. Result is what the handler answers (0 when swallowed).
struct TMessage {
  uint32_t Msg = 0;
  uint64_t WParam = 0;
  int64_t LParam = 0;
  int64_t Result = 0;
};

constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_KEYUP = 0x0101;
constexpr uint32_t WM_CHAR = 0x0102;
constexpr uint32_t WM_MOUSEFIRST = 0x0200;
constexpr uint32_t WM_MOUSEMOVE = 0x0200;
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WM_LBUTTONUP = 0x0202;
constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr uint32_t WM_RBUTTONUP = 0x0205;
constexpr uint32_t WM_RBUTTONDBLCLK = 0x0206;
constexpr uint32_t WM_MBUTTONDOWN = 0x0207;
constexpr uint32_t WM_MBUTTONUP = 0x0208;
constexpr uint32_t WM_MBUTTONDBLCLK = 0x0209;
constexpr uint32_t WM_MOUSEWHEEL = 0x020A;
constexpr uint32_t WM_MOUSELAST = 0x020A;

// Key flags in a mouse message's WParam.
constexpr uint64_t MK_LBUTTON = 0x0001;
constexpr uint64_t MK_RBUTTON = 0x0002;
constexpr uint64_t MK_SHIFT = 0x0004;
constexpr uint64_t MK_CONTROL = 0x0008;
constexpr uint64_t MK_MBUTTON = 0x0010;

enum class TShiftStateItem { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = std::set<TShiftStateItem>;
enum class TMouseButton { mbLeft, mbRight, mbMiddle };

// The shift state of a mouse message's key flags.
inline TShiftState KeysToShiftState(uint64_t Keys) {
  TShiftState S;
  if (Keys & MK_SHIFT) S.insert(TShiftStateItem::ssShift);
  if (Keys & MK_CONTROL) S.insert(TShiftStateItem::ssCtrl);
  if (Keys & MK_LBUTTON) S.insert(TShiftStateItem::ssLeft);
  if (Keys & MK_RBUTTON) S.insert(TShiftStateItem::ssRight);
  if (Keys & MK_MBUTTON) S.insert(TShiftStateItem::ssMiddle);
  return S;
}

// The packed coordinates of a mouse message: x in the low 16 bits, y in the next 16, each signed.
inline int64_t MakeMouseLParam(int X, int Y) {
  return static_cast<int64_t>((static_cast<uint32_t>(static_cast<uint16_t>(Y)) << 16) | static_cast<uint16_t>(X));
}
inline int MouseX(int64_t LParam) { return static_cast<int16_t>(static_cast<uint16_t>(LParam & 0xFFFF)); }
inline int MouseY(int64_t LParam) { return static_cast<int16_t>(static_cast<uint16_t>((LParam >> 16) & 0xFFFF)); }

} // namespace quire
