/*
 * Asks the application's palette at each call, so theme changes show.
 */
#include "widgets/color.h"

#include <QApplication>
#include <QPalette>

namespace platform {

Color ButtonFace() { return QApplication::palette().color(QPalette::Button).rgb(); }

}  // namespace platform
