// Program texts at the widget layer's edge: conversions to and from Qt's strings for
// display and input. Only the widget layer (and its tests) sees them.
#pragma once

#include <QChar>
#include <QString>

#include "text/text.h"

namespace platform {

QString ToQString(const Text& text);
// Characters that Windows-1251 cannot hold are left out; ok (when given) tells whether any was.
Text FromQString(const QString& s, bool* ok = nullptr);
bool IsAnsiChar(QChar c);
// A character that a one-line edit takes: one the code page holds that is not a control
// character (0x00 to 0x1F, 0x7F), so no entry can carry one into a log line.
bool IsEntryChar(QChar c);
// Turns the "\n\r", "\r\n", lone "\r" and lone "\n" breaks of a text into "\n" for display.
QString DisplayLines(const Text& text);

}  // namespace platform
