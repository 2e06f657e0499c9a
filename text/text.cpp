#include "text/text.h"

#include <algorithm>
#include <array>
#include <ostream>
#include <stdexcept>
#include <unordered_map>

namespace platform {
namespace {

// The code page's 256 characters, from its table in the header (the C library's converter,
// which the tests check it against, would load two conversion modules into every run).
struct CodePage {
  std::array<char32_t, 256> to_unicode{};
  std::unordered_map<char32_t, unsigned char> from_unicode;

  CodePage() {
    for (unsigned b = 0; b < 256; ++b) {
      const char32_t cp = b < 0x80 ? char32_t{b} : detail::kUpperHalf[b - 0x80];
      if (cp == 0 && b != 0) {
        to_unicode[b] = U'\uFFFD';  // 0x98 stands for no character
        continue;
      }
      to_unicode[b] = cp;
      from_unicode.emplace(cp, static_cast<unsigned char>(b));
    }
  }
};

const CodePage& Page() {
  static const CodePage page;
  return page;
}

// Decodes one UTF-8 sequence at s[i]; returns U+FFFD for malformed input.
char32_t NextUtf8(std::string_view s, size_t& i) {
  auto b = static_cast<unsigned char>(s[i++]);
  if (b < 0x80) return b;
  int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
  if (extra < 0) return U'\uFFFD';
  char32_t cp = b & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return U'\uFFFD';
    cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Encodes code points one by one; those the code page lacks are left out and reported.
template <class NextCodePoint>
Text Encode(size_t size_hint, NextCodePoint next, bool* ok) {
  const auto& page = Page();
  Text out;
  out.reserve(size_hint);
  bool all = true;
  char32_t cp = 0;
  while (next(cp)) {
    auto it = page.from_unicode.find(cp);
    if (it == page.from_unicode.end()) {
      all = false;
      continue;
    }
    out += static_cast<char>(it->second);
  }
  if (ok) *ok = all;
  return out;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const Text& text) { return out << ToUtf8(text); }

Text AnsiFromUtf8(std::string_view utf8, bool* ok) {
  size_t i = 0;
  return Encode(
      utf8.size(),
      [&](char32_t& cp) {
        if (i >= utf8.size()) return false;
        cp = NextUtf8(utf8, i);
        return true;
      },
      ok);
}

Text Ansi(std::string_view utf8) {
  bool ok = false;
  Text t = AnsiFromUtf8(utf8, &ok);
  if (!ok) throw std::invalid_argument("text has a character outside Windows-1251");
  return t;
}

std::string ToUtf8(const Text& text) {
  const auto& page = Page();
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) AppendUtf8(out, page.to_unicode[static_cast<unsigned char>(c)]);
  return out;
}

char32_t AnsiToUnicode(unsigned char byte) { return Page().to_unicode[byte]; }

bool UnicodeToAnsi(char32_t code_point, char* byte) {
  const auto& page = Page();
  auto it = page.from_unicode.find(code_point);
  if (it == page.from_unicode.end()) return false;
  *byte = static_cast<char>(it->second);
  return true;
}

Text IntToStr(std::int32_t value) { return Text(std::to_string(value)); }

namespace {

// The other case of a letter the code page holds, by its code point: ASCII, Cyrillic
// U+0400 to U+045F (in three blocks of pairs) and Ghe with upturn; 0 for a non-letter.
char32_t UpperOf(char32_t cp) {
  if (cp >= U'a' && cp <= U'z') return cp - 0x20;
  if (cp >= 0x430 && cp <= 0x44F) return cp - 0x20;
  if (cp >= 0x450 && cp <= 0x45F) return cp - 0x50;
  if (cp == 0x491) return 0x490;
  return 0;
}
char32_t LowerOf(char32_t cp) {
  if (cp >= U'A' && cp <= U'Z') return cp + 0x20;
  if (cp >= 0x410 && cp <= 0x42F) return cp + 0x20;
  if (cp >= 0x400 && cp <= 0x40F) return cp + 0x50;
  if (cp == 0x490) return 0x491;
  return 0;
}

char MapCase(char c, char32_t (*other)(char32_t)) {
  const char32_t mapped = other(AnsiToUnicode(static_cast<unsigned char>(c)));
  char byte = c;
  return mapped != 0 && UnicodeToAnsi(mapped, &byte) ? byte : c;
}

}  // namespace

char AnsiUpper(char c) { return MapCase(c, UpperOf); }

char AnsiLower(char c) { return MapCase(c, LowerOf); }

}  // namespace platform
