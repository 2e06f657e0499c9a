// The game log's rollback journal, "<log name>-journal" beside the log, which exists only
// while stray line breaks are mended in place (and after a crash in the middle of that).
//
// Words. The mend's range is [start, room_end) of the log: `start` is its first stray break,
// `old_size` its size when the mend began, and the room [room_at, room_end) what the mend
// appended (with O_APPEND) for the mended text to grow into; others' bytes between old_size
// and room_at are the carried bytes. The range's OLD bytes are the saved bytes [start,
// old_size), the carried bytes and the room; its NEW bytes are the saved bytes with every
// break made CR LF, the carried bytes and the record (the game's line). A unit is a piece of
// the range between two 512-byte boundaries of the log's offsets, also cut at start, room_at
// and room_end: a sector the disk writes whole or not at all.
//
// Rules (tests and GAME_ASSERT checks cite them by number):
// (1) Outside [start, room_end) the journal code never writes, moves or cuts a byte of the
//     log; the only cut is to room_at, and only while nothing but the room (or part of it)
//     follows.
// (2) The log is not touched until the journal (saved bytes, record, a header whose
//     checksums hold) is synced together with its folder; the header is written after the
//     body is synced.
// (3) The rewrite does not start until the room is appended in one piece and synced in the
//     log, and its place and the carried bytes are in the journal, synced.
// (4) From then until the commit, every unit of the range holds its old or its new bytes
//     (whatever a crash or a torn sector leaves), and the log is at least room_at long.
// (5) A journal is applied only when it proves itself by the log's bytes: a regular file
//     with one link, owned by somebody who may write the log and writable by nobody else;
//     its header and body checksums hold; the 64 KB before start are as the mend saw them;
//     and every unit of the range is its old or its new bytes. Device, inode and birth time
//     are a hint only: a log restored together with its journal is a new file, and mended.
// (6) Applying writes only units proven old or new: a rollback (the old bytes back, the room
//     cut) while the room is the log's end, else the mend is finished (the new bytes). Both
//     can be repeated; a log found rolled back already (old bytes up to room_at, others'
//     after) is left as it is.
// (7) Commit: the journal's magic is cleared and synced after the log is synced; from then
//     on the journal proves nothing and removing it is tidying up. A journal whose header
//     was never written (all zero) proves nothing either: the log was not touched.
// (8) A journal that cannot be applied is never removed: the player's own is renamed
//     "<log name>-journal-not-applied" (then "-2", ...); another user's is left alone. What
//     holds the journal's name and is not the player's usable journal never blocks a mend:
//     it uses "<log name>-journal-2" to "-journal-32", which recovery also reads while the
//     name is held.
// (9) A reported failure leaves none of the game's bytes in the log and repeats none of
//     others': the room is cut, or (others wrote behind it) the mend is finished and
//     reported done, or, when not even the journal could record the room, the room is
//     overwritten with empty lines.
// (10) The journal has the log's permission bits and group, whatever the umask.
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
