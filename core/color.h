// The board rules' own colour: red, green and blue, 0 to 255 each. It leaves the board
// only through its painter port (BoardPainter in core/board.h), whose window turns it into
// the colour it draws with (widgets/color.h).
#pragma once

#include <cstdint>

namespace Unit1 {

struct Color {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const Color&, const Color&) = default;
};

}  // namespace Unit1
