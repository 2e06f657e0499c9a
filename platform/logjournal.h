// The game log's rollback journal, "<log name>-journal" beside the log, which exists only
// while stray line breaks are mended in place (and after a crash in the middle of that).
//
// Invariants:
// - The mend owns [start, end) of the log, where `start` is its first stray break and
//   `end` the end of the room it appended (with O_APPEND, so the kernel put it after
//   whatever others had appended). Bytes before `start` and after `end` are never written,
//   moved or cut; others' bytes inside, appended between the snapshot and the room, are
//   saved in the journal and carried over behind the mended text.
// - The journal is synced (with its folder) before the log is touched, and it names the
//   file it was made for (device, inode, birth time), its size before the mend, and
//   checksums of its header, its body and the last bytes before `start`. A journal is
//   applied only when it is a regular file with one link, owned by somebody who may write
//   the log and writable by nobody who may not, and when it proves itself against the log.
// - Applying puts the log back (saved bytes, carried bytes, its room cut) when the room is
//   still the log's end; when others appended after it, nothing may be cut, and the mend
//   is finished instead (the mended text, the carried bytes and the game's line).
// - Clearing the journal's magic, synced, commits a mend; its removal is then tidying up.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/fileio.h"

namespace platform {

// The log, open for reading and writing, locked.
struct LogFile {
  int dir = -1;      // its folder
  std::string name;  // its name there
  int fd = -1;
  FileState state;  // as it is now
};

std::string JournalName(const std::string& log_name);

// The size of the buffers the journal code is given (one more byte is there to use).
inline constexpr std::size_t kChunk = 256 * 1024;

enum class JournalResult { kNone, kDone, kOpenError, kCreateError };

// Mends the log from `start` (its first stray break) to its end: every break becomes CR
// LF, whatever others appended meanwhile is carried behind, and `record` follows. kDone,
// or kCreateError with the log as it was (or, when others' bytes keep the game from
// cutting its own, with the mend finished). `clean_after` tells whether the whole log is
// known clean afterwards.
JournalResult Mend(LogFile& log, off_t start, std::string_view record, char* buffer,
                   bool* clean_after);

// Deals with what bears the journal's name: a journal of an unfinished mend that proves
// itself is applied and removed (kDone); one that does not is removed when it is the
// player's and left alone otherwise, as is anything else there (kNone). kOpenError when it
// cannot be read, kCreateError when applying or removing it fails.
JournalResult RecoverJournal(LogFile& log, char* buffer);

}  // namespace platform
