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

// Takes back a room that could not be recorded (rule 9): cut while it is the log's end
// (under a lease: `in_place` is closed for it); with others' bytes behind it, or others
// having the log open, overwritten with empty lines, so that neither the game's line nor a
// second copy of the log's last bytes stays. A room in several pieces is left: where they
// went between others' bytes is not known.
void TakeBackRoom(const LogFile& log, Fd& in_place, const Appended& room) {
  if (room.first < 0 || !room.joined) return;
  std::optional<off_t> size = journal::CurrentSize(log.fd);
  if (!size) return;
  if (*size <= room.end) {
    in_place.Reset();
    switch (CutIfStillTheEnd(log.fd, *size, room.first)) {
      case Cut::kCut:
      case Cut::kFailed:
        return;
      case Cut::kNotTheEnd:
      case Cut::kOthersHaveItOpen:
        break;
    }
    in_place = ReopenInPlace(log.fd);
    if (!in_place.Valid()) return;
  }
  if (WriteAt(in_place.Get(), Filler(static_cast<std::size_t>(room.end - room.first)),
              room.first)) {
    (void)DataSync(in_place.Get());
  }
}

// Where a mend is, checked at every step against the one state the rules allow it to come
// from (in the builds with assertions), so that a step taken out of order ends the process
// there. A failure may settle the mend from any state once the room is recorded.
enum class MendState {
  kNoJournal,
  kJournalMade,
  kJournalSynced,  // rule (2): from here on the log may be touched
  kRoomRecorded,   // rule (3): from here on the rewrite may start
  kRewritten,      // rule (4): every unit old or new
  kLogSynced,      // rule (7): from here on the journal may be committed
  kCommitted,
  kSettled,  // rules (6), (9): rolled back or finished after a failure
};
class MendProgress {
 public:
  void To(MendState next) {
    GAME_ASSERT(Allowed(next), "rules (2), (3), (4), (7), (9): a step out of order");
    state_ = next;
  }
  MendState Get() const { return state_; }

 private:
  bool Allowed(MendState next) const {
    if (next == MendState::kSettled) return state_ >= MendState::kRoomRecorded;
    return static_cast<int>(next) == static_cast<int>(state_) + 1;
  }
  MendState state_ = MendState::kNoJournal;
};

}  // namespace

JournalResult Mend(LogFile& log, off_t start, std::string_view record, char* buffer,
                   bool* clean_after) {
  *clean_after = false;
  if (start < 0 || start >= log.state.size || record.empty() ||
      record.size() > journal::kMaxRecord) {
    return JournalResult::kCreateError;
  }
  // The rewrite's writes land at offsets, through a descriptor of their own (an append-only
  // file refuses one: it is not mended).
  Fd in_place = ReopenInPlace(log.fd);
  if (!in_place.Valid()) return JournalResult::kNotMended;
  std::string name;
  Fd journal = CreateJournal(log, &name);
  if (!journal.Valid()) return JournalResult::kNotMended;
  MendProgress progress;
  progress.To(MendState::kJournalMade);
  Reached(LogStep::kJournalCreated);
  // Nothing of the log was rewritten yet: only the journal goes (rule 9).
  auto discard = [&](JournalResult result) {
    GAME_ASSERT(progress.Get() < MendState::kRoomRecorded, "rule (9)");
    journal.Reset();
    (void)journal::Remove(log.dir, name);
    return result;
  };
  // The journal, opened as the log's second descriptor is, shows whether this file system
  // puts writes at offsets where they are aimed, before the log is written so.
  if (!ShareLikeTheLog(journal.Get(), log.state) ||
      !WritesLandInPlace(journal.Get(), kHeaderSize - 1)) {
    return discard(JournalResult::kNotMended);
  }

  // 1. The old bytes and the record, synced; then the header, synced with the folder.
  Header h;
  if (!Save(log, journal.Get(), start, record, &h, buffer) || !DataSync(journal.Get()) ||
      !journal::WriteHeader(journal.Get(), h)) {
    return discard(JournalResult::kNotMended);
  }
  Reached(LogStep::kJournalWritten);
  if (!DataSync(journal.Get()) || !Sync(log.dir)) return discard(JournalResult::kNotMended);
  progress.To(MendState::kJournalSynced);
  Reached(LogStep::kJournalSynced);

  // 2. The room the mended text grows into, appended where the kernel says the end is and
  // synced; what others appended before it is carried over behind the mended text.
  bool unreadable = false;
  std::optional<std::string> room_bytes = journal::RoomBytes(journal.Get(), h, buffer, &unreadable);
  if (!room_bytes) return discard(JournalResult::kNotMended);
  GAME_ASSERT(progress.Get() == MendState::kJournalSynced && HeaderReadsBack(journal.Get(), h),
              "rule (2)");
  const Appended room = AppendAtEnd(log.fd, *room_bytes);
  if (!room.whole || !room.joined) {
    TakeBackRoom(log, in_place, room);
    return discard(JournalResult::kCreateError);
  }
  h.room_at = static_cast<std::uint64_t>(room.first);
  h.room_end = static_cast<std::uint64_t>(room.end);
  if (!journal::RecordCarried(log.fd, journal.Get(), &h, buffer)) {
    TakeBackRoom(log, in_place, room);
    return discard(JournalResult::kCreateError);
  }
  progress.To(MendState::kRoomRecorded);
  Reached(LogStep::kSpaceReserved);
  GAME_ASSERT(h.room_end != 0 && HeaderReadsBack(journal.Get(), h), "rule (3)");

  // From here on a failure takes the mend back; when others' bytes came behind the room it
  // is finished instead, and then the record is in the log: done (rule 9). If that fails
  // too, the journal stays for the next append or start.
  auto settle = [&]() {
    progress.To(MendState::kSettled);
    in_place.Reset();  // a rollback's cut needs the log's one descriptor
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
  if (!journal::WriteRange(in_place.Get(), h, journal::NewBytes(journal.Get(), h), start,
                           LogStep::kRewriteHalfDone, buffer)) {
    return settle();
  }
  progress.To(MendState::kRewritten);
  Reached(LogStep::kRewriteDone);
  if (!DataSync(in_place.Get()) || !FlushesOnClose(in_place.Get(), log.state.dev)) {
    return settle();
  }
  progress.To(MendState::kLogSynced);
  Reached(LogStep::kLogSynced);

  // 4. Commit: a journal without its magic proves nothing. Its removal is only tidying up.
  GAME_ASSERT(progress.Get() == MendState::kLogSynced, "rule (7)");
  if (!journal::Commit(journal.Get())) return settle();
  progress.To(MendState::kCommitted);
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
