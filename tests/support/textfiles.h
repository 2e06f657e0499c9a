// Reading back what the game wrote: a file's bytes are Windows-1251, so they come back as
// the program text they are. The bytes themselves: support/bytefiles.h.
#pragma once

#include <optional>
#include <string>

#include "support/bytefiles.h"
#include "text/text.h"

namespace testsupport {

// The whole content of the file at the host path; none when it cannot be opened.
std::optional<platform::Text> ReadText(const std::string& host_path);

}  // namespace testsupport
