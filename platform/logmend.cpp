// Mending stray line breaks in place under the journal (the rules: logjournal.h).
#include <unistd.h>

#include <algorithm>

#include "platform/checksum.h"
#include "platform/linebreaks.h"
#include "platform/logjournal.h"
#include "platform/logjournal_format.h"
#include "platform/logsteps.h"

namespace platform {
namespace {

using journal::Header;
using journal::kHeaderSize;

// Asks the kernel to start writing a range to the disk now, so that the sync at the end of
// a long mend has little left to wait for. Only a hint: the sync is what counts.
void StartWriteback(int fd, off_t offset, off_t length) {
  (void)Sys().sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE);
}

constexpr off_t kWritebackPiece = 8 << 20;

// Saves the log's [start, size) and the record in the journal and fills in what the header
// says of them; false on an error.
bool Save(const LogFile& log, int journal, off_t start, std::string_view record, Header* h,
          char* buffer) {
  const off_t length = log.state.size - start;
  GrowthCounter growth;
  std::uint32_t crc = 0;
  bool reported = false;
  off_t flushed = 0;
  for (off_t done = 0; done < length;) {
    const auto n = static_cast<std::size_t>(std::min<off_t>(length - done, kChunk));
    if (!ReadExactly(log.fd, buffer, n, start + done) ||
        !WriteAt(journal, {buffer, n}, kHeaderSize + done)) {
      return false;
    }
    crc = Crc32c(buffer, n, crc);
    growth.Feed(buffer, n);
    done += static_cast<off_t>(n);
    if (done - flushed >= kWritebackPiece) {
      StartWriteback(journal, kHeaderSize + flushed, done - flushed);
      flushed = done;
    }
    if (!reported && done >= length / 2) {
      reported = true;
      Reached(LogStep::kJournalHalfWritten);
    }
  }
  if (!WriteAt(journal, record, kHeaderSize + length)) return false;
  std::optional<std::uint32_t> prefix = journal::PrefixCrc(log.fd, start, buffer);
  if (!prefix) return false;
  h->dev = log.state.dev;
  h->ino = log.state.ino;
  h->birth_sec = static_cast<std::uint64_t>(log.state.birth_sec);
  h->birth_nsec = log.state.birth_nsec;
  h->start = static_cast<std::uint64_t>(start);
  h->old_size = static_cast<std::uint64_t>(log.state.size);
  h->record_len = record.size();
  h->room_len = growth.Finish() + record.size();
  h->prefix_crc = *prefix;
  h->body_crc = Crc32c(record.data(), record.size(), crc);
  return true;
}

bool WriteHeader(int journal, const Header& h) {
  char raw[kHeaderSize];
  journal::Encode(h, raw);
  return WriteAt(journal, {raw, kHeaderSize}, 0);
}

// Cuts a room that came back incomplete, when it is still the log's end.
void TakeBackRoom(const LogFile& log, const Appended& room) {
  FileState now;
  if (room.first < 0 || !room.joined || !StatFd(log.fd, &now)) return;
  SizeAfterWholeWrites(log.fd, &now);
  if (now.size != room.end) return;
  if (Truncate(log.fd, room.first)) (void)DataSync(log.fd);
}

}  // namespace

JournalResult Mend(LogFile& log, off_t start, std::string_view record, char* buffer,
                   bool* clean_after) {
  *clean_after = false;
  if (start < 0 || start >= log.state.size) return JournalResult::kCreateError;
  const std::string name = JournalName(log.name);
  Fd journal = OpenAt(log.dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      log.state.mode & 0666);
  if (!journal.Valid()) return JournalResult::kCreateError;  // the name is taken
  Reached(LogStep::kJournalCreated);
  // Whoever shares the log through its group can apply the journal too.
  (void)Sys().fchown(journal.Get(), static_cast<uid_t>(-1), log.state.gid);
  auto discard = [&]() {
    journal.Reset();
    (void)journal::Remove(log.dir, name);
    return JournalResult::kCreateError;
  };

  // 1. The old bytes and the record, synced; then the header, synced with the folder.
  Header h;
  if (!Save(log, journal.Get(), start, record, &h, buffer) || !DataSync(journal.Get()) ||
      !WriteHeader(journal.Get(), h)) {
    return discard();
  }
  Reached(LogStep::kJournalWritten);
  if (!DataSync(journal.Get()) || !Sync(log.dir)) return discard();
  Reached(LogStep::kJournalSynced);

  // 2. The room the mended text grows into, appended where the kernel says the end is;
  // what others appended before it is carried over behind the mended text.
  std::optional<std::string> room_bytes = journal::RoomBytes(journal.Get(), h, buffer);
  if (!room_bytes) return discard();
  const Appended room = AppendAtEnd(log.fd, *room_bytes);
  if (!room.whole || !room.joined) {
    TakeBackRoom(log, room);
    return discard();
  }
  h.room_at = static_cast<std::uint64_t>(room.first);
  h.room_end = static_cast<std::uint64_t>(room.end);
  h.carried_len = h.room_at - h.old_size;
  std::uint32_t crc = h.body_crc;
  bool carried = true;
  for (std::uint64_t done = 0; carried && done < h.carried_len;) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(h.carried_len - done, kChunk));
    carried = ReadExactly(log.fd, buffer, n, static_cast<off_t>(h.old_size + done)) &&
              WriteAt(journal.Get(), {buffer, n}, h.CarriedAt() + static_cast<off_t>(done));
    crc = Crc32c(buffer, n, crc);
    done += n;
  }
  h.body_crc = crc;
  if (!carried || !DataSync(journal.Get()) || !WriteHeader(journal.Get(), h) ||
      !DataSync(journal.Get())) {
    TakeBackRoom(log, room);
    return discard();
  }
  Reached(LogStep::kSpaceReserved);

  // From here on a failure takes the mend back (or finishes it, when others' bytes came
  // behind the room); if that fails too, the journal stays for the next append or start.
  auto settle = [&]() {
    if (journal::Settle(log.fd, journal.Get(), h, buffer)) discard();
    return JournalResult::kCreateError;
  };

  // 3. The mended text in place: the old bytes are read back from the journal, since the
  // mended text is longer and overtakes them.
  if (!SetAppendMode(log.fd, false)) return settle();
  if (!journal::WriteMended(log.fd, journal.Get(), h, buffer)) return settle();
  Reached(LogStep::kRewriteDone);
  if (!DataSync(log.fd) || !FlushesOnClose(log.fd)) return settle();
  Reached(LogStep::kLogSynced);

  // 4. Commit: a journal without its magic proves nothing. Its removal is only tidying up.
  if (!WriteAt(journal.Get(), std::string_view("\0\0\0\0\0\0\0\0", 8), 0) ||
      !DataSync(journal.Get())) {
    return settle();
  }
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
