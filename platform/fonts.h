// The program's fonts. "MS Sans Serif" does not exist here; one sans-serif face stands in
// for it everywhere, at the pixel heights the windows ask for.
#pragma once

#include <QFont>

namespace platform {

// The stand-in face for "MS Sans Serif" at a character height in pixels.
QFont SansSerif(int pixel_height);

// Pixel height of a font size in points on a 96-dpi desktop (8 pt -> 11 px).
int PointsToPixels(int points);

}  // namespace platform
