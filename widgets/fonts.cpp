#include "widgets/fonts.h"

namespace platform {

QFont SansSerif(int pixel_height) {
  QFont font(QStringLiteral("Liberation Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixel_height);
  return font;
}

int PointsToPixels(int points) { return (points * 96 + 36) / 72; }

}  // namespace platform
