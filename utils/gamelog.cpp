#include "utils/gamelog.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/textfile.h"

namespace Utils {
namespace {

void AppendDigits(Text& out, int value, int width) {
  char buffer[16];
  int n = 0;
  auto v = static_cast<unsigned>(value < 0 ? -value : value);
  do {
    buffer[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0 && n < 16);
  if (value < 0) out += '-';
  for (int i = n; i < width; ++i) out += '0';
  while (n > 0) out += buffer[--n];
}

// True when every line break is CR LF and the text is empty or ends with one: then the
// rewritten file is the old one with the new line added, and no line needs a new break.
bool AllBreaksCrLf(std::string_view text) {
  if (text.empty()) return true;
  if (text.size() < 2 || text[text.size() - 2] != '\r' || text.back() != '\n') return false;
  std::size_t lf_count = 0;
  for (const char* p = text.data();
       const void* hit =
           std::memchr(p, '\n', text.size() - static_cast<std::size_t>(p - text.data()));) {
    const char* lf = static_cast<const char*>(hit);
    if (lf == text.data() || lf[-1] != '\r') return false;
    ++lf_count;
    p = lf + 1;
    if (p == text.data() + text.size()) break;
  }
  // Each LF has its own CR in front; no CR is left over when the counts agree.
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\r')) == lf_count;
}

// The lines of text (ended by CR LF, lone CR or lone LF; a last line may lack its break),
// each followed by CR LF.
void AppendLinesCrLf(std::string_view text, Text& out) {
  if (AllBreaksCrLf(text)) {
    out.append(text);
    return;
  }
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\r' && c != '\n') continue;
    out.append(text.substr(start, i - start));
    out += "\r\n";
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) {
    out.append(text.substr(start));
    out += "\r\n";
  }
}

}  // namespace

Text TimeStampText(const platform::DateTime& time) {
  const char separator = platform::TimeSeparator();
  Text out;
  out.reserve(19);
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
  return out;
}

Text NowText() { return TimeStampText(platform::Now()); }

void AppendLine(const Text& line, const Text& path) {
  platform::RewriteFile(path, [&line](std::string_view old_content, std::string& out) {
    AppendLinesCrLf(old_content, out);
    out += line;
    out += "\r\n";
  });
}

void CreateEmptyFile(const Text& path) { platform::CreateFileIfMissing(path); }

}  // namespace Utils
