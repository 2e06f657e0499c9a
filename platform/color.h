// Colours as the desktop layer passes them: 0xFFRRGGBB, the same bits as a pixel of the
// drawing surface. Needs nothing but the standard library, so the board rules use it too.
#pragma once

#include <cstdint>

namespace platform {

using Color = std::uint32_t;

constexpr Color RGB(int red, int green, int blue) {
  return 0xFF000000u | (static_cast<Color>(red & 0xFF) << 16) |
         (static_cast<Color>(green & 0xFF) << 8) | static_cast<Color>(blue & 0xFF);
}

// The face colour of buttons and dialogs in the current desktop style.
Color ButtonFace();

}  // namespace platform
