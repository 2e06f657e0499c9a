#include "platform/textfile.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/errors.h"
#include "platform/winpath.h"

namespace platform {
namespace {

constexpr std::size_t kChunk = 256 * 1024;
constexpr auto kLockWait = std::chrono::seconds(2);
constexpr int kMaxLinks = 8;  // links followed one after another
constexpr char kJournalSuffix[] = "-journal";

void Reached(LogStep step) {
  if (LogStepReached != nullptr) LogStepReached(step);
}

// Why an operation on the log failed; the public functions turn it into the file error
// that names the path.
struct Failure {
  enum Kind { kOpen, kCreate } kind;
};
[[noreturn]] void FailOpen() { throw Failure{Failure::kOpen}; }
[[noreturn]] void FailCreate() { throw Failure{Failure::kCreate}; }

// Closes a descriptor when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.fd_, -1));
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }
  // Closes now and reports whether the close went well.
  bool Close() {
    int fd = std::exchange(fd_, -1);
    return fd < 0 || close(fd) == 0;
  }

 private:
  int fd_;
};

bool WriteAt(int fd, std::string_view data, off_t offset) {
  while (!data.empty()) {
    ssize_t n = pwrite(fd, data.data(), data.size(), offset);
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

// Reads up to size bytes at offset; the number read, or -1 on an error.
ssize_t ReadAt(int fd, char* buffer, std::size_t size, off_t offset) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = pread(fd, buffer + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

// Whether what was written through fd reached the file as far as closing can tell: some
// file systems (NFS) report a failed write only when a descriptor is closed. A duplicate
// is closed, so that the file stays open for undoing the write.
bool FlushesOnClose(int fd) {
  int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  return copy >= 0 && close(copy) == 0;
}

// What identifies a file and what the log code needs to know of it.
struct FileState {
  std::uint64_t dev = 0, ino = 0;
  std::int64_t birth_sec = 0;  // 0 where the file system keeps no birth time
  std::uint32_t birth_nsec = 0;
  std::int64_t ctime_sec = 0;
  std::uint32_t ctime_nsec = 0;
  off_t size = 0;
  mode_t mode = 0;
  uid_t uid = 0;
  gid_t gid = 0;
  std::uint32_t nlink = 0;

  // The same file, not only the same inode number: a number is reused once a file is
  // removed, a birth time is not.
  bool SameFile(const FileState& o) const {
    return dev == o.dev && ino == o.ino && birth_sec == o.birth_sec && birth_nsec == o.birth_nsec;
  }
  bool SameChangeTime(const FileState& o) const {
    return ctime_sec == o.ctime_sec && ctime_nsec == o.ctime_nsec;
  }
};

bool StatFd(int fd, FileState* out) {
  struct statx sx {};
  if (statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
  out->dev = (std::uint64_t{sx.stx_dev_major} << 32) | sx.stx_dev_minor;
  out->ino = sx.stx_ino;
  out->birth_sec = (sx.stx_mask & STATX_BTIME) != 0 ? sx.stx_btime.tv_sec : 0;
  out->birth_nsec = (sx.stx_mask & STATX_BTIME) != 0 ? sx.stx_btime.tv_nsec : 0;
  out->ctime_sec = sx.stx_ctime.tv_sec;
  out->ctime_nsec = sx.stx_ctime.tv_nsec;
  out->size = static_cast<off_t>(sx.stx_size);
  out->mode = sx.stx_mode;
  out->uid = sx.stx_uid;
  out->gid = sx.stx_gid;
  out->nlink = sx.stx_nlink;
  return true;
}

// A folder, opened so that it can be synced; a folder that may be searched but not read is
// opened for lookups only (syncing it then fails, and so does what needed the sync).
Fd OpenDir(int base, const char* path) {
  Fd dir(openat(base, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.Valid() && errno == EACCES)
    dir.Reset(openat(base, path, O_PATH | O_DIRECTORY | O_CLOEXEC));
  return dir;
}

// A path's folder and last name.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// A host path for a Windows path text; none for a text with a NUL character, which the
// host would read as a shorter path naming another file.
std::optional<std::string> HostPath(const Text& path) {
  if (path.find('\0') != Text::npos) return std::nullopt;
  std::optional<std::string> host = ToHostPath(path);
  if (!host || host->empty()) return std::nullopt;
  return host;
}

// Where a path leads, the links that may be followed followed.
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

// The folder and last name of a host path; none when the name cannot be a file's.
std::optional<Target> Parent(const std::string& host) {
  auto [dir_path, name] = SplitPath(host);
  Target t;
  t.dir = OpenDir(AT_FDCWD, dir_path.c_str());
  t.name = std::move(name);
  if (!t.dir.Valid() || t.name.empty() || t.name == "." || t.name == "..") return std::nullopt;
  return t;
}

enum class Step { kDone, kFollowed, kRefused };

// When t names a symbolic link: follows it if it may be followed. The link is looked at
// through a descriptor of its own, so the link that is judged is the link that is read.
// kDone when t names no link (any more); the folders above are the user's choice and are
// followed as usual.
Step FollowLink(Target& t, int links) {
  Fd probe(openat(t.dir.Get(), t.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  FileState link;
  if (!probe.Valid() || !StatFd(probe.Get(), &link) || !S_ISLNK(link.mode)) return Step::kDone;
  if (links >= kMaxLinks || !LinkTrusted(link)) return Step::kRefused;
  char target[PATH_MAX];
  ssize_t n = readlinkat(probe.Get(), "", target, sizeof target);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) return Step::kRefused;
  auto [next_dir, next_name] = SplitPath(std::string(target, static_cast<std::size_t>(n)));
  t.dir = OpenDir(target[0] == '/' ? AT_FDCWD : t.dir.Get(), next_dir.c_str());
  t.name = std::move(next_name);
  t.via_link = true;
  if (!t.dir.Valid() || t.name.empty() || t.name == "." || t.name == "..") return Step::kRefused;
  return Step::kFollowed;
}

// Where a host path leads, link by link. None when it cannot lead to a file the log code
// may touch.
std::optional<Target> Resolve(const std::string& host) {
  std::optional<Target> t = Parent(host);
  for (int links = 0; t; ++links) {
    Fd probe(openat(t->dir.Get(), t->name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!probe.Valid()) {
      if (errno != ENOENT) return std::nullopt;
      return t;
    }
    if (!StatFd(probe.Get(), &t->state)) return std::nullopt;
    t->exists = true;
    if (!S_ISLNK(t->state.mode)) return t;
    t->exists = false;
    if (FollowLink(*t, links) == Step::kRefused) return std::nullopt;
  }
  return std::nullopt;
}

// Takes a write lock on the whole file, waiting until the deadline at most. The lock
// belongs to the open file description (not to the process, so no other descriptor of
// ours can drop it), needs a descriptor open for writing, and NFS carries it to the server.
bool LockWithin(int fd, std::chrono::steady_clock::time_point deadline) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) return false;
    Reached(LogStep::kLockBusy);
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

// The log, open for writing and locked.
struct OpenLog {
  Target where;
  Fd fd;
  FileState state;  // as it is under the lock
};

// A regular file that cannot be opened for writing: whether it could be read decides
// between the two file errors.
[[noreturn]] void FailUnwritable(const Target& t) {
  Fd reader(openat(t.dir.Get(), t.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (reader.Valid()) FailCreate();
  FailOpen();
}

// Opens the existing regular file at host for writing and locks it. A quiet caller only
// wants the file if it can have it: none instead of an error.
std::optional<OpenLog> OpenLocked(const std::string& host, bool quiet) {
  std::optional<Target> t = Parent(host);
  if (!t) {
    if (quiet) return std::nullopt;
    FailOpen();
  }
  // Opened without following a link (a FIFO opens without waiting and is refused below);
  // a link is looked at and, if it may be, followed.
  Fd fd;
  for (int links = 0;; ++links) {
    fd.Reset(openat(t->dir.Get(), t->name.c_str(),
                    O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.Valid()) break;
    const int error = errno;
    if (error == ELOOP && links <= kMaxLinks && FollowLink(*t, links) == Step::kFollowed) continue;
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
  if (!LockWithin(log.fd.Get(), std::chrono::steady_clock::now() + kLockWait)) {
    if (quiet) return std::nullopt;
    FailOpen();
  }
  if (!StatFd(log.fd.Get(), &log.state)) FailOpen();  // the size as it is under the lock
  if (log.state.nlink == 0) FailOpen();               // removed while we waited for the lock
  Reached(LogStep::kLocked);
  return log;
}

// ---------------------------------------------------------------------------------------
// Line breaks

// Whether some byte of text[1..n] breaks the rule "a CR exactly before every LF and an LF
// exactly after every CR"; text[0] is the byte before the range (the previous chunk's last).
// Pairs are compared sixteen at a time without branching, as fast as memory is read.
bool BreakRuleBroken(const char* text, std::size_t n) {
  std::size_t i = 1;
  bool broken = false;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  __m128i diff = _mm_setzero_si128();
  for (; i + 16 <= n + 1; i += 16) {
    __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i - 1));
    __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    diff = _mm_or_si128(diff, _mm_xor_si128(_mm_cmpeq_epi8(before, cr), _mm_cmpeq_epi8(here, lf)));
  }
  broken = _mm_movemask_epi8(diff) != 0;
#endif
  for (; i <= n; ++i) broken = broken || ((text[i - 1] == '\r') != (text[i] == '\n'));
  return broken;
}

// What a look at the log's breaks found.
struct BreakScan {
  off_t stray = -1;  // where the first stray break starts; -1 when there is none
  char last = 0;     // the file's last byte; 0 for an empty file
};

// Scans [from, size) of the file; the byte before `from` is known not to be a CR (the file
// was clean up to there). Reads in chunks: memory does not grow with the file.
BreakScan ScanBreaks(int fd, off_t from, off_t size, char* buffer) {
  BreakScan scan;
  scan.last = from > 0 ? '\n' : 0;
  buffer[0] = 0;
  for (off_t offset = from; offset < size;) {
    ssize_t n = ReadAt(fd, buffer + 1, kChunk, offset);
    if (n < 0) FailOpen();
    if (n == 0) break;
    auto count = static_cast<std::size_t>(n);
    if (BreakRuleBroken(buffer, count)) {
      std::size_t i = 1;
      while ((buffer[i - 1] == '\r') == (buffer[i] == '\n')) ++i;
      // A CR without its LF: rewrite from the CR; an LF without its CR: from the LF.
      scan.stray = offset + static_cast<off_t>(i) - 1 - (buffer[i - 1] == '\r' ? 1 : 0);
      return scan;
    }
    scan.last = buffer[count];
    buffer[0] = buffer[count];
    offset += n;
  }
  return scan;
}

// The position of the first CR or LF in in[i, n), or n; sixteen bytes at a time.
std::size_t NextBreak(const char* in, std::size_t i, std::size_t n) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  for (; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  while (i < n && in[i] != '\r' && in[i] != '\n') ++i;
  return i;
}

// Turns every break (CR LF, lone CR, lone LF) into CR LF, over a text fed in pieces.
class BreakNormaliser {
 public:
  void Feed(const char* in, std::size_t n, std::string& out) {
    std::size_t i = 0;
    if (n > 0) last_ = in[n - 1];
    while (i < n) {
      if (after_cr_ && in[i] == '\n') ++i;  // the LF of a CR LF already written
      after_cr_ = false;
      std::size_t j = NextBreak(in, i, n);
      out.append(in + i, j - i);
      if (j == n) break;
      out += "\r\n";
      after_cr_ = in[j] == '\r';
      i = j + 1;
    }
  }
  // A last line without a break gets one.
  void Finish(std::string& out) const {
    if (last_ != 0 && last_ != '\r' && last_ != '\n') out += "\r\n";
  }

 private:
  bool after_cr_ = false;
  char last_ = 0;
};

// ---------------------------------------------------------------------------------------
// The rollback journal: "<log name>-journal" beside the log. It holds a header and a copy
// of the log's bytes from the first stray break to the end, as they were before the
// rewrite. The copy is synced before the header is written, and the header before the log
// is touched: a journal with a header is complete, and one without (a crash while it was
// written) is only removed. A complete journal is a rewrite that did not finish: its bytes
// go back into the log, which is cut to its old size.

constexpr char kJournalMagic[8] = {'L', 'O', 'G', 'J', 'R', 'N', 'L', '1'};
constexpr std::size_t kHeaderBytes = 24;  // magic, start, old size
constexpr off_t kHeaderSize = kHeaderBytes;

struct JournalHeader {
  std::uint64_t start = 0;     // offset in the log of the saved part
  std::uint64_t old_size = 0;  // the log's size before the rewrite
};

void EncodeHeader(const JournalHeader& h, char* out) {
  std::memcpy(out, kJournalMagic, 8);
  std::memcpy(out + 8, &h.start, 8);
  std::memcpy(out + 16, &h.old_size, 8);
}

std::string JournalName(const OpenLog& log) { return log.where.name + kJournalSuffix; }

// Whether a user could write the log itself; a journal made by anyone else is not trusted,
// since rolling it back would let them put their bytes into the log.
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

// Removes the journal and syncs its folder; false when that could not be done.
bool RemoveJournal(const OpenLog& log) {
  if (unlinkat(log.where.dir.Get(), JournalName(log).c_str(), 0) != 0 && errno != ENOENT) {
    return false;
  }
  Reached(LogStep::kJournalRemoved);
  return fsync(log.where.dir.Get()) == 0;
}

// Runs step(offset, size) over [0, length) in chunks; reports `halfway` once half is done.
// False as soon as a step fails.
template <typename Step>
bool InChunks(off_t length, LogStep halfway, Step step, off_t chunk = kChunk) {
  bool reported = false;
  for (off_t done = 0; done < length;) {
    auto n = static_cast<std::size_t>(std::min(length - done, chunk));
    if (!step(done, n)) return false;
    done += static_cast<off_t>(n);
    if (!reported && done >= length / 2) {
      reported = true;
      Reached(halfway);
    }
  }
  return true;
}

// Reads exactly n bytes at offset.
bool ReadExactly(int fd, char* buffer, std::size_t n, off_t offset) {
  return ReadAt(fd, buffer, n, offset) == static_cast<ssize_t>(n);
}

// Puts the saved bytes back into the log and cuts it to its old size, then syncs it.
bool RollBack(const OpenLog& log, int journal, const JournalHeader& h, char* buffer) {
  const auto start = static_cast<off_t>(h.start);
  bool copied = InChunks(static_cast<off_t>(h.old_size - h.start), LogStep::kRollbackHalfDone,
                         [&](off_t done, std::size_t n) {
                           return ReadExactly(journal, buffer, n, kHeaderSize + done) &&
                                  WriteAt(log.fd.Get(), {buffer, n}, start + done);
                         });
  return copied && ftruncate(log.fd.Get(), static_cast<off_t>(h.old_size)) == 0 &&
         fdatasync(log.fd.Get()) == 0;
}

// Reads a journal's header; none when the journal is not complete (then the log was never
// touched) or does not fit its own header.
std::optional<JournalHeader> ReadJournal(int journal, off_t journal_size) {
  char raw[kHeaderBytes];
  if (journal_size < kHeaderSize || !ReadExactly(journal, raw, kHeaderBytes, 0) ||
      std::memcmp(raw, kJournalMagic, 8) != 0) {
    return std::nullopt;
  }
  JournalHeader h;
  std::memcpy(&h.start, raw + 8, 8);
  std::memcpy(&h.old_size, raw + 16, 8);
  if (h.start >= h.old_size ||
      h.old_size - h.start != static_cast<std::uint64_t>(journal_size - kHeaderSize)) {
    return std::nullopt;
  }
  return h;
}

// Rolls back a journal left beside the log by a rewrite that did not finish.
void RecoverJournal(OpenLog& log, char* buffer) {
  Fd journal(openat(log.where.dir.Get(), JournalName(log).c_str(),
                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!journal.Valid()) {
    if (errno == ENOENT) return;
    FailOpen();  // a link, or no access: nothing we may roll back
  }
  FileState st;
  if (!StatFd(journal.Get(), &st) || !S_ISREG(st.mode) || !CouldWrite(st.uid, log.state)) {
    FailOpen();
  }
  std::optional<JournalHeader> h = ReadJournal(journal.Get(), st.size);
  // A journal that is not complete, or that speaks of bytes the log never had, was left
  // before the log was touched: it is only removed.
  if (h && static_cast<std::uint64_t>(log.state.size) >= h->start) {
    if (!RollBack(log, journal.Get(), *h, buffer)) FailCreate();
  }
  if (!RemoveJournal(log)) FailCreate();
  if (!StatFd(log.fd.Get(), &log.state)) FailOpen();
}

// ---------------------------------------------------------------------------------------
// Appending

// What this process last verified of a log: clean (every break CR LF, ending in one) up to
// the size in `state`, with that change time, and its last bytes. Only what came after has
// to be read again.
struct Verified {
  bool valid = false;
  FileState state;
  std::string tail;  // the last kTailWindow bytes (fewer in a shorter file)
};
constexpr off_t kTailWindow = 4096;

Verified& LastVerified() {
  static Verified verified;
  return verified;
}

// The last bytes before `size`.
std::optional<std::string> TailBefore(int fd, off_t size) {
  std::string tail(static_cast<std::size_t>(std::min(size, kTailWindow)), '\0');
  if (!ReadExactly(fd, tail.data(), tail.size(), size - static_cast<off_t>(tail.size()))) {
    return std::nullopt;
  }
  return tail;
}

// Remembers the log as verified clean, as it is now. `tail` gives its last bytes when they
// are known without reading them.
void Remember(const OpenLog& log, std::optional<std::string> tail) {
  Verified& seen = LastVerified();
  seen.valid = false;
  if (!StatFd(log.fd.Get(), &seen.state)) return;
  if (!tail) tail = TailBefore(log.fd.Get(), seen.state.size);
  if (!tail) return;
  seen.tail = std::move(*tail);
  seen.valid = true;
}

// Where the breaks of the log must be checked from: the end of what this process verified
// when the same file has only grown since (what another writer added is read) and the last
// bytes of the verified part are still the same; the start otherwise (replaced, cut,
// changed in place, or rewritten by another program).
off_t UncheckedFrom(const OpenLog& log) {
  const Verified& seen = LastVerified();
  if (!seen.valid || !seen.state.SameFile(log.state) || log.state.size < seen.state.size) return 0;
  if (log.state.size == seen.state.size && !log.state.SameChangeTime(seen.state)) return 0;
  std::optional<std::string> tail = TailBefore(log.fd.Get(), seen.state.size);
  return tail && *tail == seen.tail ? seen.state.size : 0;
}

// Cuts the log back to its old size after a failed append (its old bytes were not touched).
void UndoAppend(const OpenLog& log) {
  if (ftruncate(log.fd.Get(), log.state.size) == 0) (void)fdatasync(log.fd.Get());
}

// Writes the record at the end of a clean log.
void AppendAtEnd(const OpenLog& log, std::string_view record) {
  if (!WriteAt(log.fd.Get(), record, log.state.size)) {
    UndoAppend(log);
    FailCreate();
  }
  Reached(LogStep::kLineWritten);
  if (fdatasync(log.fd.Get()) != 0 || !FlushesOnClose(log.fd.Get())) {
    UndoAppend(log);
    FailCreate();
  }
  Reached(LogStep::kLineSynced);
}

// Copies n bytes from one file to another inside the kernel where it can (no copy through
// this process), by reading and writing where it cannot.
bool CopyRange(int from, off_t from_offset, int to, off_t to_offset, std::size_t n, char* buffer) {
  while (n > 0) {
    ssize_t done = copy_file_range(from, &from_offset, to, &to_offset, n, 0);
    if (done > 0) {
      n -= static_cast<std::size_t>(done);
      continue;
    }
    if (done == 0) return false;  // the source ended early
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
    for (; n > 0;) {  // no in-kernel copy between these files
      std::size_t piece = std::min(n, kChunk);
      if (!ReadExactly(from, buffer, piece, from_offset) ||
          !WriteAt(to, {buffer, piece}, to_offset)) {
        return false;
      }
      from_offset += static_cast<off_t>(piece);
      to_offset += static_cast<off_t>(piece);
      n -= piece;
    }
  }
  return true;
}

// Asks the kernel to start writing a range to the disk now, so that the sync at the end of
// a long rewrite has little left to wait for. Only a hint: the sync is what counts.
void StartWriteback(int fd, off_t offset, off_t length) {
  (void)sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE);
}

constexpr off_t kCopyPiece = 8 << 20;  // the journal is filled in pieces of this size

// Rewrites the log from `start` on with CR LF breaks and adds the record, under the journal.
void RewriteFrom(const OpenLog& log, off_t start, std::string_view record, char* buffer) {
  const int dir = log.where.dir.Get();
  const std::string name = JournalName(log);
  Fd journal(openat(dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    log.state.mode & 0666));
  if (!journal.Valid()) FailCreate();
  Reached(LogStep::kJournalCreated);
  // Whoever shares the log through its group can roll the journal back too.
  (void)!fchown(journal.Get(), static_cast<uid_t>(-1), log.state.gid);
  auto discard = [&]() {
    journal.Reset();
    (void)RemoveJournal(log);
    FailCreate();
  };

  // 1. Save the part that will be overwritten and sync it; then the header, synced too,
  // with the journal's folder.
  const JournalHeader h{static_cast<std::uint64_t>(start),
                        static_cast<std::uint64_t>(log.state.size)};
  const off_t length = log.state.size - start;
  bool saved = InChunks(
      length, LogStep::kJournalHalfWritten,
      [&](off_t done, std::size_t n) {
        if (!CopyRange(log.fd.Get(), start + done, journal.Get(), kHeaderSize + done, n, buffer)) {
          return false;
        }
        StartWriteback(journal.Get(), kHeaderSize + done, static_cast<off_t>(n));
        return true;
      },
      kCopyPiece);
  if (!saved || fdatasync(journal.Get()) != 0) discard();
  char raw[kHeaderBytes];
  EncodeHeader(h, raw);
  if (!WriteAt(journal.Get(), std::string_view(raw, kHeaderBytes), 0)) discard();
  Reached(LogStep::kJournalWritten);
  if (fdatasync(journal.Get()) != 0 || fsync(dir) != 0) discard();
  Reached(LogStep::kJournalSynced);

  // From here on a failure puts the saved bytes back.
  auto roll_back = [&]() {
    if (RollBack(log, journal.Get(), h, buffer)) {
      journal.Reset();
      (void)RemoveJournal(log);
    }
    // Otherwise the journal stays and the next append or start rolls it back.
    FailCreate();
  };

  // 2. Rewrite in place, reading the old bytes back from the journal: the rewritten text
  // is longer than the old one and overtakes what has not been read yet.
  BreakNormaliser normaliser;
  std::string out;
  out.reserve(2 * kChunk + record.size() + 2);
  off_t written = start;
  off_t flushed = start;
  bool rewritten = InChunks(length, LogStep::kRewriteHalfDone, [&](off_t done, std::size_t n) {
    if (!ReadExactly(journal.Get(), buffer, n, kHeaderSize + done)) return false;
    out.clear();
    normaliser.Feed(buffer, n, out);
    if (done + static_cast<off_t>(n) == length) {
      normaliser.Finish(out);
      out.append(record);
    }
    if (!WriteAt(log.fd.Get(), out, written)) return false;
    written += static_cast<off_t>(out.size());
    if (written - flushed >= kCopyPiece) {
      StartWriteback(log.fd.Get(), flushed, written - flushed);
      flushed = written;
    }
    return true;
  });
  if (!rewritten) roll_back();
  Reached(LogStep::kRewriteDone);
  if (fdatasync(log.fd.Get()) != 0 || !FlushesOnClose(log.fd.Get())) roll_back();
  Reached(LogStep::kLogSynced);

  // 3. Commit: a journal without its header rolls nothing back. Its removal is then only
  // tidying up. (The saved bytes stay until then, for a rollback if this sync fails.)
  if (!WriteAt(journal.Get(), std::string_view("\0\0\0\0\0\0\0\0", 8), 0) ||
      fdatasync(journal.Get()) != 0) {
    roll_back();
  }
  Reached(LogStep::kJournalCleared);
  journal.Reset();
  (void)RemoveJournal(log);
}

void Append(const std::string& host, const Text& line) {
  OpenLog log = *OpenLocked(host, false);
  std::unique_ptr<char[]> buffer(new char[kChunk + 1]);
  RecoverJournal(log, buffer.get());

  // Only what this process has not seen clean yet is read: all of it the first time, then
  // what others added since.
  const off_t from = UncheckedFrom(log);
  BreakScan scan = ScanBreaks(log.fd.Get(), from, log.state.size, buffer.get());

  std::string record;
  record.reserve(line.size() + 4);
  if (scan.stray >= 0) {
    record.append(line.Bytes()).append("\r\n");
    RewriteFrom(log, scan.stray, record, buffer.get());
  } else {
    if (scan.last == '\r') {
      record = "\n";  // a last lone CR becomes CR LF
    } else if (scan.last != 0 && scan.last != '\n') {
      record = "\r\n";  // the last line had no break
    }
    record.append(line.Bytes()).append("\r\n");
    AppendAtEnd(log, record);
    // Nothing was added by others since the last append: the new tail is known.
    if (from == log.state.size) {
      std::string tail = (from > 0 ? LastVerified().tail : std::string()) + record;
      if (tail.size() > static_cast<std::size_t>(kTailWindow)) {
        tail.erase(0, tail.size() - static_cast<std::size_t>(kTailWindow));
      }
      Remember(log, std::move(tail));
      return;
    }
  }
  Remember(log, std::nullopt);
  // Closing the descriptor releases the lock.
}

// Makes sure a regular file is at host; creates an empty one when nothing is there.
void CreateIfMissing(const std::string& host) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::optional<Target> t = Resolve(host);
    if (!t) FailCreate();
    if (t->exists) {
      if (!S_ISREG(t->state.mode)) FailCreate();
      // A rewrite that a crash cut short is rolled back now; a log that cannot be had
      // (read-only, locked elsewhere) is left to the first append to report.
      if (std::optional<OpenLog> log = OpenLocked(host, true)) {
        std::unique_ptr<char[]> buffer(new char[kChunk + 1]);
        RecoverJournal(*log, buffer.get());
      }
      return;
    }
    if (t->via_link) FailCreate();  // a dangling link: its target is not ours to create
    Fd fd(openat(t->dir.Get(), t->name.c_str(),
                 O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666));
    if (!fd.Valid()) {
      if (errno == EEXIST) continue;  // someone else created it: look again
      FailCreate();
    }
    if (fsync(fd.Get()) != 0 || fsync(t->dir.Get()) != 0 || !fd.Close()) FailCreate();
    return;
  }
  FailCreate();
}

}  // namespace

void AppendLineToFile(const Text& path, const Text& line) {
  try {
    std::optional<std::string> host = HostPath(path);
    if (!host) FailOpen();
    Append(*host, line);
  } catch (const Failure& f) {
    if (f.kind == Failure::kOpen) throw EFOpenError("Cannot open file "_ansi + path);
    throw EFCreateError("Cannot create file "_ansi + path);
  }
}

void CreateFileIfMissing(const Text& path) {
  try {
    std::optional<std::string> host = HostPath(path);
    if (!host) FailCreate();
    CreateIfMissing(*host);
  } catch (const Failure&) {
    throw EFCreateError("Cannot create file "_ansi + path);
  }
}

}  // namespace platform
