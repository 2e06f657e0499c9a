// DirPart and NamePart touch no file and need nothing but the standard library (the
// fuzzing target builds this file alone).
#include <algorithm>
#include <cstring>

#include "utils/paths.h"

namespace Utils {
namespace {

constexpr std::size_t kWindow = 256;

// Position (counted from 1) of the last separator that a scan reaches when it looks for
// the next one only within the 256 characters after the previous one; 0 when the first
// 256 characters hold none.
std::size_t LastSeparator(const Text& text, char separator) {
  std::size_t p = 0;
  for (;;) {
    std::size_t length = std::min(kWindow, text.size() - p);
    const void* hit = length == 0 ? nullptr : std::memchr(text.data() + p, separator, length);
    if (hit == nullptr) return p;
    p = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) + 1;
  }
}

}  // namespace

Text DirPart(const Text& path, bool flag) {
  std::size_t p = LastSeparator(path, '\\');
  Text dir = p <= 1 ? Text() : path.substr(0, p - 1);
  if (flag) return dir;
  std::size_t q = LastSeparator(dir, '\\');
  return dir.substr(q, kWindow);
}

Text NamePart(const Text& path, bool flag) {
  std::size_t p = LastSeparator(path, '\\');
  Text name = path.substr(p, kWindow);
  if (flag) return name;
  std::size_t d = LastSeparator(name, '.');
  return d <= 1 ? Text() : name.substr(0, d - 1);
}

}  // namespace Utils
