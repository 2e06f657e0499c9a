#include "widgets/color.h"

#include <QApplication>
#include <QPalette>

#include "widgets/qtwidgets.h"

namespace platform {

Color ButtonFace() { return QApplication::palette().color(QPalette::Button).rgb(); }

QColor QtColor(Color colour) { return QColor::fromRgb(colour); }

}  // namespace platform
