// The widget layer's values as Qt takes them: colours and fonts.
#pragma once

#include <QColor>
#include <QFont>

#include "widgets/color.h"
#include "widgets/fonts.h"

namespace platform {

QColor QtColor(Color colour);
QFont QtFont(const Font& font);

}  // namespace platform
