/*
 * Builds Qt colours and fonts from the widget layer's own values.
 */
#include "widgets/qtvalues.h"

namespace platform {

QColor QtColor(Color colour) { return QColor::fromRgb(colour); }

QFont QtFont(const Font& font) {
  QFont face(QStringLiteral("Liberation Sans"));
  face.setStyleHint(QFont::SansSerif);
  // In pixels, not points, so the screen's dots per inch don't change it.
  face.setPixelSize(font.pixel_height);
  return face;
}

}  // namespace platform
