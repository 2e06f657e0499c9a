// The program's fonts. "MS Sans Serif" does not exist here; Liberation Sans, whose
// widths match the classic desktop's sans-serif faces closely enough for the fixed
// layouts (status lines, dialog headings, help pages), stands in for it everywhere.
#pragma once

#include <QFont>

namespace platform {

// The stand-in face for "MS Sans Serif" at a character height in pixels.
QFont SansSerif(int pixel_height);

// Pixel height of a font size in points on a 96-dpi desktop (8 pt -> 11 px).
int PointsToPixels(int points);

}  // namespace platform
