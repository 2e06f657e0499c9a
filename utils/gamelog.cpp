/*
 * Hands both log operations to the platform's text-file functions, putting AppendLine's path
 * first.
 */
#include "utils/gamelog.h"

#include "platform/textfile.h"

namespace Utils {

void AppendLine(const Text& line, const Text& path) { platform::AppendLineToFile(path, line); }

void CreateEmptyFile(const Text& path) { platform::CreateFileIfMissing(path); }

}  // namespace Utils
