/*
 * Turns a program text into a 32-bit integer by checking its shape first and its range second;
 * both failures end in the same EConvertError.
 */
#include "text/convert.h"

#include <algorithm>
#include <charconv>

#include "text/errors.h"

namespace platform {

std::int32_t StrToInt(const Text& text) {
  size_t start = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  bool digits =
      start < text.size() && std::all_of(text.begin() + static_cast<long>(start), text.end(),
                                         [](char c) { return c >= '0' && c <= '9'; });
  if (digits) {
    const char* end = text.data() + text.size();
    std::int32_t value = 0;
    // from_chars takes a minus sign but not a plus sign.
    auto [ptr, ec] = std::from_chars(text.data() + (text[0] == '+' ? 1 : 0), end, value);
    // A value out of range, such as 2147483648, leaves ec set and falls through to the throw.
    if (ec == std::errc() && ptr == end) return value;
  }
  throw EConvertError('\'' + text + "' is not a valid integer value"_ansi);
}

}  // namespace platform
