/*
 * Builds the QFont for a Font, sized in pixels, hinting sans-serif as fallback.
 */
#include "widgets/fonts.h"

#include "widgets/qtwidgets.h"

namespace platform {

QFont QtFont(const Font& font) {
  QFont face(QStringLiteral("Liberation Sans"));
  face.setStyleHint(QFont::SansSerif);
  face.setPixelSize(font.pixel_height);
  return face;
}

}  // namespace platform
