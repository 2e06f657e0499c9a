// Types text into a widget one character at a time as real key presses. QTest::keyClicks
// handles only ASCII; this sends any character (Cyrillic included) with its text, the
// key code being the character's upper-case code point as the keyboard reports letters.
#pragma once

#include <QString>
#include <QTest>
#include <QWidget>

namespace testsupport {

inline void TypeText(QWidget* widget, const QString& text) {
  for (char32_t code : text.toUcs4()) {
    QString one = QString::fromUcs4(&code, 1);
    int key = one.size() == 1 ? one.toUpper()[0].unicode() : int{Qt::Key_unknown};
    if (code == U' ') key = Qt::Key_Space;
    QTest::sendKeyEvent(QTest::Click, widget, static_cast<Qt::Key>(key), one, Qt::NoModifier);
  }
}

inline void TypeText(QWidget* widget, const char* utf8) {
  TypeText(widget, QString::fromUtf8(utf8));
}

}  // namespace testsupport
