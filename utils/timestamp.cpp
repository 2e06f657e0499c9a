/*
 * Formats a date and time by appending zero-padded decimal fields to the caller's string; the
 * functions that return text wrap this around a new string.
 */
#include "utils/timestamp.h"

namespace Utils {

using platform::Text;

namespace {

void AppendDigits(Text& out, int value, int width) {
  char buffer[16];
  int n = 0;
  // Negating as unsigned keeps the lowest int well defined, where -value would overflow.
  unsigned v = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  do {
    buffer[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0 && n < 16);
  if (value < 0) out += '-';
  // The width is a minimum that excludes the sign: at width 2, 7 gives 07 and -5 gives -05.
  for (int i = n; i < width; ++i) out += '0';
  while (n > 0) out += buffer[--n];
}

}  // namespace

Text TimeStampText(const platform::DateTime& time) {
  Text out;
  // Ten characters of date, a space and eight of time.
  out.reserve(19);
  AppendTimeStamp(out, time);
  return out;
}

void AppendTimeStamp(Text& out, const platform::DateTime& time) {
  const char separator = platform::TimeSeparator();
  AppendDigits(out, time.day, 2);
  out += '.';
  AppendDigits(out, time.month, 2);
  out += '.';
  AppendDigits(out, time.year, 4);
  out += ' ';
  AppendDigits(out, time.hour, 2);
  out += separator;
  AppendDigits(out, time.minute, 2);
  out += separator;
  AppendDigits(out, time.second, 2);
}

Text NowText() { return TimeStampText(platform::Now()); }

}  // namespace Utils
