// The program's fonts. "MS Sans Serif" does not exist here; Liberation Sans, whose
// widths match the classic desktop's sans-serif faces closely enough for the fixed
// layouts (status lines, dialog headings, help pages), stands in for it everywhere.
#pragma once

namespace platform {

// A font of the program: the stand-in face at a character height in pixels.
struct Font {
  int pixel_height = 11;
  friend bool operator==(const Font&, const Font&) = default;
};

// The stand-in face for "MS Sans Serif" at a character height in pixels.
constexpr Font SansSerif(int pixel_height) { return Font{pixel_height}; }

// Pixel height of a font size in points on a 96-dpi desktop (8 pt -> 11 px).
constexpr int PointsToPixels(int points) { return (points * 96 + 36) / 72; }

}  // namespace platform
