#include "logstore/internal/fileio.h"

#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace platform {
namespace {

int RealOpenAt(int dir, const char* path, int flags, mode_t mode) {
  return ::openat(dir, path, flags, mode);
}
int RealFcntl(int fd, int command, long argument) { return ::fcntl(fd, command, argument); }
int RealLock(int fd, struct flock* lock) { return ::fcntl(fd, F_OFD_SETLK, lock); }
int RealStatx(int dir, const char* path, int flags, unsigned mask, struct statx* out) {
  return ::statx(dir, path, flags, mask, out);
}
ssize_t RealReadLinkAt(int dir, const char* path, char* buffer, std::size_t size) {
  return ::readlinkat(dir, path, buffer, size);
}
int RealSyncFileRange(int fd, off_t offset, off_t n, unsigned flags) {
  return ::sync_file_range(fd, offset, n, flags);
}
int RealRenameAt2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
  return ::renameat2(from_dir, from, to_dir, to, flags);
}
int RealPosixLock(int fd, int command, struct flock* lock) { return ::fcntl(fd, command, lock); }

void FromStatx(const struct statx& sx, FileState* out) {
  const FileId id = FileIdOf(sx);
  out->dev = id.dev;
  out->ino = id.ino;
  out->birth_sec = id.birth_sec;
  out->birth_nsec = id.birth_nsec;
  out->mtime_sec = sx.stx_mtime.tv_sec;
  out->mtime_nsec = sx.stx_mtime.tv_nsec;
  out->ctime_sec = sx.stx_ctime.tv_sec;
  out->ctime_nsec = sx.stx_ctime.tv_nsec;
  out->size = static_cast<off_t>(sx.stx_size);
  out->mode = sx.stx_mode;
  out->uid = sx.stx_uid;
  out->gid = sx.stx_gid;
  out->nlink = sx.stx_nlink;
}

// Calls f until it is not interrupted.
template <typename F>
auto Retried(F f) {
  for (;;) {
    auto result = f();
    if (result >= 0 || errno != EINTR) return result;
  }
}

}  // namespace

template <>
SysCalls& Port<SysCalls>::Real() {
  static SysCalls calls{RealOpenAt,        ::close,       ::pread,  ::pwrite,       ::write,
                        ::lseek,           ::fdatasync,   ::fsync,  ::ftruncate,    ::unlinkat,
                        RealStatx,         RealFcntl,     RealLock, RealReadLinkAt, ::fchown,
                        RealSyncFileRange, RealRenameAt2, ::fchmod, RealPosixLock,  ::fstatfs};
  return calls;
}

bool StatFd(int fd, FileState* out) {
  struct statx sx {};
  if (Retried([&] {
        return Sys().statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx);
      }) != 0) {
    return false;
  }
  FromStatx(sx, out);
  return true;
}

namespace {

// How a file system's looks at a file's end meet a write in progress.
enum class EndLook {
  kHole,  // the search for the hole waits for it (ext4, btrfs, tmpfs)
  kRead,  // a read waits for it (XFS)
  kBoth,  // not known: both looks, until they agree
};
struct FileSystemKind {
  EndLook end = EndLook::kBoth;
  bool reports_on_close = true;
};

constexpr long kOverlayMagic = 0x794C7630;

FileSystemKind KindOf(long type) {
  constexpr long kExt4 = 0xEF53, kBtrfs = 0x9123683E, kTmpfs = 0x01021994, kXfs = 0x58465342;
  switch (type) {
    case kExt4:
    case kBtrfs:
    case kTmpfs:
      return {EndLook::kHole, false};
    case kXfs:
      return {EndLook::kRead, false};
    case kOverlayMagic:
      return {EndLook::kBoth, false};
    default:
      return {};
  }
}

// An option's value in a mount's options as /proc/self/mountinfo shows them: commas and
// backslashes escaped with a backslash, white space as octal escapes.
std::string OptionValue(const std::string& options, const std::string& name) {
  std::size_t at = 0;
  while (at < options.size()) {
    const bool ours = options.compare(at, name.size(), name) == 0;
    std::string value;
    std::size_t i = at + (ours ? name.size() : 0);
    for (; i < options.size() && options[i] != ','; ++i) {
      char c = options[i];
      if (c == '\\' && i + 3 < options.size() && options[i + 1] >= '0' && options[i + 1] <= '3') {
        c = static_cast<char>((options[i + 1] - '0') * 64 + (options[i + 2] - '0') * 8 +
                              (options[i + 3] - '0'));
        i += 3;
      } else if (c == '\\' && i + 1 < options.size()) {
        c = options[++i];
      }
      value += c;
    }
    if (ours) return value;
    at = i + 1;
  }
  return {};
}

// The kind of an overlay's upper file system, which holds every file open for writing
// (opening one copies it up): the overlay's own looks are its upper file system's. Found
// through the overlay's mount options ("upperdir="); the overlay's own kind where that
// cannot be told.
FileSystemKind OverlayKind(int fd) {
  struct statx sx {};
  if (Retried([&] { return Sys().statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &sx); }) != 0 ||
      (sx.stx_mask & STATX_MNT_ID) == 0) {
    return KindOf(kOverlayMagic);
  }
  std::FILE* mounts = std::fopen("/proc/self/mountinfo", "re");
  if (mounts == nullptr) return KindOf(kOverlayMagic);
  std::string upper;
  char* line = nullptr;
  std::size_t capacity = 0;
  const std::string id = std::to_string(sx.stx_mnt_id) + " ";
  while (getline(&line, &capacity, mounts) > 0) {
    std::string text(line);
    if (text.compare(0, id.size(), id) != 0) continue;
    // The mount's own line: its super options are its last field, after " - TYPE SOURCE".
    while (!text.empty() && text.back() == '\n') text.pop_back();
    const std::size_t dash = text.find(" - ");
    const std::size_t options = text.rfind(' ');
    if (dash != std::string::npos && options > dash) {
      upper = OptionValue(text.substr(options + 1), "upperdir=");
    }
    break;
  }
  std::free(line);
  std::fclose(mounts);
  struct statfs fs {};
  // A folder named as the mount was given it: only a full path can be looked up from here.
  if (upper.empty() || upper[0] != '/' || ::statfs(upper.c_str(), &fs) != 0 ||
      static_cast<long>(fs.f_type) == kOverlayMagic) {
    return KindOf(kOverlayMagic);
  }
  FileSystemKind kind = KindOf(static_cast<long>(fs.f_type));
  kind.reports_on_close = false;
  return kind;
}

// The kind of the file system that holds fd, asked once for each device a process meets.
FileSystemKind Kind(int fd, std::uint64_t dev) {
  struct Known {
    std::uint64_t dev;
    FileSystemKind kind;
  };
  static std::array<Known, 8> known;
  static std::size_t count = 0;
  static std::mutex guard;
  {
    std::lock_guard<std::mutex> lock(guard);
    for (std::size_t i = 0; i < count; ++i) {
      if (known[i].dev == dev) return known[i].kind;
    }
  }
  struct statfs fs {};
  if (Retried([&] { return Sys().fstatfs(fd, &fs); }) != 0) return {};
  const FileSystemKind kind = static_cast<long>(fs.f_type) == kOverlayMagic
                                  ? OverlayKind(fd)
                                  : KindOf(static_cast<long>(fs.f_type));
  std::lock_guard<std::mutex> lock(guard);
  if (count < known.size()) known[count++] = {dev, kind};
  return kind;
}

// Reads from `at` to the end of fd in calls of a few kilobytes; where it ended, as the
// last call found it (a call that came short); -1 on an error. Where reads wait for writes,
// each call sees whole writes only, so that end is one no write was part way through.
off_t EndByReading(int fd, off_t at) {
  char piece[16 * 1024];
  constexpr int kCalls = 4096;  // 64 MB appended meanwhile at the most
  for (int call = 0; call < kCalls; ++call) {
    const ssize_t n = Retried([&] { return Sys().pread(fd, piece, sizeof piece, at); });
    if (n < 0) return -1;
    at += n;
    if (static_cast<std::size_t>(n) < sizeof piece) return at;
  }
  return -1;
}

}  // namespace

void SizeAfterWholeWrites(int fd, FileState* state) {
  const EndLook look = Kind(fd, state->dev).end;
  if (look == EndLook::kRead) {
    const off_t end = EndByReading(fd, state->size);
    if (end >= 0) state->size = end;
    return;
  }
  // Up to a bound, while others write without a pause.
  constexpr int kRounds = 64;
  for (int round = 0; round < kRounds; ++round) {
    // From the last byte fstat showed: no hole lies before it that the search could stop at.
    const off_t from = std::max<off_t>(0, state->size - 1);
    const off_t hole = Retried([&] { return Sys().lseek(fd, from, SEEK_HOLE); });
    const off_t end = std::max(hole, state->size);
    if (look == EndLook::kHole && hole >= 0) {
      state->size = end;
      return;
    }
    // Where the search does not wait, or failed: an end that a read agrees with (on a kind
    // not known here, whichever of the two waits vouches for it, if either does).
    char byte;
    const ssize_t more = Retried([&] { return Sys().pread(fd, &byte, 1, end); });
    if (more == 0) {
      state->size = end;
      return;
    }
    if (more < 0 || !StatFd(fd, state)) return;
  }
}

bool StatAt(int dir, const char* name, FileState* out) {
  struct statx sx {};
  if (Retried([&] {
        return Sys().statx(dir, name, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx);
      }) != 0) {
    return false;
  }
  FromStatx(sx, out);
  return true;
}

Fd OpenAt(int dir, const char* path, int flags, mode_t mode) {
  return Fd(Retried([&] { return Sys().openat(dir, path, flags, mode); }));
}

bool WriteAt(int fd, std::string_view data, off_t offset) {
  while (!data.empty()) {
    ssize_t n = Sys().pwrite(fd, data.data(), data.size(), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
    offset += n;
  }
  return true;
}

ssize_t ReadAt(int fd, char* buffer, std::size_t n, off_t offset) {
  std::size_t done = 0;
  while (done < n) {
    ssize_t got = Sys().pread(fd, buffer + done, n - done, offset + static_cast<off_t>(done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

bool ReadExactly(int fd, char* buffer, std::size_t n, off_t offset) {
  return ReadAt(fd, buffer, n, offset) == static_cast<ssize_t>(n);
}

Appended AppendAtEnd(int fd, std::string_view data) {
  Appended out;
  out.joined = true;
  while (!data.empty()) {
    ssize_t n = Sys().write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return out;
    // The descriptor's offset is left after the bytes just appended; should it not tell,
    // the size is where they end unless somebody appended in the same instant.
    off_t end = Retried([&] { return Sys().lseek(fd, 0, SEEK_CUR); });
    FileState now;
    if (end < 0 && StatFd(fd, &now)) end = now.size;
    if (end < n) {
      out.joined = false;  // where they went is unknown
      return out;
    }
    if (out.first < 0) {
      out.first = end - n;
    } else if (end - n != out.end) {
      out.joined = false;  // somebody else's bytes came between two pieces
    }
    out.end = end;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  out.whole = true;
  return out;
}

bool Unlink(int dir, const char* name) {
  return Retried([&] { return Sys().unlinkat(dir, name, 0); }) == 0 || errno == ENOENT;
}

bool DataSync(int fd) {
  return Retried([&] { return Sys().fdatasync(fd); }) == 0;
}

bool Sync(int fd) {
  return Retried([&] { return Sys().fsync(fd); }) == 0;
}

bool Truncate(int fd, off_t size) {
  return Retried([&] { return Sys().ftruncate(fd, size); }) == 0;
}

Cut CutIfStillTheEnd(int fd, off_t end, off_t to) {
  // The kernel tells a lease's holder that another open waits for it with a signal, SIGIO
  // unless told otherwise, which would end the program: SIGURG is ignored unless a program
  // asks for it (it tells of a socket's urgent data). The open then waits until the lease
  // is given back, microseconds on.
  if (Retried([&] { return Sys().fcntl(fd, F_SETSIG, SIGURG); }) != 0 ||
      Retried([&] { return Sys().fcntl(fd, F_SETLEASE, F_WRLCK); }) != 0) {
    return Cut::kOthersHaveItOpen;
  }
  FileState now;
  Cut cut = Cut::kFailed;
  if (StatFd(fd, &now)) {
    SizeAfterWholeWrites(fd, &now);
    if (now.size != end) {
      cut = Cut::kNotTheEnd;
    } else if (Truncate(fd, to)) {
      cut = Cut::kCut;
    }
  }
  (void)Retried([&] { return Sys().fcntl(fd, F_SETLEASE, F_UNLCK); });
  return cut == Cut::kCut && !DataSync(fd) ? Cut::kFailed : cut;
}

std::string Filler(std::size_t n) {
  std::string bytes = n % 2 == 1 ? "\n" : "";
  while (bytes.size() < n) bytes += "\r\n";
  return bytes;
}

Fd ReopenInPlace(int fd) {
  // Through the process's own link to the open file: the same file, whatever its path
  // names now.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  Fd again = OpenAt(AT_FDCWD, self.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  FileState first, second;
  if (!again.Valid() || !StatFd(fd, &first) || !StatFd(again.Get(), &second) ||
      !second.SameFile(first) || !S_ISREG(second.mode)) {
    return Fd();
  }
  return again;
}

bool WritesLandInPlace(int fd, off_t at) {
  FileState state;
  if (!StatFd(fd, &state) || state.size > at || !WriteAt(fd, std::string_view("\0", 1), at)) {
    return false;
  }
  return StatFd(fd, &state) && state.size == at + 1;
}

bool FlushesOnClose(int fd, std::uint64_t dev) {
  if (!Kind(fd, dev).reports_on_close) return true;
  int copy = Retried([&] { return Sys().fcntl(fd, F_DUPFD_CLOEXEC, 0); });
  return copy >= 0 && Sys().close(copy) == 0;  // a close is never made again
}

namespace {

struct flock Range(short type, off_t start, off_t length) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  return lock;
}

}  // namespace

LockResult TryLock(int fd, short type, off_t start, off_t length) {
  struct flock lock = Range(type, start, length);
  if (Retried([&] { return Sys().lock(fd, &lock); }) == 0) return LockResult::kTaken;
  if (errno == EAGAIN || errno == EACCES) return LockResult::kBusy;
  return LockResult::kFailed;
}

bool MarkHolder(int fd, off_t at) {
  struct flock lock = Range(F_WRLCK, at, 1);
  return Retried([&] { return Sys().posix_lock(fd, F_SETLK, &lock); }) == 0;
}

pid_t MarkedHolder(int fd, off_t at) {
  struct flock lock = Range(F_WRLCK, at, 1);
  if (Retried([&] { return Sys().posix_lock(fd, F_GETLK, &lock); }) != 0) return 0;
  return lock.l_type == F_UNLCK || lock.l_pid < 0 ? 0 : lock.l_pid;
}

Fd OpenDir(int base, const char* path) {
  Fd dir = OpenAt(base, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (!dir.Valid() && errno == EACCES) dir = OpenAt(base, path, O_PATH | O_DIRECTORY | O_CLOEXEC);
  return dir;
}

bool RenameNoReplace(int dir, const char* from, const char* to) {
  return Retried([&] { return Sys().renameat2(dir, from, dir, to, RENAME_NOREPLACE); }) == 0;
}

bool ChangeMode(int fd, mode_t mode) {
  return Retried([&] { return Sys().fchmod(fd, mode); }) == 0;
}

std::pair<std::string, std::string> SplitPath(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace platform
