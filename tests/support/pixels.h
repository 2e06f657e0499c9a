// Counting the pixels of one colour on a drawing surface, and how well one colour reads on
// another.
#pragma once

#include <QRect>
#include <QRgb>
#include <algorithm>
#include <cmath>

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

// The WCAG contrast ratio of two colours: (L1 + 0.05) / (L2 + 0.05) of their relative
// luminances, the lighter over the darker.
inline double Contrast(QRgb a, QRgb b) {
  const auto luminance = [](QRgb c) {
    const auto linear = [](int v) {
      const double s = v / 255.0;
      return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(c)) + 0.7152 * linear(qGreen(c)) + 0.0722 * linear(qBlue(c));
  };
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace testsupport
