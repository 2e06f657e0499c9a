// Appending a line to the game log: finding the file, the lock, the look at its breaks,
// and the append itself. The system calls are in fileio, the mend and its journal in
// logjournal, the breaks in linebreaks.
#include "logstore/logstore.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "logstore/internal/fileio.h"
#include "logstore/internal/linebreaks.h"
#include "logstore/internal/logjournal.h"
#include "logstore/internal/logmend.h"
#include "logstore/internal/logsteps.h"

namespace platform {
namespace {

constexpr int kMaxLinks = 8;  // links followed one after another

// Why an operation on the log failed; the public functions turn it into the file error
// that names the path.
struct Failure {
  enum Kind { kOpen, kCreate } kind;
};
[[noreturn]] void FailOpen() { throw Failure{Failure::kOpen}; }
[[noreturn]] void FailCreate() { throw Failure{Failure::kCreate}; }

// What the caller asked for the operation under way (one at a time: the program appends
// from its one thread).
const logstore::Options* g_options = nullptr;
const logstore::Options& Options() {
  static const logstore::Options defaults;
  return g_options != nullptr ? *g_options : defaults;
}

// ---------------------------------------------------------------------------------------
// Where a path leads

struct Target {
  Fd dir;            // the folder that holds it
  std::string name;  // its name there
  bool exists = false;
  bool via_link = false;
  FileState state;  // when it exists
};

// A link is followed only when it belongs to the user running the program or to root: the
// rule that the kernel's protected_symlinks applies in shared folders, here everywhere, so
// that nobody else can point the log at one of the user's files.
bool LinkTrusted(const FileState& link) { return link.uid == geteuid() || link.uid == 0; }

bool Usable(const Target& t) {
  return t.dir.Valid() && !t.name.empty() && t.name != "." && t.name != "..";
}

// The folder and last name of a host path; none when the name cannot be a file's, or the
// folder is a per-user folder that is not the user's.
std::optional<Target> Parent(const std::string& host) {
  auto [dir_path, name] = SplitPath(host);
  if (Options().refused_folder && Options().refused_folder(dir_path)) return std::nullopt;
  Target t;
  t.dir = OpenDir(AT_FDCWD, dir_path.c_str());
  t.name = std::move(name);
  if (!Usable(t)) return std::nullopt;
  return t;
}

enum class Step { kDone, kFollowed, kRefused };

// When t names a symbolic link: follows it if it may be followed. The link is looked at
// through a descriptor of its own, so the link that is judged is the link that is read.
Step FollowLink(Target& t, int links) {
  Fd probe = OpenAt(t.dir.Get(), t.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  FileState link;
  if (!probe.Valid() || !StatFd(probe.Get(), &link) || !S_ISLNK(link.mode)) return Step::kDone;
  if (links >= kMaxLinks || !LinkTrusted(link)) return Step::kRefused;
  char target[PATH_MAX];
  ssize_t n;
  do {
    n = Sys().readlinkat(probe.Get(), "", target, sizeof target);
  } while (n < 0 && errno == EINTR);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) return Step::kRefused;
  auto [next_dir, next_name] = SplitPath(std::string(target, static_cast<std::size_t>(n)));
  t.dir = OpenDir(target[0] == '/' ? AT_FDCWD : t.dir.Get(), next_dir.c_str());
  t.name = std::move(next_name);
  t.via_link = true;
  return Usable(t) ? Step::kFollowed : Step::kRefused;
}

// Where a host path leads, link by link; none when it cannot lead to a file the log code
// may touch.
std::optional<Target> Resolve(const std::string& host) {
  std::optional<Target> t = Parent(host);
  for (int links = 0; t; ++links) {
    Fd probe = OpenAt(t->dir.Get(), t->name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (!probe.Valid()) return errno == ENOENT ? std::move(t) : std::nullopt;
    if (!StatFd(probe.Get(), &t->state)) return std::nullopt;
    t->exists = true;
    if (!S_ISLNK(t->state.mode)) return t;
    t->exists = false;
    if (FollowLink(*t, links) == Step::kRefused) return std::nullopt;
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------
// Opening and locking

// The log, open for reading and appending.
struct OpenLog {
  Target where;
  Fd fd;
  FileState state;

  LogFile View() const { return LogFile{where.dir.Get(), where.name, fd.Get(), state}; }
};

// How long the kernel lets a lease's holder take to give it back (/proc/sys/fs/
// lease-break-time, 45 s by default), and a second more.
SteadyClock::duration LeaseBreakTime() {
  long seconds = 45;
  if (std::FILE* f = std::fopen("/proc/sys/fs/lease-break-time", "re")) {
    if (std::fscanf(f, "%ld", &seconds) != 1) seconds = 45;
    std::fclose(f);
  }
  return std::chrono::seconds(std::clamp(seconds, 0L, 3600L) + 1);
}

// A regular file that cannot be opened for writing: whether it could be read decides
// between the two file errors.
[[noreturn]] void FailUnwritable(const Target& t) {
  Fd reader = OpenAt(t.dir.Get(), t.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (reader.Valid()) FailCreate();
  FailOpen();
}

// Opens the existing regular file at host for reading and appending. A quiet caller only
// wants the file if it can have it: none instead of an error.
std::optional<OpenLog> Open(const std::string& host, bool quiet) {
  std::optional<Target> t = Parent(host);
  if (!t) {
    if (quiet) return std::nullopt;
    FailOpen();
  }
  // Opened without following a link (a FIFO opens without waiting and is refused below);
  // a link is looked at and, if it may be, followed. O_APPEND: the kernel puts every
  // write at the true end, after whatever others appended.
  Fd fd;
  SteadyClock& clock = Port<SteadyClock>::Get();
  std::optional<SteadyClock::time_point> lease_deadline;
  for (int links = 0;; ++links) {
    fd = OpenAt(t->dir.Get(), t->name.c_str(),
                O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd.Valid()) break;
    const int error = errno;
    if (error == ELOOP && links <= kMaxLinks && FollowLink(*t, links) == Step::kFollowed) continue;
    // A lease another process holds on the log (an NFS delegation, a Samba oplock, an
    // F_SETLEASE): the open broke it, and its holder has the kernel's lease-break time to
    // give it back, after which the kernel takes it. Opened again until then, windows alive.
    if (error == EWOULDBLOCK) {
      if (!lease_deadline) lease_deadline = clock.Now() + LeaseBreakTime();
      if (clock.Now() < *lease_deadline) {
        if (Options().while_waiting) Options().while_waiting();
        clock.Sleep(std::chrono::milliseconds(10));
        --links;
        continue;
      }
    }
    if (quiet) return std::nullopt;
    if (error == EACCES || error == EPERM || error == EROFS || error == ETXTBSY) {
      FailUnwritable(*t);
    }
    FailOpen();
  }
  OpenLog log{std::move(*t), std::move(fd), {}};
  if (!StatFd(log.fd.Get(), &log.state) || !S_ISREG(log.state.mode)) {
    if (quiet) return std::nullopt;
    FailOpen();
  }
  // A read-only file stays as it is, even for the superuser (who could write it anyway).
  if ((log.state.mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    if (quiet) return std::nullopt;
    FailCreate();
  }
  return log;
}

// What shows that a lock holder is at work: the log's and its journal's size and times.
struct Progress {
  FileState log, journal;
  bool journal_there = false;
  bool operator==(const Progress& o) const {
    return log.Unchanged(o.log) && journal_there == o.journal_there &&
           (!journal_there || journal.Unchanged(o.journal));
  }
};

Progress Look(const OpenLog& log) {
  Progress p;
  (void)StatFd(log.fd.Get(), &p.log);
  p.journal_there = StatAt(log.where.dir.Get(), JournalName(log.where.name).c_str(), &p.journal);
  return p;
}

// The writers' lock file beside the log, "<log name>-lock". Only those who may write the
// log may open it (it has the log's write permissions and none to read), so only they can
// hold up an append: a lock that a reader takes on the log itself no longer can. Its bytes:
// kExclusionByte, locked for the exclusion; kHolderByte, the holder's process lock, which
// tells a waiting game who holds the lock, so that it can see the holder alive at work.
//
// A name that somebody who may not write the log took first (in a shared folder) is passed
// over for the next, "<log name>-lock-2" up to "-lock-8": a game locks every writers' lock
// file that bears one of the names up to the first free one, in their order, and makes one
// only where there is none, at that free name. Lock files are never removed while games
// run, so two games that hold their locks always share one: each looks at the names again
// once it holds them, and a game that made one where a squatter's file was removed finds
// the others' behind it then.
constexpr off_t kExclusionByte = 0;
constexpr off_t kHolderByte = 1;
constexpr int kLockNames = 8;

std::string LockName(const std::string& log_name, int k = 1) {
  std::string name = log_name + "-lock";
  if (k > 1) name += "-" + std::to_string(k);
  return name;
}

// A lock file that nobody but the log's writers could have made or could open: owned by
// somebody who may write the log (the log's owner, as it mostly is, first: no system call);
// to be written by the log's writers alone.
bool LockFileTrusted(const FileState& f, const OpenLog& log) {
  if (!S_ISREG(f.mode)) return false;
  if (f.uid != log.state.uid && f.uid != 0 && !MayWriteLog(f.uid, log.state, log.fd.Get())) {
    return false;
  }
  const mode_t group = f.gid == log.state.gid ? (log.state.mode & S_IWGRP) : 0;
  const mode_t allowed = S_IRUSR | S_IWUSR | group | (log.state.mode & S_IWOTH);
  return (f.mode & 07777 & ~allowed) == 0;
}

// Makes the lock file at a free name, then gives it the log's group and write permissions,
// whatever the umask. Invalid with errno EEXIST when the name was taken meanwhile.
Fd MakeLockFile(const OpenLog& log, const std::string& name) {
  const int dir = log.where.dir.Get();
  // Made writable by its maker alone: nobody else can open it before it has its mode, and
  // one that a crash or a power cut left so still opens to the player's next game.
  Fd fd = OpenAt(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                 S_IWUSR);
  if (!fd.Valid()) return fd;
  // Made by the superuser (a game run with sudo, say), it is the log owner's, so that the
  // owner's games can still open it.
  const uid_t owner = geteuid() == 0 ? log.state.uid : static_cast<uid_t>(-1);
  mode_t mode = log.state.mode & (S_IWUSR | S_IWGRP | S_IWOTH);
  if (Sys().fchown(fd.Get(), owner, log.state.gid) != 0) mode &= static_cast<mode_t>(~S_IWGRP);
  if (Sys().fchmod(fd.Get(), mode) != 0) {
    fd.Reset();
    (void)Unlink(dir, name.c_str());
    errno = EACCES;
    return Fd();
  }
  return fd;
}

// The writers' lock files at the names, opened for writing, one is made where there is
// none. Empty when the player cannot use them (a folder that may not be written, a
// writers' lock file the player may not open, every name taken by others' files): the log
// itself is then locked.
struct LockFiles {
  std::vector<Fd> files;
  std::vector<std::uint64_t> inodes;  // what they are, to see whether that changed
};
LockFiles OpenLockFiles(const OpenLog& log) {
  const int dir = log.where.dir.Get();
  for (int attempt = 0; attempt < 3; ++attempt) {
    LockFiles found;
    std::string free_name;
    bool unusable = false;
    for (int k = 1; k <= kLockNames && !unusable; ++k) {
      const std::string name = LockName(log.where.name, k);
      Fd fd = OpenAt(dir, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      FileState state;
      if (fd.Valid()) {
        if (!StatFd(fd.Get(), &state)) return {};
        if (!LockFileTrusted(state, log)) continue;  // somebody else's: passed over
        found.files.push_back(std::move(fd));
        found.inodes.push_back(state.ino);
        continue;
      }
      if (errno == ENOENT) {  // lock files are made at the first free name: none beyond
        free_name = name;
        break;
      }
      // A writers' lock file the player may not open is one others use: the log's own lock.
      unusable = !StatAt(dir, name.c_str(), &state) || LockFileTrusted(state, log);
    }
    if (unusable) return {};
    if (!found.files.empty()) return found;
    if (free_name.empty()) return {};
    Fd made = MakeLockFile(log, free_name);
    if (!made.Valid() && errno == EEXIST) continue;
    if (!made.Valid()) return {};
    FileState state;
    if (!StatFd(made.Get(), &state)) return {};
    found.files.push_back(std::move(made));
    found.inodes.push_back(state.ino);
    return found;
  }
  return {};
}

// Whether a process is alive and at work: running, or waiting for the disk (a long sync).
bool Working(pid_t pid) {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char stat[512];
  const ssize_t n = ::read(fd, stat, sizeof stat - 1);
  ::close(fd);
  if (n <= 0) return false;
  stat[n] = '\0';
  const char* name_end = std::strrchr(stat, ')');  // the name may hold anything
  if (name_end == nullptr || name_end[1] != ' ') return false;
  return name_end[2] == 'R' || name_end[2] == 'D';
}

// The lock the log's writers hold while they append or mend: the lock file's exclusion and
// a shared lock on the log, or, where no lock file can be used, an exclusive lock on the
// log. The shared lock keeps out a game that holds the log's exclusive lock (one that could
// not use the lock file, or an older one); readers' shared locks do not stand in its way.
// Closing the descriptors releases it. While it is waited for and held, the windows stay
// alive, and what they are asked meanwhile waits for its end.
struct WritersLock {
  std::vector<Fd> files;
};

// Takes one lock by `attempt`. While it is held elsewhere, waits as long as the holder is
// seen alive at work or its work shows (its journal or the log changes), and gives up after
// the caller's patience without either.
template <typename Attempt>
bool Wait(const OpenLog& log, const Fd& lock_file, Attempt attempt) {
  SteadyClock& clock = Port<SteadyClock>::Get();
  const auto patience = std::chrono::duration_cast<SteadyClock::duration>(Options().patience);
  auto deadline = clock.Now() + patience;
  auto pause = std::chrono::milliseconds(1);
  std::optional<Progress> seen;
  for (;;) {
    switch (attempt()) {
      case LockResult::kTaken:
        return true;
      case LockResult::kFailed:
        return false;
      case LockResult::kBusy:
        break;
    }
    Reached(LogStep::kLockBusy);
    Progress now = Look(log);
    const pid_t holder = lock_file.Valid() ? MarkedHolder(lock_file.Get(), kHolderByte) : 0;
    if ((seen && !(now == *seen)) || (holder > 0 && Working(holder))) {
      deadline = clock.Now() + patience;
    }
    seen = now;
    if (Options().while_waiting) Options().while_waiting();
    const auto left = deadline - clock.Now();
    if (left <= SteadyClock::duration::zero()) return false;
    clock.Sleep(std::min<SteadyClock::duration>(pause, left));
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

// The writers' lock files at the names, looked at without opening them (a close would drop
// this process's holder mark).
std::vector<std::uint64_t> TrustedLockInodes(const OpenLog& log) {
  std::vector<std::uint64_t> inodes;
  for (int k = 1; k <= kLockNames; ++k) {
    FileState state;
    if (!StatAt(log.where.dir.Get(), LockName(log.where.name, k).c_str(), &state)) break;
    if (LockFileTrusted(state, log)) inodes.push_back(state.ino);
  }
  return inodes;
}

bool Lock(const OpenLog& log, WritersLock* lock) {
  const int fd = log.fd.Get();
  for (int attempt = 0;; ++attempt) {
    LockFiles files = OpenLockFiles(log);
    lock->files.clear();
    if (files.files.empty()) return Wait(log, Fd(), [&] { return TryLock(fd, F_WRLCK); });
    for (Fd& file : files.files) {
      const int f = file.Get();
      if (!Wait(log, file, [&] { return TryLock(f, F_WRLCK, kExclusionByte, 1); })) return false;
      (void)MarkHolder(f, kHolderByte);
      lock->files.push_back(std::move(file));
    }
    // The names as they are now that the locks are held: a lock file made meanwhile by a
    // game that did not see these is locked too.
    if (attempt < 3 && TrustedLockInodes(log) != files.inodes) continue;
    return Wait(log, Fd(), [&] { return TryLock(fd, F_RDLCK); });
  }
}

// ---------------------------------------------------------------------------------------
// The look at the breaks

// What this process last left the log as, clean (every break CR LF, ending in one): the
// same file untouched since (size, modification and change times as they were) needs no
// second look. Anything else is read again.
std::optional<FileState>& LastClean() {
  static std::optional<FileState> state;
  return state;
}

// What a look at the log's breaks found.
struct BreakScan {
  off_t stray = -1;  // where the first stray break starts; -1 when there is none
  char last = 0;     // the byte before `end` (any byte, a zero byte too) when end > 0
  off_t end = 0;     // where the look ended
};

// Looks at [from, size), `before` being the byte at from - 1 (when from > 0). Reads in
// pieces: memory does not grow with the file.
BreakScan ScanBreaks(int fd, off_t from, off_t size, char before, char* buffer) {
  BreakScan scan{-1, from > 0 ? before : '\0', from};
  while (scan.end < size) {
    // Never past `size`: what others append meanwhile is looked at under the lock.
    const auto want = static_cast<std::size_t>(std::min<off_t>(kChunk, size - scan.end));
    ssize_t n = ReadAt(fd, buffer, want, scan.end);
    if (n < 0) FailOpen();
    if (n == 0) break;
    const auto count = static_cast<std::size_t>(n);
    const std::ptrdiff_t at = FindStrayBreak(scan.last, buffer, count);
    if (at < static_cast<std::ptrdiff_t>(count)) {
      scan.stray = scan.end + at;
      return scan;
    }
    scan.last = buffer[count - 1];
    scan.end += n;
  }
  return scan;
}

// The last bytes of the log as this process left it clean: still there when others only
// appended. A log cut and written again (a backup copied over it) differs there.
std::string& LastCleanEnd() {
  static std::string bytes;
  return bytes;
}
constexpr off_t kEndKept = 4096;

void KeepEnd(int fd, off_t size) {
  std::string& kept = LastCleanEnd();
  kept.resize(static_cast<std::size_t>(std::min(size, kEndKept)));
  if (!ReadExactly(fd, kept.data(), kept.size(), size - static_cast<off_t>(kept.size()))) {
    LastClean().reset();
  }
}

bool EndIsAsLeft(int fd, off_t size) {
  const std::string& kept = LastCleanEnd();
  if (static_cast<off_t>(kept.size()) != std::min(size, kEndKept)) return false;
  std::string now(kept.size(), '\0');
  return ReadExactly(fd, now.data(), now.size(), size - static_cast<off_t>(now.size())) &&
         now == kept;
}

// How far back from the end this process left clean an append looks again after others
// appended.
constexpr off_t kRecentWindow = 64 * 1024;

// The look brought up to date with the log as it is under the lock: only what was
// appended since is read when the same file only grew; all of it otherwise. Whether the
// whole log was looked at as it is now (what was read before the lock could have been
// changed in place meanwhile, so a log that grew is not remembered as clean).
//
// Another game's mend may have shifted the bytes the look ended on while it read them
// (its rewrite runs ahead of the look or behind it), so the byte before the place where
// the look goes on is read again: a pair of breaks judged across that place is judged by
// the log's bytes as they are now. When that byte is not the one the look ended on, the
// log was changed in place, and all of it is looked at again.
bool Refresh(BreakScan& scan, const FileState& seen, const FileState& now, int fd,
             ChunkBuffer& buffer) {
  if (now.Unchanged(seen)) return true;
  if (scan.stray < 0 && now.SameFile(seen) && now.size > seen.size && scan.end == seen.size) {
    char before = '\0';
    if (scan.end == 0 || (ReadAt(fd, &before, 1, scan.end - 1) == 1 && before == scan.last)) {
      scan = ScanBreaks(fd, scan.end, now.size, scan.last, buffer.Get());
      return false;
    }
  }
  scan = ScanBreaks(fd, 0, now.size, 0, buffer.Get());
  return true;
}

// ---------------------------------------------------------------------------------------
// The append

// Takes back the bytes of a failed append, and only those: cut when they are still the
// log's end; when others appended behind them, a piece of the line is ended with a break
// so that their first line stays whole. Whether they are still the end is a look that a
// write beginning at that very moment can cross (see SizeAfterWholeWrites).
void UndoAppend(const OpenLog& log, const Appended& ours, std::size_t record_size) {
  if (ours.first < 0 || !ours.joined) return;
  FileState now;
  if (!StatFd(log.fd.Get(), &now)) return;
  SizeAfterWholeWrites(log.fd.Get(), &now);
  const off_t written = ours.end - ours.first;
  if (now.size == ours.end) {
    // Cut under a lease; where others have the log open, overwritten with empty lines.
    switch (CutIfStillTheEnd(log.fd.Get(), ours.end, ours.first)) {
      case Cut::kCut:
      case Cut::kFailed:
        return;
      case Cut::kOthersHaveItOpen: {
        Fd in_place = ReopenInPlace(log.fd.Get());
        if (in_place.Valid() &&
            WriteAt(in_place.Get(), Filler(static_cast<std::size_t>(written)), ours.first)) {
          (void)DataSync(in_place.Get());
        }
        return;
      }
      case Cut::kNotTheEnd:
        break;
    }
  }
  if (written == static_cast<off_t>(record_size)) return;
  Fd in_place = ReopenInPlace(log.fd.Get());
  const std::string_view end = written >= 2 ? "\r\n" : "\n";
  if (in_place.Valid() && WriteAt(in_place.Get(), end, ours.end - static_cast<off_t>(end.size()))) {
    (void)DataSync(in_place.Get());
  }
}

void Append(const std::string& host, std::string_view line) {
  OpenLog log = *Open(host, false);
  ChunkBuffer buffer;

  // The look at the breaks is taken before the lock, so that the lock is held only for the
  // write: nothing if this process left the log clean and nobody touched it since.
  const FileState seen = log.state;
  const std::optional<FileState>& left_clean = LastClean();
  BreakScan scan;
  if (left_clean && left_clean->Unchanged(seen)) {
    scan = BreakScan{-1, '\n', seen.size};
  } else if (left_clean && left_clean->SameFile(seen) && seen.size > left_clean->size &&
             EndIsAsLeft(log.fd.Get(), left_clean->size)) {
    // Others appended to the log this process left clean: what they appended is looked at,
    // with the last 64 KB before it. Others are taken to append, as a shell's `>>` does, and
    // to change nothing further back (an editor that saves a new file makes another file,
    // which is looked at whole, as is a log that was cut).
    const off_t from = std::max<off_t>(0, left_clean->size - kRecentWindow);
    char before = '\0';
    if (from > 0 && !ReadExactly(log.fd.Get(), &before, 1, from - 1)) FailOpen();
    scan = ScanBreaks(log.fd.Get(), from, seen.size, before, buffer.Get());
  } else {
    scan = ScanBreaks(log.fd.Get(), 0, seen.size, 0, buffer.Get());
  }

  WritersLock lock;
  if (!Lock(log, &lock)) FailOpen();
  Reached(LogStep::kLocked);
  LogFile file = log.View();
  const JournalResult recovery = RecoverJournal(file, buffer);
  if (recovery == JournalResult::kOpenError) FailOpen();
  if (recovery == JournalResult::kCreateError) FailCreate();
  if (!StatFd(log.fd.Get(), &log.state)) FailOpen();
  if (log.state.nlink == 0) FailOpen();  // removed while we waited for the lock
  // The end the look goes by is never inside another program's write: a line of theirs
  // seen half done would be ended with a break of ours, or mended, and so torn in two.
  SizeAfterWholeWrites(log.fd.Get(), &log.state);
  bool whole = true;
  if (recovery == JournalResult::kDone) {
    scan = ScanBreaks(log.fd.Get(), 0, log.state.size, 0, buffer.Get());
  } else {
    whole = Refresh(scan, seen, log.state, log.fd.Get(), buffer);
  }
  LastClean().reset();

  std::string record;
  record.reserve(line.size() + 4);
  if (scan.stray >= 0) {
    record.append(line).append("\r\n");
    file = log.View();
    bool clean = false;
    const JournalResult mended = Mend(file, scan.stray, record, buffer.Get(), &clean);
    if (mended == JournalResult::kDone) {
      if (clean && whole) {
        LastClean() = file.state;
        KeepEnd(log.fd.Get(), file.state.size);
      }
      return;
    }
    if (mended != JournalResult::kNotMended) FailCreate();
    // The log is as it was: the line goes after it unmended, and a later append mends
    // (liveness rule 3).
    record.clear();
    if (!StatFd(log.fd.Get(), &log.state)) FailOpen();
    SizeAfterWholeWrites(log.fd.Get(), &log.state);
    char last = '\n';
    if (log.state.size > 0 && !ReadExactly(log.fd.Get(), &last, 1, log.state.size - 1)) FailOpen();
    scan = BreakScan{scan.stray, last, log.state.size};
    whole = false;
  }
  if (scan.end > 0 && scan.last == '\r') {
    record = "\n";  // a last lone CR becomes CR LF
  } else if (scan.end > 0 && scan.last != '\n') {
    record = "\r\n";  // the last line had no break (whatever its last byte, a zero too)
  }
  record.append(line).append("\r\n");
  const Appended ours = AppendAtEnd(log.fd.Get(), record);
  if (!ours.whole) {
    UndoAppend(log, ours, record.size());
    FailCreate();
  }
  Reached(LogStep::kLineWritten);
  if (!DataSync(log.fd.Get()) || !FlushesOnClose(log.fd.Get(), log.state.dev)) {
    UndoAppend(log, ours, record.size());
    FailCreate();
  }
  Reached(LogStep::kLineSynced);
  // Clean as far as this process can tell when the line went where the look ended and
  // nothing came after it.
  FileState after;
  if (whole && ours.joined && ours.first == log.state.size && StatFd(log.fd.Get(), &after) &&
      after.size == ours.end) {
    LastClean() = after;
    KeepEnd(log.fd.Get(), after.size);
  }
  // Closing the descriptors releases the lock.
}

// Makes sure a regular file is at host; creates an empty one when nothing is there.
void CreateIfMissing(const std::string& host) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::optional<Target> t = Resolve(host);
    if (!t) FailCreate();
    if (t->exists) {
      if (!S_ISREG(t->state.mode)) FailCreate();
      // A mend that a crash cut short is settled now; a log that cannot be had (read-only,
      // locked elsewhere) is left to the first append to report.
      std::optional<OpenLog> log = Open(host, true);
      WritersLock lock;
      if (log && Lock(*log, &lock)) {
        ChunkBuffer buffer;
        LogFile file = log->View();
        if (RecoverJournal(file, buffer) == JournalResult::kCreateError) FailCreate();
      }
      return;
    }
    if (t->via_link) FailCreate();  // a dangling link: its target is not ours to create
    Fd fd = OpenAt(t->dir.Get(), t->name.c_str(),
                   O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (!fd.Valid()) {
      if (errno == EEXIST) continue;  // someone else created it: look again
      FailCreate();
    }
    if (!Sync(fd.Get()) || !Sync(t->dir.Get()) || !fd.Close()) FailCreate();
    return;
  }
  FailCreate();
}

// Runs one operation with the caller's options, and gives its outcome as a status.
template <typename Operation>
logstore::Status Run(const logstore::Options& options, Operation operation) {
  const logstore::Options* outer = std::exchange(g_options, &options);
  logstore::Status status = logstore::Status::kDone;
  try {
    operation();
  } catch (const Failure& f) {
    status =
        f.kind == Failure::kOpen ? logstore::Status::kCannotOpen : logstore::Status::kCannotCreate;
  }
  g_options = outer;
  return status;
}

}  // namespace
}  // namespace platform

namespace logstore {

Status AppendLine(const std::string& path, std::string_view line, const Options& options) {
  if (path.empty() || path.find('\0') != std::string::npos) return Status::kCannotOpen;
  return platform::Run(options, [&] { platform::Append(path, line); });
}

Status CreateIfMissing(const std::string& path, const Options& options) {
  if (path.empty() || path.find('\0') != std::string::npos) return Status::kCannotCreate;
  return platform::Run(options, [&] { platform::CreateIfMissing(path); });
}

}  // namespace logstore
