// Mending stray line breaks in place under the journal (the rules: internal/logjournal.h).
#include "logstore/internal/logmend.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/check.h"
#include "logstore/internal/checksum.h"
#include "logstore/internal/linebreaks.h"
#include "logstore/internal/logsteps.h"

namespace platform {
namespace {

using journal::Header;
using journal::kHeaderSize;

// Creates the journal under the first of its names that is free (rule 8): what holds a name
// and survived the recovery before the mend is something the player cannot use.
Fd CreateJournal(const LogFile& log, std::string* name) {
  for (int k = 1; k <= kJournalNames; ++k) {
    *name = JournalName(log.name, k);
    Fd journal = OpenAt(log.dir, name->c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        S_IRUSR | S_IWUSR);
    if (journal.Valid() || errno != EEXIST) return journal;
  }
  return Fd();
}

// Gives the journal the log's group and permission bits, so that whoever may write the log
// may apply it (rule 10); group write only where the group is the log's.
bool ShareLikeTheLog(int journal, const FileState& log) {
  (void)Sys().fchown(journal, static_cast<uid_t>(-1), log.gid);
  FileState made;
  if (!StatFd(journal, &made)) return false;
  mode_t mode = log.mode & 0666;
  if (made.gid != log.gid) mode &= static_cast<mode_t>(~S_IWGRP);
  if (!ChangeMode(journal, mode)) return false;
  GAME_ASSERT(!StatFd(journal, &made) || (made.mode & 07777) == mode, "rule (10)");
  return true;
}

// Whether the journal's header, read back, says what h says (true when it cannot be read:
// the check then tells nothing): checked before the log is touched (rule 2) and before the
// rewrite (rule 3) in the builds with assertions.
[[maybe_unused]] bool HeaderReadsBack(int journal, const Header& h) {
  char raw[kHeaderSize];
  Header back;
  if (!ReadExactly(journal, raw, kHeaderSize, 0)) return true;
  return journal::Decode(raw, &back) == journal::HeaderKind::kJournal &&
         std::memcmp(&back, &h, sizeof h) == 0;
}

// Asks the kernel to start writing a range to the disk now, so that the sync at the end of
// a long save has little left to wait for. Only a hint: the sync is what counts.
void StartWriteback(int fd, off_t offset, off_t length) {
  (void)Sys().sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE);
}

constexpr std::uint64_t kWritebackPiece = 8 << 20;

// Saves the log's [start, size) and the record in the journal and fills in the header;
// false on an error.
bool Save(const LogFile& log, int journal, off_t start, std::string_view record, Header* h,
          char* buffer) {
  h->dev = log.state.dev;
  h->ino = log.state.ino;
  h->birth_sec = static_cast<std::uint64_t>(log.state.birth_sec);
  h->birth_nsec = log.state.birth_nsec;
  h->start = static_cast<std::uint64_t>(start);
  h->old_size = static_cast<std::uint64_t>(log.state.size);
  h->record_len = record.size();
  GrowthCounter growth;
  std::uint64_t flushed = 0;
  ByteStream old;
  old.Raw(log.fd, start, h->SavedLen());
  const bool saved = CopyAndSum(
      old, journal, kHeaderSize, &h->body_crc, buffer,
      [&](const char* piece, std::size_t n, std::uint64_t done) {
        growth.Feed(piece, n);
        if (done + n - flushed >= kWritebackPiece) {
          StartWriteback(journal, kHeaderSize + static_cast<off_t>(flushed),
                         static_cast<off_t>(done + n - flushed));
          flushed = done + n;
        }
        return true;
      },
      LogStep::kJournalHalfWritten);
  if (!saved || !WriteAt(journal, record, h->RecordAt())) return false;
  h->body_crc = Crc32c(record.data(), record.size(), h->body_crc);
  h->room_len = growth.Finish() + record.size();
  std::optional<std::uint32_t> prefix = journal::PrefixCrc(log.fd, start, buffer);
  if (!prefix) return false;
  h->prefix_crc = *prefix;
  return true;
}

// n bytes of empty lines (the first holds a space when n is odd).
std::string EmptyLines(std::size_t n) {
  std::string lines = n % 2 == 1 ? " " : "";
  while (lines.size() < n) lines += "\r\n";
  return lines;
}

// Takes back a room that could not be recorded (rule 9): cut while it is the log's end;
// with others' bytes behind it, overwritten with empty lines, so that neither the game's
// line nor a second copy of the log's last bytes stays. A room in several pieces is left:
// where they went between others' bytes is not known.
void TakeBackRoom(const LogFile& log, const Appended& room) {
  if (room.first < 0 || !room.joined) return;
  std::optional<off_t> size = journal::CurrentSize(log.fd);
  if (!size) return;
  if (*size <= room.end) {
    if (Truncate(log.fd, room.first)) (void)DataSync(log.fd);
    return;
  }
  if (!SetAppendMode(log.fd, false)) return;
  if (WriteAt(log.fd, EmptyLines(static_cast<std::size_t>(room.end - room.first)), room.first)) {
    (void)DataSync(log.fd);
  }
}

}  // namespace

JournalResult Mend(LogFile& log, off_t start, std::string_view record, char* buffer,
                   bool* clean_after) {
  *clean_after = false;
  if (start < 0 || start >= log.state.size || record.empty() ||
      record.size() > journal::kMaxRecord) {
    return JournalResult::kCreateError;
  }
  std::string name;
  Fd journal = CreateJournal(log, &name);
  if (!journal.Valid()) return JournalResult::kCreateError;
  Reached(LogStep::kJournalCreated);
  auto discard = [&]() {
    journal.Reset();
    (void)journal::Remove(log.dir, name);
    return JournalResult::kCreateError;
  };
  if (!ShareLikeTheLog(journal.Get(), log.state)) return discard();

  // 1. The old bytes and the record, synced; then the header, synced with the folder.
  Header h;
  if (!Save(log, journal.Get(), start, record, &h, buffer) || !DataSync(journal.Get()) ||
      !journal::WriteHeader(journal.Get(), h)) {
    return discard();
  }
  Reached(LogStep::kJournalWritten);
  if (!DataSync(journal.Get()) || !Sync(log.dir)) return discard();
  Reached(LogStep::kJournalSynced);

  // 2. The room the mended text grows into, appended where the kernel says the end is and
  // synced; what others appended before it is carried over behind the mended text.
  bool unreadable = false;
  std::optional<std::string> room_bytes = journal::RoomBytes(journal.Get(), h, buffer, &unreadable);
  if (!room_bytes) return discard();
  GAME_ASSERT(HeaderReadsBack(journal.Get(), h), "rule (2)");
  const Appended room = AppendAtEnd(log.fd, *room_bytes);
  if (!room.whole || !room.joined) {
    TakeBackRoom(log, room);
    return discard();
  }
  h.room_at = static_cast<std::uint64_t>(room.first);
  h.room_end = static_cast<std::uint64_t>(room.end);
  if (!journal::RecordCarried(log.fd, journal.Get(), &h, buffer)) {
    TakeBackRoom(log, room);
    return discard();
  }
  Reached(LogStep::kSpaceReserved);
  GAME_ASSERT(h.room_end != 0 && HeaderReadsBack(journal.Get(), h), "rule (3)");

  // From here on a failure takes the mend back; when others' bytes came behind the room it
  // is finished instead, and then the record is in the log: done (rule 9). If that fails
  // too, the journal stays for the next append or start.
  auto settle = [&]() {
    const journal::Applied applied = journal::Apply(log.fd, journal.Get(), h, buffer);
    if (applied == journal::Applied::kFailed) return JournalResult::kCreateError;
    if (journal::Commit(journal.Get())) {
      journal.Reset();
      (void)journal::Remove(log.dir, name);
    }
    return applied == journal::Applied::kFinished ? JournalResult::kDone
                                                  : JournalResult::kCreateError;
  };

  // 3. The mended text in place, read from the journal: it is longer than the old text and
  // overtakes it.
  if (!SetAppendMode(log.fd, false)) return settle();
  if (!journal::WriteRange(log.fd, h, journal::NewBytes(journal.Get(), h), start,
                           LogStep::kRewriteHalfDone, buffer)) {
    return settle();
  }
  Reached(LogStep::kRewriteDone);
  if (!DataSync(log.fd) || !FlushesOnClose(log.fd, log.state.dev)) return settle();
  Reached(LogStep::kLogSynced);

  // 4. Commit: a journal without its magic proves nothing. Its removal is only tidying up.
  if (!journal::Commit(journal.Get())) return settle();
  Reached(LogStep::kJournalCleared);
  journal.Reset();
  (void)journal::Remove(log.dir, name);
  FileState now;
  if (StatFd(log.fd, &now)) {
    *clean_after = h.carried_len == 0 && now.size == static_cast<off_t>(h.room_end);
    log.state = now;
  }
  return JournalResult::kDone;
}

}  // namespace platform
