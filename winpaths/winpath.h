// Windows path texts on the host file system, mapped the way Wine maps them: drive Z: is
// the host root, drive C: holds the program's data (the folder "drive_c" beside a portable
// executable, or the installed data), and drive D: is the program folder, for when Z:
// cannot spell it (see programfolder.h).
#pragma once

#include <optional>
#include <string>

#include "base/port.h"
#include "text/text.h"

namespace platform {

// The host folders behind the drives other than Z:. The program folder maps them when it
// locates the program (programfolder.h); until then only Z: exists. Tests map drives of
// their own for a scope through the port (ScopedOverride<Drives>).
struct Drives {
  std::string c;  // drive C:, the program's data; empty: no drive C:
  std::string d;  // drive D:, the program folder; empty: no drive D:
  // Whether the program folder is named on D: (drive Z: cannot spell it), and so are the
  // host paths under it.
  bool names_on_d = false;
};
template <>
Drives& Port<Drives>::Real();

// Maps drives C: and D: (the ones in use: a test's while it maps its own).
void MapDrives(Drives drives);

// Windows path text -> host path (UTF-8). Relative paths stay relative to the
// process's current directory. None for a drive that does not exist here, for an empty
// path and for one with a NUL character (which the host would read as a shorter path).
std::optional<std::string> ToHostPath(const Text& windows_path);

// Host path (UTF-8) -> Windows path text. Empty when Windows-1251 cannot spell the path:
// such a path is never turned into a different one.
std::optional<Text> ToWindowsPath(const std::string& host_path);

// The names of a host path spelled the Windows way, slashes turned into backslashes, with
// no drive added. Empty when a name holds a backslash (a Windows path would read it as a
// separator) or a character that Windows-1251 cannot hold.
std::optional<Text> SpellHostNames(const std::string& host_path);

}  // namespace platform
