// Reading the program's PNG pictures.
#pragma once

#include <QImage>
#include <QString>

namespace platform {

// A PNG file (a resource, ":/..."), read by Qt's own PNG reader only; null if it is missing
// or not a PNG. Left to find the format itself, Qt would load every image-format plugin
// installed (and the libraries they use) to ask each whether it reads PNG.
QImage ReadPng(const QString& file);

}  // namespace platform
