/*
 * Streams a file's bytes, line ends untouched, straight into a Text.
 */
#include "support/textfiles.h"

#include <fstream>
#include <iterator>

namespace testsupport {

std::optional<platform::Text> ReadText(const std::string& host_path) {
  std::ifstream in(host_path, std::ios::binary);
  if (!in) return std::nullopt;
  // An empty file still gives a Text, not nullopt.
  return platform::Text(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace testsupport
