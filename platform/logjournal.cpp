// The journal's format, its trust and proof, and applying it (the rules: logjournal.h).
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/checksum.h"
#include "platform/linebreaks.h"
#include "platform/logjournal.h"
#include "platform/logjournal_format.h"
#include "platform/logsteps.h"

namespace platform {

std::string JournalName(const std::string& log_name) { return log_name + "-journal"; }

namespace journal {
namespace {

constexpr char kMagic[8] = {'L', 'O', 'G', 'J', 'R', 'N', 'L', '2'};
constexpr std::size_t kFields = 11;  // 64-bit fields after the magic

// Runs step(done, n) over [0, length) in pieces of at most kChunk; reports `halfway` once
// half is done. False as soon as a step fails.
template <typename Step>
bool InChunks(std::uint64_t length, std::optional<LogStep> halfway, Step step) {
  bool reported = false;
  for (std::uint64_t done = 0; done < length;) {
    auto n = static_cast<std::size_t>(std::min<std::uint64_t>(length - done, kChunk));
    if (!step(static_cast<off_t>(done), n)) return false;
    done += n;
    if (!reported && done >= length / 2) {
      reported = true;
      if (halfway) Reached(*halfway);
    }
  }
  return true;
}

// Copies n bytes from one file to another through buffer.
bool Copy(int from, off_t from_at, int to, off_t to_at, std::uint64_t n,
          std::optional<LogStep> halfway, char* buffer) {
  return InChunks(n, halfway, [&](off_t done, std::size_t piece) {
    return ReadExactly(from, buffer, piece, from_at + done) &&
           WriteAt(to, {buffer, piece}, to_at + done);
  });
}

// Whether a user could write the log itself; a journal that anyone else could have made or
// changed is not trusted, since applying it would put their bytes into the log.
bool CouldWrite(uid_t uid, const FileState& log) {
  if (uid == geteuid() || uid == 0) return true;
  if (uid == log.uid) return (log.mode & S_IWUSR) != 0;
  if ((log.mode & S_IWOTH) != 0) return true;
  if ((log.mode & S_IWGRP) == 0) return false;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* user = nullptr;
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &user) != 0 || user == nullptr) {
    return false;
  }
  int count = 64;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  if (getgrouplist(user->pw_name, user->pw_gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<std::size_t>(count));
    if (getgrouplist(user->pw_name, user->pw_gid, groups.data(), &count) < 0) return false;
  }
  groups.resize(static_cast<std::size_t>(count));
  return std::find(groups.begin(), groups.end(), log.gid) != groups.end();
}

// A regular file with one link (no second name somebody else could write it through),
// owned by somebody who may write the log, and writable by nobody who may not.
bool Trusted(const FileState& j, const FileState& log) {
  if (!S_ISREG(j.mode) || j.nlink != 1 || !CouldWrite(j.uid, log)) return false;
  if ((j.mode & S_IWOTH) != 0 && (log.mode & S_IWOTH) == 0) return false;
  if ((j.mode & S_IWGRP) != 0 && (log.mode & S_IWOTH) == 0 &&
      !(j.gid == log.gid && (log.mode & S_IWGRP) != 0)) {
    return false;
  }
  return true;
}

enum class Proof { kProven, kRefuted, kUnreadable };

// Whether the journal was made for this log, by a mend that did not finish, and is whole.
Proof Prove(int log, const FileState& log_state, int journal, const FileState& j, Header* h,
            char* buffer) {
  char raw[kHeaderSize];
  if (j.size < kHeaderSize) return Proof::kRefuted;
  if (!ReadExactly(journal, raw, kHeaderSize, 0)) return Proof::kUnreadable;
  std::optional<Header> got = Decode(raw);
  if (!got) return Proof::kRefuted;
  *h = *got;
  if (static_cast<std::uint64_t>(j.size - kHeaderSize) != h->BodyLen()) return Proof::kRefuted;
  if (h->dev != log_state.dev || h->ino != log_state.ino ||
      h->birth_sec != static_cast<std::uint64_t>(log_state.birth_sec) ||
      h->birth_nsec != log_state.birth_nsec) {
    return Proof::kRefuted;
  }
  const auto size = static_cast<std::uint64_t>(log_state.size);
  if (size < h->old_size || (h->room_end != 0 && size < h->room_end)) return Proof::kRefuted;
  std::optional<std::uint32_t> prefix = PrefixCrc(log, static_cast<off_t>(h->start), buffer);
  if (!prefix) return Proof::kUnreadable;
  if (*prefix != h->prefix_crc) return Proof::kRefuted;
  std::uint32_t crc = 0;
  bool read = InChunks(h->BodyLen(), std::nullopt, [&](off_t done, std::size_t n) {
    if (!ReadExactly(journal, buffer, n, kHeaderSize + done)) return false;
    crc = Crc32c(buffer, n, crc);
    return true;
  });
  if (!read) return Proof::kUnreadable;
  return crc == h->body_crc ? Proof::kProven : Proof::kRefuted;
}

// A journal whose room may or may not have been appended when the mend ended: the room is
// looked for after the old end. Found and still the log's end: cut. Found with others'
// bytes behind it: the journal is completed as if the mend had recorded the room itself.
// False on an error; *settled when nothing more is to be done.
bool FindRoom(int log, const FileState& log_state, int journal, Header* h, char* buffer,
              bool* settled) {
  *settled = true;
  std::optional<std::string> room = RoomBytes(journal, *h, buffer);
  if (!room) return false;
  constexpr std::uint64_t kLookAt = 16 << 20;  // a room lies right after the old end
  const auto size = static_cast<std::uint64_t>(log_state.size);
  const std::uint64_t n = std::min(size - h->old_size, kLookAt + room->size());
  std::string after(static_cast<std::size_t>(n), '\0');
  if (!ReadExactly(log, after.data(), after.size(), static_cast<off_t>(h->old_size))) return false;
  const std::size_t found = after.find(*room);
  if (found == std::string::npos) return true;  // never appended: the log is as it was
  const std::uint64_t at = h->old_size + found;
  // Cut only while the room is the end, looked at right before the cut: others may append
  // at any moment (what they append in between the look and the cut is the one window).
  FileState now;
  if (!StatFd(log, &now)) return false;
  SizeAfterWholeWrites(log, &now);
  if (at + room->size() == static_cast<std::uint64_t>(now.size)) {
    return Truncate(log, static_cast<off_t>(at)) && DataSync(log);
  }
  // Others appended behind the room: it stays, and the mend is finished.
  if (!Copy(log, static_cast<off_t>(h->old_size), journal, h->CarriedAt(), found, std::nullopt,
            buffer)) {
    return false;
  }
  std::uint32_t crc = h->body_crc;
  if (!InChunks(found, std::nullopt, [&](off_t done, std::size_t piece) {
        if (!ReadExactly(journal, buffer, piece, h->CarriedAt() + done)) return false;
        crc = Crc32c(buffer, piece, crc);
        return true;
      })) {
    return false;
  }
  h->carried_len = found;
  h->room_at = at;
  h->room_end = at + room->size();
  h->body_crc = crc;
  char raw[kHeaderSize];
  Encode(*h, raw);
  if (!DataSync(journal) || !WriteAt(journal, {raw, kHeaderSize}, 0) || !DataSync(journal)) {
    return false;
  }
  *settled = false;
  return true;
}

void Put64(char* out, std::size_t index, std::uint64_t value) {
  std::memcpy(out + 8 + 8 * index, &value, 8);
}
std::uint64_t Get64(const char* raw, std::size_t index) {
  std::uint64_t value;
  std::memcpy(&value, raw + 8 + 8 * index, 8);
  return value;
}

}  // namespace

void Encode(const Header& h, char* out) {
  std::memset(out, 0, kHeaderSize);
  std::memcpy(out, kMagic, 8);
  const std::uint64_t fields[kFields] = {h.dev,      h.ino,      h.birth_sec,  h.birth_nsec,
                                         h.start,    h.old_size, h.record_len, h.room_len,
                                         h.room_end, h.room_at,  h.carried_len};
  for (std::size_t i = 0; i < kFields; ++i) Put64(out, i, fields[i]);
  std::memcpy(out + 96, &h.prefix_crc, 4);
  std::memcpy(out + 100, &h.body_crc, 4);
  const std::uint32_t crc = Crc32c(out, kHeaderSize - 4);
  std::memcpy(out + kHeaderSize - 4, &crc, 4);
}

std::optional<Header> Decode(const char* raw) {
  std::uint32_t crc;
  std::memcpy(&crc, raw + kHeaderSize - 4, 4);
  if (std::memcmp(raw, kMagic, 8) != 0 || crc != Crc32c(raw, kHeaderSize - 4)) return std::nullopt;
  Header h;
  std::uint64_t* fields[kFields] = {&h.dev,      &h.ino,      &h.birth_sec,  &h.birth_nsec,
                                    &h.start,    &h.old_size, &h.record_len, &h.room_len,
                                    &h.room_end, &h.room_at,  &h.carried_len};
  for (std::size_t i = 0; i < kFields; ++i) *fields[i] = Get64(raw, i);
  std::memcpy(&h.prefix_crc, raw + 96, 4);
  std::memcpy(&h.body_crc, raw + 100, 4);
  // Sizes that fit each other and a file.
  constexpr std::uint64_t kMax = std::uint64_t{1} << 62;
  if (h.start >= h.old_size || h.old_size > kMax || h.record_len > kChunk ||
      h.room_len < h.record_len || h.room_len > kMax || h.carried_len > kMax) {
    return std::nullopt;
  }
  if (h.room_end != 0 && h.room_end != h.old_size + h.carried_len + h.room_len) return std::nullopt;
  if (h.room_at != 0 && h.room_at + h.room_len != h.room_end) return std::nullopt;
  return h;
}

std::optional<std::uint32_t> PrefixCrc(int log, off_t start, char* buffer) {
  const off_t from = std::max<off_t>(0, start - kPrefixWindow);
  const auto n = static_cast<std::size_t>(start - from);
  if (!ReadExactly(log, buffer, n, from)) return std::nullopt;
  return Crc32c(buffer, n);
}

std::optional<std::string> RoomBytes(int journal, const Header& h, char* buffer) {
  // The mended old text is longer than the old text by the room less the record. The
  // mended form of one byte more than that, after the byte before them, holds its end (an
  // LF right after a CR adds nothing there, but every other byte adds at least itself).
  const std::uint64_t growth = h.room_len - h.record_len;
  const std::uint64_t from = h.SavedLen() > growth + 1 ? h.SavedLen() - growth - 1 : 0;
  const std::uint64_t n = h.SavedLen() - from;
  if (n > kChunk) return std::nullopt;
  char before = 0;
  if (from > 0 && !ReadExactly(journal, &before, 1, kHeaderSize + static_cast<off_t>(from) - 1)) {
    return std::nullopt;
  }
  if (!ReadExactly(journal, buffer, static_cast<std::size_t>(n),
                   kHeaderSize + static_cast<off_t>(from))) {
    return std::nullopt;
  }
  std::string mended;
  BreakNormaliser normaliser(before);
  normaliser.Feed(buffer, static_cast<std::size_t>(n), mended);
  normaliser.Finish(mended);
  if (mended.size() < growth) return std::nullopt;
  std::string room = mended.substr(mended.size() - static_cast<std::size_t>(growth));
  room.resize(room.size() + h.record_len);
  if (!ReadExactly(journal, room.data() + growth, h.record_len, h.RecordAt())) return std::nullopt;
  return room;
}

bool WriteMended(int log, int journal, const Header& h, char* buffer) {
  BreakNormaliser normaliser;
  std::string out;
  out.reserve(2 * kChunk + 2);
  off_t at = static_cast<off_t>(h.start);
  const bool mended =
      InChunks(h.SavedLen(), LogStep::kRewriteHalfDone, [&](off_t done, std::size_t n) {
        if (!ReadExactly(journal, buffer, n, kHeaderSize + done)) return false;
        out.clear();
        normaliser.Feed(buffer, n, out);
        if (static_cast<std::uint64_t>(done) + n == h.SavedLen()) normaliser.Finish(out);
        if (!WriteAt(log, out, at)) return false;
        at += static_cast<off_t>(out.size());
        return true;
      });
  // The carried bytes, then the record, as they are.
  const std::uint64_t rest = h.carried_len + h.record_len;
  auto from = [&](std::uint64_t i) {
    return i < h.carried_len ? h.CarriedAt() + static_cast<off_t>(i)
                             : h.RecordAt() + static_cast<off_t>(i - h.carried_len);
  };
  const bool carried =
      mended && InChunks(rest, std::nullopt, [&](off_t done, std::size_t n) {
        auto i = static_cast<std::uint64_t>(done);
        std::size_t got = 0;
        while (got < n) {  // the carried bytes and the record lie apart in the journal
          const std::uint64_t here = i + got;
          const std::uint64_t end = here < h.carried_len ? h.carried_len : rest;
          const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(n - got, end - here));
          if (!ReadExactly(journal, buffer + got, piece, from(here))) return false;
          got += piece;
        }
        if (!WriteAt(log, {buffer, n}, at)) return false;
        at += static_cast<off_t>(n);
        return true;
      });
  return carried && static_cast<std::uint64_t>(at) == h.room_end;
}

bool Settle(int log, int journal, const Header& h, char* buffer) {
  FileState now;
  // Written at offsets: a descriptor in append mode would put every write at the end.
  if (!SetAppendMode(log, false) || !StatFd(log, &now)) return false;
  SizeAfterWholeWrites(log, &now);
  if (h.room_at != 0 && static_cast<std::uint64_t>(now.size) == h.room_end) {
    const auto start = static_cast<off_t>(h.start);
    return Copy(journal, kHeaderSize, log, start, h.SavedLen(), LogStep::kRollbackHalfDone,
                buffer) &&
           Copy(journal, h.CarriedAt(), log, static_cast<off_t>(h.old_size), h.carried_len,
                std::nullopt, buffer) &&
           Truncate(log, static_cast<off_t>(h.room_at)) && DataSync(log);
  }
  return WriteMended(log, journal, h, buffer) && DataSync(log);
}

bool Remove(int dir, const std::string& name) {
  if (!Unlink(dir, name.c_str())) return false;
  Reached(LogStep::kJournalRemoved);
  return Sync(dir);
}

}  // namespace journal

JournalResult RecoverJournal(LogFile& log, char* buffer) {
  using namespace journal;
  const std::string name = JournalName(log.name);
  FileState j;
  if (!StatAt(log.dir, name.c_str(), &j)) {
    return errno == ENOENT ? JournalResult::kNone : JournalResult::kOpenError;
  }
  // The log as it is under the lock, not as it was seen before waiting for the lock: others
  // may have appended meanwhile, and the journal's room is cut only while it is the end.
  if (!StatFd(log.fd, &log.state)) return JournalResult::kOpenError;
  SizeAfterWholeWrites(log.fd, &log.state);
  const bool players = j.uid == geteuid();
  auto set_aside = [&]() {  // what may not be applied: removed when it is the player's
    if (players && !S_ISDIR(j.mode)) (void)Remove(log.dir, name);
    return JournalResult::kNone;
  };
  if (!Trusted(j, log.state)) return set_aside();
  Fd journal = OpenAt(log.dir, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  FileState opened;
  if (!journal.Valid() && (errno == EACCES || errno == EPERM)) return set_aside();  // not ours
  if (!journal.Valid() || !StatFd(journal.Get(), &opened)) {
    return errno == ENOENT ? JournalResult::kNone : JournalResult::kOpenError;
  }
  if (!opened.SameFile(j) || !Trusted(opened, log.state)) return set_aside();
  Header h;
  switch (Prove(log.fd, log.state, journal.Get(), opened, &h, buffer)) {
    case Proof::kUnreadable:
      return JournalResult::kOpenError;
    case Proof::kRefuted:
      return set_aside();
    case Proof::kProven:
      break;
  }
  bool settled = false;
  if (h.room_end == 0 && !FindRoom(log.fd, log.state, journal.Get(), &h, buffer, &settled)) {
    return JournalResult::kCreateError;
  }
  if (!settled && !Settle(log.fd, journal.Get(), h, buffer)) return JournalResult::kCreateError;
  // What comes next is appended again: at the true end.
  if (!SetAppendMode(log.fd, true)) return JournalResult::kCreateError;
  journal.Reset();
  if (!Remove(log.dir, name)) return JournalResult::kCreateError;
  if (!StatFd(log.fd, &log.state)) return JournalResult::kOpenError;
  return JournalResult::kDone;
}

}  // namespace platform
