// The directory search (find-first / find-next / close) and the process's current
// directory, on Windows path texts. The host implementation maps host entries to Windows
// attribute values; tests stand in a fake that can deliver any value.
#pragma once

#include <cstdint>

#include "base/clock.h"
#include "base/port.h"
#include "text/text.h"

namespace platform {

// Windows file attribute bits.
enum : std::uint32_t {
  FILE_ATTRIBUTE_READONLY = 0x1,
  FILE_ATTRIBUTE_HIDDEN = 0x2,
  FILE_ATTRIBUTE_SYSTEM = 0x4,
  FILE_ATTRIBUTE_VOLUME = 0x8,
  FILE_ATTRIBUTE_DIRECTORY = 0x10,
  FILE_ATTRIBUTE_ARCHIVE = 0x20,
  FILE_ATTRIBUTE_DEVICE = 0x40,
  FILE_ATTRIBUTE_NORMAL = 0x80,
  FILE_ATTRIBUTE_TEMPORARY = 0x100,
  FILE_ATTRIBUTE_SPARSE_FILE = 0x200,
  FILE_ATTRIBUTE_REPARSE_POINT = 0x400,
  FILE_ATTRIBUTE_COMPRESSED = 0x800,
  FILE_ATTRIBUTE_OFFLINE = 0x1000,
  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED = 0x2000,
  FILE_ATTRIBUTE_ENCRYPTED = 0x4000,
};

// One directory entry as the search reports it.
struct FindData {
  Text name;
  Text short_name;  // the 8.3 name; empty when the file system keeps none (always, here)
  std::uint64_t size = 0;
  DateTime last_write;  // local time, seconds in steps of two as in a packed file date
  std::uint32_t attributes = 0;
};

using SearchHandle = int;
inline constexpr SearchHandle kInvalidSearch = -1;

// The port. Patterns are a mask (with the wildcards * and ?) optionally preceded by a
// directory path and a backslash; without a directory the current one is searched.
class DirSearch {
 public:
  virtual ~DirSearch() = default;

  // Starts a search and delivers its first entry; kInvalidSearch when the directory cannot
  // be read or no entry matches. With `directories` set the search may leave out entries
  // that are not directories (a hint, as Windows' search limited to directories: callers
  // still judge each entry by its attribute value); it spares reading every file's details.
  virtual SearchHandle FindFirst(const Text& pattern, bool directories, FindData* entry) = 0;
  // Delivers the next entry; false when there is none.
  virtual bool FindNext(SearchHandle search, FindData* entry) = 0;
  virtual void FindClose(SearchHandle search) = 0;

  virtual bool SetCurrentDirectory(const Text& path) = 0;
  virtual Text GetCurrentDirectory() = 0;
};

// The real search is the host's; tests stand in a fake.
template <>
DirSearch& Port<DirSearch>::Real();

// The host implementation, over the host file system.
DirSearch& HostSearch();

// Whether a name matches a mask: * stands for any run of characters, ? for any one
// character, "*.*" for every name. Letter case matters, as it does for host file names.
bool MaskMatches(const Text& mask, const Text& name);

}  // namespace platform
