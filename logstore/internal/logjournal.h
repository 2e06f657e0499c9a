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
//     follows, looked at right before the cut and under a write lease, which the kernel
//     grants only while nobody else has the log open and which holds up any other open
//     until the cut is made (CutIfStillTheEnd): no `>>` can land between the look and the
//     cut.
// (2) The log is not touched until the journal (saved bytes, record, a header whose
//     checksums hold) is synced together with its folder; the header is written after the
//     body is synced.
// (3) The rewrite does not start until the room is appended in one piece and synced in the
//     log, and its place and the carried bytes are in the journal, synced.
// (4) From then until the commit, every unit of the range holds its old or its new bytes
//     (whatever a crash or a torn sector leaves), and the log is at least room_at long.
// (5) A journal is applied only when it proves itself by the log's bytes: a regular file
//     with one link, owned by somebody who may write the log by any means the file system
//     has (its mode bits, or its POSIX ACL where it has one) and writable by nobody else;
//     its header and body checksums hold; the 64 KB before start are as the mend saw them;
//     and every unit of the range is its old or its new bytes. The log's device, inode and
//     birth time are recorded but prove nothing: a log restored together with its journal
//     is a new file, and mended all the same.
// (6) Applying writes only units proven old or new: a rollback (the old bytes back, the room
//     cut) while the room is the log's end and the lease for the cut can be had, else the
//     mend is finished (the new bytes). Both
//     can be repeated; a log found rolled back already (old bytes up to room_at, others'
//     after) is left as it is.
// (7) Commit: the journal's magic is cleared and synced after the log is synced; from then
//     on the journal proves nothing and removing it is tidying up. A journal whose header
//     was never written (its magic zero) proves nothing either: the log was not touched.
// (8) A journal that cannot be applied is never removed: the player's own is renamed
//     "<log name>-journal-not-applied" (then "-2", ...); another user's is left alone. What
//     holds the journal's name and is not the player's usable journal never blocks a mend:
//     it uses "<log name>-journal-2" to "-journal-32", which recovery also reads while the
//     name is held.
// (9) A reported failure leaves none of the game's bytes in the log and repeats none of
//     others': the room is cut, or (others wrote behind it, or have the log open) the mend
//     is finished and reported done, or, when not even the journal could record the room,
//     the room is overwritten with empty lines. A piece of a room that a power cut left in
//     front of others' bytes, too short for the mended text, is overwritten with empty
//     lines too.
// (10) The journal has the log's permission bits and group, whatever the umask.
//
// Liveness rules, numbered as the safety rules they stand beside: what always lets an
// append through.
// (1) Writes at offsets go through a descriptor of their own, opened without O_APPEND: a
//     FUSE file system keeps each open's flags underneath, whatever fcntl says later.
// (2) A file system that does not put writes at offsets where they are aimed is found on
//     the journal, before the log is written so (WritesLandInPlace): the mend is not made.
// (3) A mend that cannot be made for want of what it needs beside the log (a journal name,
//     a folder to write, room for the journal, a room of at most kChunk, a second
//     descriptor, which an append-only file refuses) leaves the log as it was and no
//     journal: the line is appended unmended, and a later append mends once it can. Only a
//     log that cannot itself be written refuses the line ("Cannot create file").
// (5) Trust follows who may write the log by any means (mode bits, POSIX ACL), so that a
//     co-player's cut-short mend is applied, not mended over.
// (6) A lease on the log is waited out up to the kernel's lease-break time, and a lock
//     file name that a non-writer took first is passed over for the next (logstore.cpp),
//     so that a reader's lock on the log holds up no append.
//
// What the file system is assumed to do, as SQLite states its own: a sector the disk writes
// whole or not at all is at least 512 bytes and a multiple of them (units are cut at 512,
// so a larger sector only makes the proof stricter); writing a sector leaves the others as
// they were (power-safe overwrite); fdatasync returns once what it covers is on the disk;
// a write with O_APPEND lands at the end of the file at that moment. Where the file system
// cannot give a lease (NFS, and a player who neither owns
// the log nor may take leases), nothing is cut: mends are finished.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "logstore/internal/bytestream.h"
#include "logstore/internal/fileio.h"
#include "logstore/internal/logjournal_format.h"

namespace platform {

// The log, open for reading and writing, locked.
struct LogFile {
  int dir = -1;      // its folder
  std::string name;  // its name there
  int fd = -1;
  FileState state;  // as it is now
};

// The journal's name beside the log: "<log name>-journal" (k = 1), or one of the names a
// mend takes when that one is held by something it cannot use, "<log name>-journal-<k>"
// for k from 2 to kJournalNames (rule 8).
inline constexpr int kJournalNames = 32;
std::string JournalName(const std::string& log_name, int k = 1);

// kNotMended: a mend that could not be made for want of what it needs beside the log (a
// journal, a file system that writes at offsets, a room of a bounded size), with the log as
// it was and no journal of its own left: the line is appended unmended (liveness rule 3).
// Whether a user may write the log by any means the file system has (its mode bits, or its
// POSIX ACL where it has one); the player and the superuser always.
bool MayWriteLog(uid_t uid, const FileState& log, int log_fd);

enum class JournalResult { kNone, kDone, kOpenError, kCreateError, kNotMended };

// Deals with what bears the journal's names: a journal of an unfinished mend that proves
// itself is applied and removed (kDone); a committed one, or one whose header was never
// written, is removed when it is the player's; any other is set aside when it is the
// player's and left alone otherwise (kNone). The other names are looked at only while the
// first is held by something that stays. kOpenError when something cannot be read,
// kCreateError when applying fails (the journal stays, for the next try).
JournalResult RecoverJournal(LogFile& log, ChunkBuffer& buffer);

// ---------------------------------------------------------------------------------------
// The steps shared by a mend and its recovery (inside the log's storage only).
namespace journal {

// The log's size as it is now, a write of another program in progress counted whole.
std::optional<off_t> CurrentSize(int log);

bool WriteHeader(int journal, const Header& h);

// The log's bytes [start - kPrefixWindow, start), checksummed; none on a read error.
std::optional<std::uint32_t> PrefixCrc(int log, off_t start, char* buffer);

// The room as a mend appends it: the end of the mended text and the record (what ends up
// there when nobody appended in between). None on a read error (*unreadable), or when the
// growth is past kChunk or does not fit the saved bytes.
std::optional<std::string> RoomBytes(int journal, const Header& h, char* buffer, bool* unreadable);

// The range's old bytes up to room_at (the saved and carried bytes), and its new bytes.
ByteStream OldBytes(int journal, const Header& h);
ByteStream NewBytes(int journal, const Header& h);

// With h->room_at and h->room_end set: syncs the log (its room), copies the carried bytes
// [old_size, room_at) into the journal and rewrites its header, synced (rule 3).
bool RecordCarried(int log, int journal, Header* h, char* buffer);

// Writes a stream into the log at `at`, inside the range only (rule 1). Not synced.
bool WriteRange(int log, const Header& h, ByteStream image, off_t at,
                std::optional<LogStep> halfway, char* buffer);

// Rolls the mend back while the room is the log's end, else finishes it; synced. The log's
// range must hold only its old or new bytes (rule 6). Written through a descriptor of its
// own, opened without O_APPEND (ReopenInPlace).
enum class Applied { kFailed, kRolledBack, kFinished };
Applied Apply(int log, int journal, const Header& h, char* buffer);

// Clears the journal's magic, synced (rule 7).
bool Commit(int journal);

// Removes the name and syncs its folder.
bool Remove(int dir, const std::string& name);

}  // namespace journal
}  // namespace platform
