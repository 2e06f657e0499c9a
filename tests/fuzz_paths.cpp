// libFuzzer target: DirPart and NamePart on any byte string, checked against a plain
// character-by-character reading of the scan rule and against the shape of their results.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "utils/paths.h"

namespace {

// The scan, position by position, counting from 1 as the rule does.
std::size_t Scan(const std::string& t, char separator) {
  std::size_t p = 0;
  for (;;) {
    std::size_t found = 0;
    for (std::size_t i = p + 1; i <= p + 256 && i <= t.size(); ++i) {
      if (t[i - 1] == separator) {
        found = i;
        break;
      }
    }
    if (found == 0) return p;
    p = found;
  }
}

// Characters at positions from .. to (counting from 1), or fewer where t ends.
std::string Copy(const std::string& t, std::size_t from, std::size_t count) {
  std::string out;
  for (std::size_t i = from; i < from + count && i <= t.size(); ++i) out += t[i - 1];
  return out;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path(reinterpret_cast<const char*>(data), size);

  const std::size_t p = Scan(path, '\\');
  const std::string dir = p <= 1 ? std::string() : Copy(path, 1, p - 1);
  const std::string last_dir = Copy(dir, Scan(dir, '\\') + 1, 256);
  const std::string name = Copy(path, p + 1, 256);
  const std::size_t d = Scan(name, '.');
  const std::string stem = d <= 1 ? std::string() : Copy(name, 1, d - 1);

  // Any bytes are a program text: every byte is a character of the code page.
  const platform::Text text{std::string(path)};
  const std::string dir_set = Utils::DirPart(text, true).Bytes();
  const std::string dir_clear = Utils::DirPart(text, false).Bytes();
  const std::string name_set = Utils::NamePart(text, true).Bytes();
  const std::string name_clear = Utils::NamePart(text, false).Bytes();
  Check(dir_set == dir);
  Check(dir_clear == last_dir);
  Check(name_set == name);
  Check(name_clear == stem);

  // Shapes: the directory part is a prefix, the name holds no backslash, the stem is a
  // prefix of the name, and nothing is longer than the window allows.
  Check(path.compare(0, dir_set.size(), dir_set) == 0);
  Check(name_set.find('\\') == std::string::npos);
  Check(name_set.size() <= 256 && dir_clear.size() <= 256);
  Check(name_set.compare(0, name_clear.size(), name_clear) == 0);
  return 0;
}
