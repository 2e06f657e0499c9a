// The board rules' own colour: red, green and blue, 0 to 255 each. The platform turns it
// into the colour it draws with (platform/color.h).
#pragma once

#include <cstdint>

namespace Unit1 {

struct Color {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const Color&, const Color&) = default;
};

constexpr Color RGB(int red, int green, int blue) {
  return Color{static_cast<std::uint8_t>(red & 0xFF), static_cast<std::uint8_t>(green & 0xFF),
               static_cast<std::uint8_t>(blue & 0xFF)};
}

}  // namespace Unit1
