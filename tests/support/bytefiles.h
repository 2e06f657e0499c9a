// Reading and writing a file's bytes as tests of the log see them, and the log's rule for
// its line breaks read plainly. The standard library only.
#pragma once

#include <string>

namespace testsupport {

// The whole content of the file at the host path as bytes; empty when it cannot be opened.
std::string ReadBytes(const std::string& host_path);

// Replaces the content of the file at the host path with these bytes (creating it).
void WriteBytes(const std::string& host_path, const std::string& bytes);

// The text as the log keeps it, by a plain reading of the rule: CR LF, lone CR and lone LF
// each end a line, and a last line without a break gets one; every break becomes CR LF.
std::string NormalisedBreaks(const std::string& text);

}  // namespace testsupport
