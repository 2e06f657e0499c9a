// Program texts: single-byte Windows-1251 strings, converted only at the edges.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class QString;
class QChar;

namespace platform {

// A program text: Windows-1251 bytes, one byte per character.
using Text = std::string;

// Converts UTF-8 (source literals, host file names) to a program text.
// Throws std::invalid_argument when a character has no Windows-1251 byte.
Text Ansi(std::string_view utf8);

// Like Ansi, but reports failure through ok instead of throwing.
Text AnsiFromUtf8(std::string_view utf8, bool* ok);

// Converts a program text to UTF-8 (for host file names and diagnostics).
std::string ToUtf8(std::string_view text);

// Conversions to and from Qt's strings for display and input.
QString ToQString(std::string_view text);
// Characters that Windows-1251 cannot hold are left out; ok (when given) tells whether any was.
Text FromQString(const QString& s, bool* ok = nullptr);
bool IsAnsiChar(QChar c);
// A character that a one-line edit takes: one the code page holds that is not a control
// character (0x00 to 0x1F, 0x7F), so no entry can carry one into a log line.
bool IsEntryChar(QChar c);

// Unicode code point of one Windows-1251 byte (U+FFFD for the one unassigned byte).
char32_t AnsiToUnicode(unsigned char byte);

// Decimal text of a 32-bit signed integer, as the platform's IntToStr.
Text IntToStr(std::int32_t value);
// The value of a decimal text as a 32-bit signed integer (an optional sign, then
// digits); raises EConvertError "'%s' is not a valid integer value" otherwise.
std::int32_t StrToInt(const Text& text);

// Locale-aware case mapping of single Windows-1251 characters (Cyrillic included).
char AnsiUpper(char c);
char AnsiLower(char c);

// Turns the "\n\r", "\r\n", lone "\r" and lone "\n" breaks of a text into "\n" for display.
QString DisplayLines(std::string_view text);

}  // namespace platform
