/*
 * Moves whole files in and out of strings in binary mode, so no byte is translated on the way, and
 * rewrites line breaks as CR LF.
 */
#include "support/bytefiles.h"

#include <fstream>
#include <iterator>

namespace testsupport {

std::string ReadBytes(const std::string& host_path) {
  std::ifstream in(host_path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& host_path, const std::string& bytes) {
  std::ofstream(host_path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string NormalisedBreaks(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      out += "\r\n";
      // CR LF is one break, so its LF is skipped: "a\r\n\nb" becomes "a\r\n\r\nb\r\n".
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  if (!text.empty() && text.back() != '\r' && text.back() != '\n') out += "\r\n";
  return out;
}

}  // namespace testsupport
