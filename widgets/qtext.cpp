#include "widgets/qtext.h"

namespace platform {

QString ToQString(const Text& text) {
  QString out;
  out.reserve(static_cast<qsizetype>(text.size()));
  for (char c : text)
    out += QChar(static_cast<char16_t>(AnsiToUnicode(static_cast<unsigned char>(c))));
  return out;
}

// UTF-16 unit by unit: a character outside the Basic Multilingual Plane is a surrogate
// pair, neither half of which the code page holds.
Text FromQString(const QString& s, bool* ok) {
  Text out;
  out.reserve(static_cast<size_t>(s.size()));
  bool all = true;
  for (QChar c : s) {
    char byte = 0;
    if (UnicodeToAnsi(c.unicode(), &byte)) {
      out += byte;
    } else {
      all = false;
    }
  }
  if (ok) *ok = all;
  return out;
}

bool IsAnsiChar(QChar c) {
  char byte = 0;
  return UnicodeToAnsi(c.unicode(), &byte);
}

bool IsEntryChar(QChar c) { return c.unicode() >= 0x20 && c.unicode() != 0x7F && IsAnsiChar(c); }

QString DisplayLines(const Text& text) {
  QString s = ToQString(text);
  s.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(QChar(u'\r'), QChar(u'\n'));
  return s;
}

}  // namespace platform
