// Program texts: single-byte Windows-1251 strings, converted only at the edges.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

// A program text: Windows-1251 bytes, one byte per character. A type of its own, so that a
// UTF-8 string (a host file name, a Qt string's bytes, a plain literal) cannot be taken for
// one: it becomes a text only through a conversion below or, for bytes already in the code
// page, through the explicit constructor. Its interface is the part of std::string's that
// the program uses, and every operation takes and gives texts.
class Text {
 public:
  using size_type = std::string::size_type;
  static constexpr size_type npos = std::string::npos;

  Text() = default;
  // Bytes that are already Windows-1251 (read from a file, built byte by byte, or ASCII),
  // whole or as a range.
  explicit Text(std::string bytes) noexcept : bytes_(std::move(bytes)) {}
  template <std::input_iterator It>
  Text(It first, It last) : bytes_(first, last) {}
  Text(size_type count, char byte) : bytes_(count, byte) {}
  // A literal is UTF-8 source text: it becomes a program text through "..."_ansi.
  Text(const char*) = delete;

  // The bytes themselves, for files and other byte-wise interfaces.
  const std::string& Bytes() const noexcept { return bytes_; }

  size_type size() const noexcept { return bytes_.size(); }
  bool empty() const noexcept { return bytes_.empty(); }
  const char* data() const noexcept { return bytes_.data(); }
  const char* c_str() const noexcept { return bytes_.c_str(); }
  char& operator[](size_type i) { return bytes_[i]; }
  char operator[](size_type i) const { return bytes_[i]; }
  char front() const { return bytes_.front(); }
  char back() const { return bytes_.back(); }
  // Iterators over the bytes. The type names no iterator types, so that test frameworks print
  // a text through operator<< (as UTF-8) rather than byte by byte.
  auto begin() noexcept { return bytes_.begin(); }
  auto end() noexcept { return bytes_.end(); }
  auto begin() const noexcept { return bytes_.begin(); }
  auto end() const noexcept { return bytes_.end(); }

  Text substr(size_type pos, size_type count = npos) const {
    return Text(bytes_.substr(pos, count));
  }
  size_type find(char c, size_type pos = 0) const noexcept { return bytes_.find(c, pos); }
  size_type find(const Text& t, size_type pos = 0) const noexcept {
    return bytes_.find(t.bytes_, pos);
  }
  size_type rfind(char c, size_type pos = npos) const noexcept { return bytes_.rfind(c, pos); }
  size_type rfind(const Text& t, size_type pos = npos) const noexcept {
    return bytes_.rfind(t.bytes_, pos);
  }
  size_type find_first_of(const Text& set, size_type pos = 0) const noexcept {
    return bytes_.find_first_of(set.bytes_, pos);
  }
  size_type find_first_not_of(char c, size_type pos = 0) const noexcept {
    return bytes_.find_first_not_of(c, pos);
  }
  bool starts_with(const Text& t) const noexcept { return bytes_.starts_with(t.bytes_); }

  void reserve(size_type n) { bytes_.reserve(n); }
  void clear() noexcept { bytes_.clear(); }
  void resize(size_type n, char c = '\0') { bytes_.resize(n, c); }
  void push_back(char c) { bytes_.push_back(c); }
  void pop_back() { bytes_.pop_back(); }
  Text& append(const Text& t) {
    bytes_ += t.bytes_;
    return *this;
  }
  Text& insert(size_type pos, const Text& t) {
    bytes_.insert(pos, t.bytes_);
    return *this;
  }
  Text& erase(size_type pos = 0, size_type count = npos) {
    bytes_.erase(pos, count);
    return *this;
  }
  Text& operator+=(const Text& t) { return append(t); }
  Text& operator+=(char c) {
    bytes_ += c;
    return *this;
  }

  friend Text operator+(Text a, const Text& b) { return std::move(a += b); }
  friend Text operator+(Text a, char c) { return std::move(a += c); }
  friend Text operator+(char c, const Text& b) { return Text(1, c) += b; }
  friend bool operator==(const Text&, const Text&) = default;
  friend std::strong_ordering operator<=>(const Text& a, const Text& b) noexcept {
    return a.bytes_ <=> b.bytes_;
  }

 private:
  std::string bytes_;
};

// Writes a text as UTF-8 (diagnostics, test failure messages).
std::ostream& operator<<(std::ostream& out, const Text& text);

// Converts UTF-8 from outside (host file names, test data) to a program text at run time.
// Throws std::invalid_argument when a character has no Windows-1251 byte. Literals in the
// source use "..."_ansi instead (below), which is converted when the program is compiled.
Text Ansi(std::string_view utf8);

// Like Ansi, but reports failure through ok instead of throwing.
Text AnsiFromUtf8(std::string_view utf8, bool* ok);

// Converts a program text to UTF-8 (for host file names and diagnostics).
std::string ToUtf8(const Text& text);

// Unicode code point of one Windows-1251 byte (U+FFFD for the one unassigned byte).
char32_t AnsiToUnicode(unsigned char byte);
// The Windows-1251 byte of a Unicode code point; false when the code page lacks it.
bool UnicodeToAnsi(char32_t code_point, char* byte);

// Decimal text of a 32-bit signed integer, as the platform's IntToStr (the way back,
// which can fail, is StrToInt in convert.h).
Text IntToStr(std::int32_t value);

// Case mapping of single Windows-1251 characters, the same in every locale: Latin and
// Cyrillic letters (Ukrainian, Belarusian, Serbian and Macedonian ones included).
char AnsiUpper(char c);
char AnsiLower(char c);

namespace detail {

// The code page's upper half: the Unicode code point of bytes 0x80 to 0xFF (0 for 0x98,
// the one byte that stands for no character). Checked against the C library's converter
// by the tests.
inline constexpr char32_t kUpperHalf[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0,      0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // F8
};

// A UTF-8 string literal as a template argument.
template <std::size_t N>
struct Utf8Literal {
  char bytes[N];
  consteval Utf8Literal(const char (&text)[N]) {  // NOLINT: implicit by design
    for (std::size_t i = 0; i < N; ++i) bytes[i] = text[i];
  }
};

// The Windows-1251 bytes of a UTF-8 literal (at most as many as the literal has).
template <std::size_t N>
struct AnsiBytes {
  char bytes[N > 1 ? N - 1 : 1] = {};
  std::size_t size = 0;
};

// Converts at compile time; a character that the code page cannot hold, or bytes that are
// not UTF-8, stop the compilation here.
template <std::size_t N>
consteval AnsiBytes<N> ToAnsiBytes(const Utf8Literal<N>& utf8) {
  AnsiBytes<N> out;
  for (std::size_t i = 0; i + 1 < N;) {
    const auto lead = static_cast<unsigned char>(utf8.bytes[i++]);
    const int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (extra < 0) throw "not UTF-8";
    char32_t code = static_cast<char32_t>(extra == 0 ? lead : lead & (0x3F >> extra));
    for (int k = 0; k < extra; ++k) {
      if (i + 1 >= N || (static_cast<unsigned char>(utf8.bytes[i]) & 0xC0) != 0x80) {
        throw "not UTF-8";
      }
      code =
          (code << 6) | static_cast<char32_t>(static_cast<unsigned char>(utf8.bytes[i++]) & 0x3F);
    }
    if (code < 0x80) {
      out.bytes[out.size++] = static_cast<char>(code);
      continue;
    }
    std::size_t b = 0;
    while (b < 128 && kUpperHalf[b] != code) ++b;
    if (b == 128) throw "a character that Windows-1251 cannot hold";
    out.bytes[out.size++] = static_cast<char>(0x80 + b);
  }
  return out;
}

}  // namespace detail

inline namespace literals {

// A program text from a UTF-8 literal, converted when the program is compiled: a literal
// that the code page cannot hold does not compile. At run time only the bytes are copied.
template <detail::Utf8Literal utf8>
Text operator""_ansi() {
  static constexpr auto ansi = detail::ToAnsiBytes(utf8);
  return Text(ansi.bytes, ansi.bytes + ansi.size);
}

}  // namespace literals

}  // namespace platform
