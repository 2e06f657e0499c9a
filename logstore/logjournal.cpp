// The journal's trust and proof, applying it, and what is done with a journal that may not
// be applied (the rules: internal/logjournal.h).
#include "logstore/internal/logjournal.h"

#include <grp.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "base/check.h"
#include "base/users.h"
#include "logstore/internal/checksum.h"
#include "logstore/internal/linebreaks.h"
#include "logstore/internal/logsteps.h"

namespace platform {

std::string JournalName(const std::string& log_name, int k) {
  std::string name = log_name + "-journal";
  if (k > 1) name += "-" + std::to_string(k);
  return name;
}

namespace journal {

// The log's size as it is now, a write of another program in progress counted whole.
std::optional<off_t> CurrentSize(int log) {
  FileState now;
  if (!StatFd(log, &now)) return std::nullopt;
  SizeAfterWholeWrites(log, &now);
  return now.size;
}

bool WriteHeader(int journal, const Header& h) {
  char raw[kHeaderSize];
  Encode(h, raw);
  return WriteAt(journal, {raw, kHeaderSize}, 0);
}

std::optional<std::uint32_t> PrefixCrc(int log, off_t start, char* buffer) {
  const off_t from = std::max<off_t>(0, start - kPrefixWindow);
  std::uint32_t crc = 0;
  ByteStream prefix;
  prefix.Raw(log, from, static_cast<std::uint64_t>(start - from));
  if (!CopyAndSum(prefix, -1, 0, &crc, buffer)) return std::nullopt;
  return crc;
}

std::optional<std::string> RoomBytes(int journal, const Header& h, char* buffer, bool* unreadable) {
  *unreadable = false;
  // The mended old text is longer than the old text by the growth. The mended form of one
  // byte more than that holds its end: an LF right after a CR adds nothing there, but
  // every other byte adds at least itself. The byte before them is read too, so that an
  // LF first is taken for what it is.
  const std::uint64_t growth = h.Growth();
  const std::uint64_t from = h.SavedLen() > growth + 1 ? h.SavedLen() - growth - 1 : 0;
  const std::uint64_t n = h.SavedLen() - from;
  if (n > kChunk) return std::nullopt;
  char before = 0;
  if ((from > 0 && !ReadExactly(journal, &before, 1, kHeaderSize + static_cast<off_t>(from) - 1)) ||
      !ReadExactly(journal, buffer, static_cast<std::size_t>(n),
                   kHeaderSize + static_cast<off_t>(from))) {
    *unreadable = true;
    return std::nullopt;
  }
  std::string mended;
  BreakNormaliser normaliser(before);
  normaliser.Feed(buffer, static_cast<std::size_t>(n), mended);
  normaliser.Finish(mended);
  if (mended.size() < growth) return std::nullopt;
  std::string room = mended.substr(mended.size() - static_cast<std::size_t>(growth));
  room.resize(room.size() + h.record_len);
  if (!ReadExactly(journal, room.data() + growth, h.record_len, h.RecordAt())) {
    *unreadable = true;
    return std::nullopt;
  }
  return room;
}

ByteStream OldBytes(int journal, const Header& h) {
  ByteStream image;
  image.Raw(journal, kHeaderSize, h.SavedLen()).Raw(journal, h.CarriedAt(), h.carried_len);
  return image;
}

ByteStream NewBytes(int journal, const Header& h) {
  ByteStream image;
  image.Mended(journal, kHeaderSize, h.SavedLen(), h.SavedLen() + h.Growth())
      .Raw(journal, h.CarriedAt(), h.carried_len)
      .Raw(journal, h.RecordAt(), h.record_len);
  return image;
}

bool RecordCarried(int log, int journal, Header* h, char* buffer) {
  GAME_ASSERT(h->room_at >= h->old_size && h->room_end == h->room_at + h->room_len, "rule (3)");
  if (!DataSync(log)) return false;  // the room is on the disk before the journal says where
  h->carried_len = h->room_at - h->old_size;
  ByteStream carried;
  carried.Raw(log, static_cast<off_t>(h->old_size), h->carried_len);
  return CopyAndSum(carried, journal, h->CarriedAt(), &h->body_crc, buffer) && DataSync(journal) &&
         WriteHeader(journal, *h) && DataSync(journal);
}

bool WriteRange(int log, const Header& h, ByteStream image, off_t at,
                std::optional<LogStep> halfway, char* buffer) {
  GAME_ASSERT(h.room_end != 0 && static_cast<std::uint64_t>(at) >= h.start &&
                  static_cast<std::uint64_t>(at) + image.Size() <= h.room_end,
              "rule (1)");
  return CopyAndSum(image, log, at, nullptr, buffer, {}, halfway);
}

namespace {

// One pass over the log's [start, end) in pieces cut at units, against the range's old
// bytes (`old_image`) and, when given, its new bytes; whether every unit is one or the
// other (`either`), and whether every unit before room_at is old (`old_first`).
struct Units {
  bool either = true, old_first = true;
};
std::optional<Units> CompareUnits(int log, const Header& h, std::uint64_t end,
                                  ByteStream& old_image, ByteStream* new_image, bool* mismatch,
                                  char* buffer) {
  constexpr std::uint64_t kUnit = 512;
  // Before the room is recorded, all of [start, old_size) comes before it.
  const std::uint64_t room_at = h.room_end != 0 ? h.room_at : h.old_size;
  std::unique_ptr<char[]> old_bytes(new char[kChunk]);
  std::unique_ptr<char[]> new_bytes(new_image != nullptr ? new char[kChunk] : nullptr);
  Units units;
  for (std::uint64_t at = h.start; at < end && (units.either || units.old_first);) {
    // Pieces end on multiples of kChunk (a multiple of the unit), so no unit is split.
    const std::uint64_t to = std::min(end, (at / kChunk + 1) * kChunk);
    const auto n = static_cast<std::size_t>(to - at);
    if (!ReadExactly(log, buffer, n, static_cast<off_t>(at)) ||
        !old_image.Read(old_bytes.get(), n) ||
        (new_image != nullptr && !new_image->Read(new_bytes.get(), n))) {
      *mismatch = old_image.Mismatch() || (new_image != nullptr && new_image->Mismatch());
      return std::nullopt;
    }
    for (std::uint64_t u = at; u < to;) {
      std::uint64_t next = std::min(to, (u / kUnit + 1) * kUnit);
      if (u < room_at && next > room_at) next = room_at;
      const std::size_t i = u - at, len = next - u;
      const bool is_old = std::memcmp(buffer + i, old_bytes.get() + i, len) == 0;
      const bool is_new =
          new_image != nullptr && std::memcmp(buffer + i, new_bytes.get() + i, len) == 0;
      units.either = units.either && (is_old || is_new);
      if (u < room_at) units.old_first = units.old_first && is_old;
      u = next;
    }
    at = to;
  }
  return units;
}

// Whether every unit of the log's range, as far as the log reaches, is its old or its new
// bytes (true when something cannot be read: the check then tells nothing): rule (4),
// checked before a journal is applied in the builds with assertions.
[[maybe_unused]] bool OnlyOldOrNew(int log, int journal, const Header& h, std::uint64_t size,
                                   char* buffer) {
  bool unreadable = false, mismatch = false;
  std::optional<std::string> room = RoomBytes(journal, h, buffer, &unreadable);
  if (!room) return unreadable;
  ByteStream old_image = OldBytes(journal, h);
  old_image.Bytes(std::move(*room));
  ByteStream new_image = NewBytes(journal, h);
  std::optional<Units> units =
      CompareUnits(log, h, std::min(size, h.room_end), old_image, &new_image, &mismatch, buffer);
  return units ? units->either : !mismatch;
}

}  // namespace

Applied Apply(int appending, int journal, const Header& h, char* buffer) {
  // Written at offsets, through a descriptor of its own: one in append mode would put every
  // write at the end.
  Fd in_place = ReopenInPlace(appending);
  if (!in_place.Valid()) return Applied::kFailed;
  const int log = in_place.Get();
  const auto start = static_cast<off_t>(h.start);
  std::optional<off_t> size = CurrentSize(log);
  if (!size) return Applied::kFailed;
  GAME_ASSERT(static_cast<std::uint64_t>(*size) >= h.room_at, "rule (4)");
  GAME_ASSERT(OnlyOldOrNew(log, journal, h, static_cast<std::uint64_t>(*size), buffer),
              "rules (4) and (6)");
  if (static_cast<std::uint64_t>(*size) <= h.room_end) {
    if (!WriteRange(log, h, OldBytes(journal, h), start, LogStep::kRollbackHalfDone, buffer)) {
      return Applied::kFailed;
    }
    // Looked at again right before the cut: what others appended meanwhile is not cut, and
    // the mend is finished instead (every byte of the range is old or new still). The cut
    // itself is made under a lease, which the log's one descriptor can have alone: where
    // another program has the log open, its `>>` could land between the look and the cut,
    // and the mend is finished instead too.
    size = CurrentSize(log);
    if (!size) return Applied::kFailed;
    if (static_cast<std::uint64_t>(*size) <= h.room_end) {
      in_place.Reset();
      switch (CutIfStillTheEnd(appending, *size, static_cast<off_t>(h.room_at))) {
        case Cut::kCut:
          return Applied::kRolledBack;
        case Cut::kFailed:
          return Applied::kFailed;
        case Cut::kNotTheEnd:
        case Cut::kOthersHaveItOpen:
          break;
      }
      in_place = ReopenInPlace(appending);
      if (!in_place.Valid()) return Applied::kFailed;
    }
  }
  const int to = in_place.Get();
  return WriteRange(to, h, NewBytes(journal, h), start, LogStep::kRewriteHalfDone, buffer) &&
                 DataSync(to)
             ? Applied::kFinished
             : Applied::kFailed;
}

bool Commit(int journal) {
  constexpr char kCleared[8] = {};
  return WriteAt(journal, {kCleared, sizeof kCleared}, 0) && DataSync(journal);
}

bool Remove(int dir, const std::string& name) {
  if (!Unlink(dir, name.c_str())) return false;
  Reached(LogStep::kJournalRemoved);
  return Sync(dir);
}

namespace {

// The groups a user is in; empty when the user is not known.
std::vector<gid_t> GroupsOf(uid_t uid) {
  const std::optional<UserEntry> user = FindUser(uid);
  if (!user) return {};
  int count = 64;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  if (getgrouplist(user->name.c_str(), user->group, groups.data(), &count) < 0) {
    groups.resize(static_cast<std::size_t>(count));
    if (getgrouplist(user->name.c_str(), user->group, groups.data(), &count) < 0) return {};
  }
  groups.resize(static_cast<std::size_t>(count));
  return groups;
}

// One entry of a POSIX access ACL as the kernel stores it in "system.posix_acl_access": a
// version (2) and then, little-endian, a tag, permission bits and a user's or group's id.
struct AclEntry {
  std::uint16_t tag = 0, perm = 0;
  std::uint32_t id = 0;
};
constexpr std::uint16_t kAclUserObj = 0x01, kAclUser = 0x02, kAclGroupObj = 0x04, kAclGroup = 0x08,
                        kAclMask = 0x10, kAclOther = 0x20;
constexpr std::uint16_t kAclWrite = 0x02;

// The log's access ACL; none when it has none beyond its mode bits (or it cannot be read:
// then the mode bits are all that is known).
std::optional<std::vector<AclEntry>> AccessAcl(int log) {
  unsigned char raw[4 + 8 * 64];
  const ssize_t n = ::fgetxattr(log, "system.posix_acl_access", raw, sizeof raw);
  if (n < 4 || (n - 4) % 8 != 0) return std::nullopt;
  auto u16 = [&](ssize_t at) { return static_cast<std::uint16_t>(raw[at] | (raw[at + 1] << 8)); };
  auto u32 = [&](ssize_t at) {
    return static_cast<std::uint32_t>(raw[at] | (raw[at + 1] << 8) | (raw[at + 2] << 16)) |
           (static_cast<std::uint32_t>(raw[at + 3]) << 24);
  };
  if (u32(0) != 2) return std::nullopt;
  std::vector<AclEntry> entries;
  for (ssize_t at = 4; at < n; at += 8) entries.push_back({u16(at), u16(at + 2), u32(at + 4)});
  return entries;
}

// Whether an ACL lets a user write, by the kernel's order: the owner's entry, a named
// user's, the groups' (owning group and named ones: write when one of those the user is in
// allows it, and no further look when the user is in any), everybody else's; the mask
// limits all but the owner's and everybody else's.
bool AclLetsWrite(const std::vector<AclEntry>& acl, uid_t uid, const FileState& log) {
  std::uint16_t mask = 0xFFFF;
  for (const AclEntry& e : acl) {
    if (e.tag == kAclMask) mask = e.perm;
  }
  if (uid == log.uid) {
    for (const AclEntry& e : acl) {
      if (e.tag == kAclUserObj) return (e.perm & kAclWrite) != 0;
    }
    return false;
  }
  for (const AclEntry& e : acl) {
    if (e.tag == kAclUser && e.id == uid) return (e.perm & mask & kAclWrite) != 0;
  }
  const std::vector<gid_t> groups = GroupsOf(uid);
  auto in = [&](gid_t gid) { return std::find(groups.begin(), groups.end(), gid) != groups.end(); };
  bool in_a_group = false;
  for (const AclEntry& e : acl) {
    const bool matches = (e.tag == kAclGroupObj && in(log.gid)) || (e.tag == kAclGroup && in(e.id));
    if (!matches) continue;
    in_a_group = true;
    if ((e.perm & mask & kAclWrite) != 0) return true;
  }
  if (in_a_group) return false;
  for (const AclEntry& e : acl) {
    if (e.tag == kAclOther) return (e.perm & kAclWrite) != 0;
  }
  return false;
}

// Whether a user could write the log itself by any means the file system has (its mode
// bits, or its ACL where it has one); a journal that anyone else could have made or changed
// is not trusted, since applying it would put their bytes into the log.
bool CouldWrite(uid_t uid, const FileState& log, int log_fd) {
  if (uid == geteuid() || uid == 0) return true;
  if (std::optional<std::vector<AclEntry>> acl = AccessAcl(log_fd)) {
    return AclLetsWrite(*acl, uid, log);
  }
  if (uid == log.uid) return (log.mode & S_IWUSR) != 0;
  if ((log.mode & S_IWOTH) != 0) return true;
  if ((log.mode & S_IWGRP) == 0) return false;
  const std::vector<gid_t> groups = GroupsOf(uid);
  return std::find(groups.begin(), groups.end(), log.gid) != groups.end();
}

// A regular file with one link (no second name somebody else could write it through),
// owned by somebody who may write the log, and writable by nobody who may not.
bool Trusted(const FileState& j, const FileState& log, int log_fd) {
  if (!S_ISREG(j.mode) || j.nlink != 1 || !CouldWrite(j.uid, log, log_fd)) return false;
  if ((j.mode & S_IWOTH) != 0 && (log.mode & S_IWOTH) == 0) return false;
  if ((j.mode & S_IWGRP) != 0 && (log.mode & S_IWOTH) == 0 &&
      !(j.gid == log.gid && (log.mode & S_IWGRP) != 0)) {
    return false;
  }
  return true;
}

// What the log's bytes say of a journal whose header and body check out (rule 5).
enum class Proof {
  kUnreadable,   // a read failed: nothing is decided
  kRefuted,      // the log is not what the journal describes
  kApply,        // every unit of the range is old or new: roll back or finish
  kRolledBack,   // the log holds the old bytes up to room_at already: nothing to do
  kRoomUnknown,  // the room is not recorded, and the log was not touched: look for it
};

// Whether the journal, whose header is h, was made for this log by a mend that did not
// finish (rule 5). The log's identity is not asked: only its bytes.
Proof Prove(int log, std::uint64_t size, int journal, const FileState& j, const Header& h,
            char* buffer) {
  // A journal longer than its header says is still that header's: the carried bytes are
  // written into it before the header that counts them.
  if (static_cast<std::uint64_t>(j.size - kHeaderSize) < h.BodyLen()) return Proof::kRefuted;
  if (size < h.old_size) return Proof::kRefuted;
  std::optional<std::uint32_t> prefix = PrefixCrc(log, static_cast<off_t>(h.start), buffer);
  if (!prefix) return Proof::kUnreadable;
  if (*prefix != h.prefix_crc) return Proof::kRefuted;
  std::uint32_t crc = 0;
  ByteStream body;
  body.Raw(journal, kHeaderSize, h.BodyLen());
  if (!CopyAndSum(body, -1, 0, &crc, buffer)) return Proof::kUnreadable;
  if (crc != h.body_crc) return Proof::kRefuted;

  bool unreadable = false;
  std::optional<std::string> room = RoomBytes(journal, h, buffer, &unreadable);
  if (!room) return unreadable ? Proof::kUnreadable : Proof::kRefuted;
  bool mismatch = false;
  ByteStream old_image = OldBytes(journal, h);
  if (h.room_end == 0) {  // the log is untouched: its saved bytes are as they were
    std::optional<Units> units =
        CompareUnits(log, h, h.old_size, old_image, nullptr, &mismatch, buffer);
    if (!units) return mismatch ? Proof::kRefuted : Proof::kUnreadable;
    return units->old_first ? Proof::kRoomUnknown : Proof::kRefuted;
  }
  old_image.Bytes(std::move(*room));
  ByteStream new_image = NewBytes(journal, h);
  const std::uint64_t end = std::min(size, h.room_end);
  std::optional<Units> units = CompareUnits(log, h, end, old_image, &new_image, &mismatch, buffer);
  if (!units) return mismatch ? Proof::kRefuted : Proof::kUnreadable;
  if (size >= h.room_at && units->either) return Proof::kApply;
  if (units->old_first) return Proof::kRolledBack;
  return Proof::kRefuted;
}

// The longest piece of the room that lies right after the old end and ends at a sector
// boundary, with more of the log behind it; 0 when there is none.
std::uint64_t RoomPiece(const std::string& after, const std::string& room, std::uint64_t old_size) {
  constexpr std::uint64_t kSector = 512;
  std::uint64_t best = 0;
  for (std::uint64_t k = kSector - old_size % kSector; k < room.size() && k < after.size();
       k += kSector) {
    if (room.compare(0, static_cast<std::size_t>(k), after, 0, static_cast<std::size_t>(k)) != 0) {
      break;
    }
    best = k;
  }
  return best;
}

// A journal whose room was not recorded: the room is looked for right after the old end.
// Not found: the log is as it was. Found and the end: cut (rule 1). Found with others'
// bytes behind it: recorded, so that the mend can be finished (*recorded).
bool FindRoom(int log, std::uint64_t size, int journal, Header* h, char* buffer, bool* recorded,
              int looks = 0) {
  *recorded = false;
  bool unreadable = false;
  std::optional<std::string> room = RoomBytes(journal, *h, buffer, &unreadable);
  if (!room) return false;
  constexpr std::uint64_t kLookAt = 16 << 20;  // a room lies right after the old end
  const std::uint64_t n = std::min(size - h->old_size, kLookAt + room->size());
  std::string after(static_cast<std::size_t>(n), '\0');
  if (!ReadExactly(log, after.data(), after.size(), static_cast<off_t>(h->old_size))) return false;
  const std::size_t found = after.find(*room);
  if (found == std::string::npos) {
    // A power cut can leave the room's first sectors only: a piece of it right after the
    // old end that is the log's end, cut at a sector boundary, is cut like the whole room
    // (rule 1).
    constexpr std::uint64_t kSector = 512;
    const bool piece_is_the_end = !after.empty() && after.size() < room->size() &&
                                  size % kSector == 0 && room->compare(0, after.size(), after) == 0;
    if (piece_is_the_end) {
      switch (CutIfStillTheEnd(log, static_cast<off_t>(size), static_cast<off_t>(h->old_size))) {
        case Cut::kCut:
          return true;
        case Cut::kFailed:
          return false;
        case Cut::kNotTheEnd: {  // others appended meanwhile: looked at again
          std::optional<off_t> now = CurrentSize(log);
          if (!now || looks >= 3) return false;
          return FindRoom(log, static_cast<std::uint64_t>(*now), journal, h, buffer, recorded,
                          looks + 1);
        }
        case Cut::kOthersHaveItOpen:
          break;
      }
    }
    // A piece of the room cut by the disk at a sector boundary, with others' bytes appended
    // behind it after the power cut: it cannot be cut (rule 1), and left as it is it would
    // repeat the log's last bytes and glue a piece of the game's line to their first line.
    // The journal is narrowed to that piece (the record cut where the disk cut it, as a
    // plain append's line would be) and recorded, so that the mend is finished in it.
    const std::uint64_t piece = RoomPiece(after, *room, h->old_size);
    if (piece > h->Growth()) {
      Header narrowed = *h;
      narrowed.record_len = piece - h->Growth();
      narrowed.room_len = piece;
      narrowed.room_at = h->old_size;
      narrowed.room_end = h->old_size + piece;
      ByteStream body;
      body.Raw(journal, kHeaderSize, narrowed.SavedLen() + narrowed.record_len);
      narrowed.body_crc = 0;
      if (!CopyAndSum(body, -1, 0, &narrowed.body_crc, buffer)) return false;
      if (!RecordCarried(log, journal, &narrowed, buffer)) return false;
      *h = narrowed;
      *recorded = true;
      return true;
    }
    // A piece too short to hold the mended text (others' bytes behind it), or one at the
    // end that cannot be cut while others have the log open: overwritten with empty lines,
    // so that neither a second copy of the log's last bytes nor a piece of the game's line
    // stays, and what follows begins a line of its own.
    const std::uint64_t fill = piece > 0 ? piece : piece_is_the_end ? after.size() : 0;
    if (fill > 0) {
      Fd in_place = ReopenInPlace(log);
      return in_place.Valid() &&
             WriteAt(in_place.Get(), Filler(static_cast<std::size_t>(fill)),
                     static_cast<off_t>(h->old_size)) &&
             DataSync(in_place.Get());
    }
    return true;
  }
  h->room_at = h->old_size + found;
  h->room_end = h->room_at + room->size();
  // Cut only while the room is the end, looked at right before the cut, under a lease;
  // otherwise recorded, and the mend finished.
  switch (CutIfStillTheEnd(log, static_cast<off_t>(h->room_end), static_cast<off_t>(h->room_at))) {
    case Cut::kCut:
      return true;
    case Cut::kFailed:
      return false;
    case Cut::kNotTheEnd:
    case Cut::kOthersHaveItOpen:
      break;
  }
  if (!RecordCarried(log, journal, h, buffer)) return false;
  *recorded = true;
  return true;
}

// What became of a name.
struct Outcome {
  JournalResult result = JournalResult::kNone;
  bool held = false;  // something still bears the name
};

// Renames the player's journal that may not be applied to a name that says so (rule 8).
bool SetAside(int dir, const std::string& name, const std::string& log_name) {
  const std::string base = log_name + "-journal-not-applied";
  for (int k = 1; k <= kJournalNames; ++k) {
    const std::string aside = k == 1 ? base : base + "-" + std::to_string(k);
    if (RenameNoReplace(dir, name.c_str(), aside.c_str())) return Sync(dir);
    if (errno != EEXIST) return false;
  }
  return false;
}

Outcome RecoverName(LogFile& log, const std::string& name, char* buffer) {
  FileState j;
  if (!StatAt(log.dir, name.c_str(), &j)) {
    return {errno == ENOENT ? JournalResult::kNone : JournalResult::kOpenError, false};
  }
  const bool players = j.uid == geteuid();
  // What may not be applied: the player's is set aside (a folder stays where it is), and
  // another user's is left alone.
  auto not_applied = [&]() -> Outcome {
    const bool moved = players && !S_ISDIR(j.mode) && SetAside(log.dir, name, log.name);
    FileState still;
    GAME_ASSERT(moved || !StatAt(log.dir, name.c_str(), &still) || still.ino == j.ino,
                "rule (8): a journal that cannot be applied is never removed");
    return {JournalResult::kNone, !moved};
  };
  if (!Trusted(j, log.state, log.fd)) return not_applied();
  Fd journal = OpenAt(log.dir, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (!journal.Valid() && (errno == EACCES || errno == EPERM)) return not_applied();
  FileState opened;
  if (!journal.Valid() || !StatFd(journal.Get(), &opened)) {
    return {errno == ENOENT ? JournalResult::kNone : JournalResult::kOpenError, true};
  }
  if (!opened.SameFile(j) || !Trusted(opened, log.state, log.fd)) return not_applied();

  // A journal whose header was never written, or is cleared, proves nothing and never
  // touched the log (rule 7): the player's is removed. A file shorter than a header is one
  // cut short before its header when it holds nothing but zeros.
  std::string raw(static_cast<std::size_t>(std::min<off_t>(opened.size, kHeaderSize)), '\0');
  if (!ReadExactly(journal.Get(), raw.data(), raw.size(), 0)) {
    return {JournalResult::kOpenError, true};
  }
  Header h;
  HeaderKind kind = HeaderKind::kForeign;
  if (raw.size() == static_cast<std::size_t>(kHeaderSize)) {
    kind = Decode(raw.data(), &h);
  } else if (raw.find_first_not_of('\0') == std::string::npos) {
    kind = HeaderKind::kCleared;
  }
  if (kind == HeaderKind::kCleared) {
    journal.Reset();
    if (!players) return {JournalResult::kNone, true};
    return {Remove(log.dir, name) ? JournalResult::kNone : JournalResult::kCreateError, false};
  }
  if (kind == HeaderKind::kForeign) return not_applied();

  std::optional<off_t> size = CurrentSize(log.fd);
  if (!size) return {JournalResult::kOpenError, true};
  const auto log_size = static_cast<std::uint64_t>(*size);
  switch (Prove(log.fd, log_size, journal.Get(), opened, h, buffer)) {
    case Proof::kUnreadable:
      return {JournalResult::kOpenError, true};
    case Proof::kRefuted:
      return not_applied();
    case Proof::kRolledBack:
      break;
    case Proof::kRoomUnknown: {
      bool recorded = false;
      if (!FindRoom(log.fd, log_size, journal.Get(), &h, buffer, &recorded)) {
        return {JournalResult::kCreateError, true};
      }
      if (recorded && Apply(log.fd, journal.Get(), h, buffer) == Applied::kFailed) {
        return {JournalResult::kCreateError, true};
      }
      break;
    }
    case Proof::kApply:
      GAME_ASSERT(Trusted(opened, log.state, log.fd) && h.room_end != 0, "rule (5)");
      if (Apply(log.fd, journal.Get(), h, buffer) == Applied::kFailed) {
        return {JournalResult::kCreateError, true};
      }
      break;
  }
  if (!Commit(journal.Get())) {
    return {JournalResult::kCreateError, true};
  }
  journal.Reset();
  // Removing is tidying up; another user's committed journal is theirs to remove.
  const bool removed = players && Remove(log.dir, name);
  return {JournalResult::kDone, !removed};
}

}  // namespace
}  // namespace journal

bool MayWriteLog(uid_t uid, const FileState& log, int log_fd) {
  return journal::CouldWrite(uid, log, log_fd);
}

JournalResult RecoverJournal(LogFile& log, ChunkBuffer& buffer) {
  // Nothing at the first name, the one look of every append: nothing to do.
  FileState first;
  if (!StatAt(log.dir, JournalName(log.name).c_str(), &first)) {
    return errno == ENOENT ? JournalResult::kNone : JournalResult::kOpenError;
  }
  // The log as it is under the lock, not as it was seen before waiting for the lock.
  if (!StatFd(log.fd, &log.state)) return JournalResult::kOpenError;
  JournalResult result = JournalResult::kNone;
  for (int k = 1; k <= kJournalNames; ++k) {
    const journal::Outcome got = journal::RecoverName(log, JournalName(log.name, k), buffer.Get());
    if (got.result == JournalResult::kOpenError || got.result == JournalResult::kCreateError) {
      return got.result;
    }
    if (got.result == JournalResult::kDone) result = JournalResult::kDone;
    if (k == 1 && !got.held) break;  // the other names are used only while this one is held
  }
  if (!StatFd(log.fd, &log.state)) return JournalResult::kOpenError;
  return result;
}

}  // namespace platform
