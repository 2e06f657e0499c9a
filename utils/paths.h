// Path and file helpers on Windows path texts.
#pragma once

#include "text/text.h"

namespace Utils {

using platform::Text;

// Flag set: everything before the last backslash. Flag clear: the name of the last
// directory. Separators are found only within 256 characters of the previous one.
Text DirPart(const Text& path, bool flag);

// Flag set: the file name after the last backslash. Flag clear: the file name without its
// extension (empty when the name has no full stop).
Text NamePart(const Text& path, bool flag);

// Lists every file that matches mask in dir and in all directories below it, files first,
// then each subdirectory depth first; one entry per file, each ended by "\n\r". The flags
// choose the pieces of an entry: directory, name, short name, size, time of last change.
// Leaves dir the current directory (unchanged when dir cannot be entered).
Text ListFiles(const Text& dir, const Text& mask, bool dir_flag, bool name_flag,
               bool short_name_flag, bool size_flag, bool time_flag);
Text ListFiles(const Text& dir, const Text& mask, bool dir_flag, bool name_flag);

// Whether the directory part of path holds a file (not a directory) with the name part.
// Leaves that directory the current directory (unchanged when it cannot be entered).
bool FileFound(const Text& path);

}  // namespace Utils
