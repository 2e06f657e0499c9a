// The widget layer's one colour: 0xFFRRGGBB, the same bits as a pixel of the drawing
// surface and of a picture; and the board rules' colour turned into one.
#pragma once

#include <cstdint>

#include "core/color.h"

namespace platform {

using Color = std::uint32_t;

constexpr Color RGB(int red, int green, int blue) {
  return 0xFF000000u | (static_cast<Color>(red & 0xFF) << 16) |
         (static_cast<Color>(green & 0xFF) << 8) | static_cast<Color>(blue & 0xFF);
}

// The board rules' colour as the desktop draws it.
constexpr Color ColorOf(Unit1::Color colour) { return RGB(colour.red, colour.green, colour.blue); }

// The face colour of buttons and dialogs in the current desktop style.
Color ButtonFace();

// The face colour that the program's fixed-colour texts (red, blue and green) were chosen
// to stand on: the light grey of the desktop's buttons and dialogs without a theme of its
// own. Surfaces under such texts keep it whatever the desktop's theme, which may be dark.
constexpr Color ClassicButtonFace() { return RGB(0xEF, 0xEF, 0xEF); }

}  // namespace platform
