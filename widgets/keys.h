// The input's vocabulary. Virtual-key codes: the numbers by which the classic desktop names
// the keys, as the forms' key handlers receive them and as menu shortcuts store them.
// Letters and digits are their own upper-case characters. Then the modifiers held with a
// key or a press, the modifiers of a stored shortcut and the mouse buttons.
#pragma once

namespace platform {

inline constexpr int VK_BACK = 8;
inline constexpr int VK_TAB = 9;
inline constexpr int VK_RETURN = 13;
inline constexpr int VK_SHIFT = 16;
inline constexpr int VK_CONTROL = 17;
inline constexpr int VK_MENU = 18;  // Alt
inline constexpr int VK_PAUSE = 19;
inline constexpr int VK_CAPITAL = 20;
inline constexpr int VK_ESCAPE = 27;
inline constexpr int VK_SPACE = 32;
inline constexpr int VK_PRIOR = 33;  // Page Up
inline constexpr int VK_NEXT = 34;   // Page Down
inline constexpr int VK_END = 35;
inline constexpr int VK_HOME = 36;
inline constexpr int VK_LEFT = 37;
inline constexpr int VK_UP = 38;
inline constexpr int VK_RIGHT = 39;
inline constexpr int VK_DOWN = 40;
inline constexpr int VK_INSERT = 45;
inline constexpr int VK_DELETE = 46;
inline constexpr int VK_LWIN = 91;
inline constexpr int VK_APPS = 93;
inline constexpr int VK_F1 = 112;
inline constexpr int VK_F2 = 113;
inline constexpr int VK_F4 = 115;
inline constexpr int VK_F5 = 116;
inline constexpr int VK_F24 = 135;  // the function keys run from VK_F1 to VK_F24 without a gap
// A key without a code of its own (a national letter, a media key).
inline constexpr int VK_OTHER = 255;

// Modifier keys held with a key or mouse press.
enum ShiftState : unsigned { ssNone = 0, ssShift = 1, ssAlt = 2, ssCtrl = 4 };

// Shortcut values as the classic desktop stores them: the virtual-key code plus 8192
// for Shift, 16384 for Ctrl and 32768 for Alt (Alt+F4 is 32883).
enum : int { scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000 };

// The mouse button of a press.
enum class MouseButton { Left, Right, Middle, Other };

}  // namespace platform
