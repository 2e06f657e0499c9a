/*
 * Reads an image strictly as PNG, with format detection switched off.
 */
#include "widgets/pngfile.h"

#include <QImageReader>

namespace platform {

QImage ReadPng(const QString& file) {
  QImageReader reader(file, "png");
  reader.setAutoDetectImageFormat(false);
  return reader.read();
}

}  // namespace platform
