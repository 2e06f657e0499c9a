// Counting the pixels of one colour on a drawing surface.
#pragma once

#include <QRect>
#include <QRgb>

#include "widgets/canvas.h"

namespace testsupport {

// Pixels of the colour inside the area (both edges included).
inline int CountPixels(const platform::Canvas& canvas, QRgb colour, const QRect& area) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) n += canvas.Pixel(x, y) == colour ? 1 : 0;
  }
  return n;
}

// Pixels of the colour on the whole surface.
inline int CountPixels(const platform::Canvas& canvas, QRgb colour) {
  return CountPixels(canvas, colour, QRect(0, 0, canvas.Width(), canvas.Height()));
}

}  // namespace testsupport
