#include "platform/textfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/errors.h"
#include "platform/winpath.h"

namespace platform {
namespace {

[[noreturn]] void ThrowOpen(const Text& path) { throw EFOpenError("Cannot open file " + path); }
[[noreturn]] void ThrowCreate(const Text& path) {
  throw EFCreateError("Cannot create file " + path);
}

// Closes a descriptor when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd& operator=(Fd&&) = delete;
  int Get() const { return fd_; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

constexpr std::size_t kChunk = 256 * 1024;

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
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

// A host path for a Windows path text; none for a text with a NUL character, which the
// host would read as a shorter path naming another file.
std::optional<std::string> HostPath(const Text& path) {
  if (path.find('\0') != Text::npos) return std::nullopt;
  std::optional<std::string> host = ToHostPath(path);
  if (!host || host->empty()) return std::nullopt;
  return host;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Opens the file and takes an exclusive lock on it that is still valid: on the file that
// the path names while the lock is held.
//
// Why the lock lives on the file itself: an append replaces the file by renaming a new one
// over it, and a lock on the old file does not pass to the new one. So after taking the
// lock the path is looked up again; if it names another file now, an append finished while
// we waited, and we start over on the new file. Whoever holds the lock on the file that the
// path currently names is therefore the only one reading and replacing it, and no lock
// file has to live beside the log.
Fd OpenLocked(const Text& path, const std::string& host, struct stat* st) {
  for (;;) {
    Fd fd(open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.Get() < 0) ThrowOpen(path);
    // Only a regular file is read: a pipe or a device could block or never end.
    if (fstat(fd.Get(), st) != 0 || !S_ISREG(st->st_mode)) ThrowOpen(path);
    int rc = 0;
    do {
      rc = flock(fd.Get(), LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) ThrowOpen(path);
    struct stat now {};
    if (stat(host.c_str(), &now) != 0) ThrowOpen(path);  // deleted while we waited
    if (SameFile(*st, now)) {
      if (fstat(fd.Get(), st) != 0) ThrowOpen(path);  // the size as it is under the lock
      return fd;
    }
  }
}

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

// Reads the file to its end; false on a read error.
bool ReadsToEnd(int fd, char* buffer) {
  off_t offset = 0;
  for (;;) {
    ssize_t n = ReadAt(fd, buffer, kChunk, offset);
    if (n < 0) return false;
    if (n == 0) return true;
    offset += n;
  }
}

// The whole file; false on a read error.
bool ReadWhole(int fd, std::string* text) {
  text->clear();
  for (;;) {
    std::size_t done = text->size();
    text->resize(done + kChunk);
    ssize_t n = ReadAt(fd, text->data() + done, kChunk, static_cast<off_t>(done));
    if (n < 0) return false;
    text->resize(done + static_cast<std::size_t>(n));
    if (n == 0) return true;
  }
}

// The lines of text (ended by CR LF, lone CR or lone LF; a last line may lack its break),
// each followed by CR LF.
std::string LinesCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16 + 2);
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\r' && c != '\n') continue;
    out.append(text.substr(start, i - start));
    out += "\r\n";
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) {
    out.append(text.substr(start));
    out += "\r\n";
  }
  return out;
}

enum class Outcome { kDone, kCannotRead, kCannotWrite };

// Writes the new content to out_fd: the old file's lines and then line, each followed by
// CR LF. The old content is read once, in chunks that are checked and written on as they
// come; in the usual case (every break already CR LF) that is all. When a break left by
// another program turns up, the written part is dropped and the whole text is written
// again with CR LF breaks. buffer holds kChunk + 1 bytes.
Outcome WriteContent(int old_fd, char* buffer, const Text& line, int out_fd) {
  char last = '\0';  // no CR before the first byte
  off_t offset = 0;
  bool broken = false;
  for (;;) {
    buffer[0] = last;
    ssize_t n = ReadAt(old_fd, buffer + 1, kChunk, offset);
    if (n < 0) return Outcome::kCannotRead;
    if (n == 0) break;
    auto size = static_cast<std::size_t>(n);
    if (BreakRuleBroken(buffer, size)) {
      broken = true;
      break;
    }
    if (!WriteAll(out_fd, std::string_view(buffer + 1, size))) return Outcome::kCannotWrite;
    last = buffer[size];
    offset += n;
  }
  std::string tail;
  if (broken) {
    std::string old;
    if (!ReadWhole(old_fd, &old)) return Outcome::kCannotRead;
    tail = LinesCrLf(old);
    if (ftruncate(out_fd, 0) != 0 || lseek(out_fd, 0, SEEK_SET) != 0) {
      return Outcome::kCannotWrite;
    }
  } else if (last == '\r') {
    tail = "\n";  // a last lone CR: the rule could not see it without a byte after it
  } else if (offset > 0 && last != '\n') {
    tail = "\r\n";  // the last line had no break
  }
  tail += line;
  tail += "\r\n";
  return WriteAll(out_fd, tail) ? Outcome::kDone : Outcome::kCannotWrite;
}

std::string UniqueTempName(const std::string& base) {
  static unsigned counter = 0;
  return "." + base + "~" + std::to_string(getpid()) + "-" + std::to_string(++counter) + ".tmp";
}

// Writes the new content beside the target and renames it over the target. On any failure
// the target stays as it was and no temporary file is left behind.
Outcome ReplaceContent(const std::string& target, const struct stat& old, int old_fd, char* buffer,
                       const Text& line) {
  std::size_t slash = target.rfind('/');
  std::string dir = slash == 0 ? "/" : target.substr(0, slash);
  std::string base = target.substr(slash + 1);
  Fd dir_fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir_fd.Get() < 0) return Outcome::kCannotWrite;

  auto fill = [&](int fd) {
    if (fchmod(fd, old.st_mode & 07777) != 0) return Outcome::kCannotWrite;
    if (geteuid() == 0 && (old.st_uid != 0 || old.st_gid != 0)) {
      (void)!fchown(fd, old.st_uid, old.st_gid);
    }
    // No fsync: an append that fails or is killed leaves the old file in place either way,
    // since the new one gets the log's name only once it is complete. Across a power loss,
    // the file system commits a rename over an existing file only after the renamed file's
    // data (ext4 does so by default), so the log comes back old or new, each complete.
    // A sync here would cost more than the rest of the append.
    return WriteContent(old_fd, buffer, line, fd);
  };

  std::string temp = UniqueTempName(base);
  bool linked = false;
  // First choice: an unnamed file that gets a name only once it is complete, so that a
  // process killed while writing leaves nothing behind.
  Fd temp_fd(openat(dir_fd.Get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (temp_fd.Get() >= 0) {
    Outcome filled = fill(temp_fd.Get());
    if (filled != Outcome::kDone) return filled;
    std::string proc = "/proc/self/fd/" + std::to_string(temp_fd.Get());
    linked = linkat(AT_FDCWD, proc.c_str(), dir_fd.Get(), temp.c_str(), AT_SYMLINK_FOLLOW) == 0;
    if (!linked && errno != ENOENT) return Outcome::kCannotWrite;
  } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    return Outcome::kCannotWrite;  // no write permission in the directory, disk full, ...
  }
  if (!linked) {
    // The file system or the host cannot do unnamed files: a named temporary file.
    temp_fd.Reset(
        openat(dir_fd.Get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (temp_fd.Get() < 0) return Outcome::kCannotWrite;
    Outcome filled = fill(temp_fd.Get());
    if (filled != Outcome::kDone) {
      unlinkat(dir_fd.Get(), temp.c_str(), 0);
      return filled;
    }
  }
  if (renameat(dir_fd.Get(), temp.c_str(), dir_fd.Get(), base.c_str()) != 0) {
    unlinkat(dir_fd.Get(), temp.c_str(), 0);
    return Outcome::kCannotWrite;
  }
  // The directory is not synced either: that would only make this last line durable a
  // little sooner, at the cost of a journal commit per append.
  return Outcome::kDone;
}

}  // namespace

void AppendLineToFile(const Text& path, const Text& line) {
  std::optional<std::string> host = HostPath(path);
  if (!host) ThrowOpen(path);
  struct stat st {};
  Fd fd = OpenLocked(path, *host, &st);

  std::unique_ptr<char[]> buffer(new char[kChunk + 1]);
  // A file that cannot be read to its end is an open error, whether or not it could be
  // written: checked here only when the replacement fails before reading it all.
  auto fail_create = [&]() {
    if (!ReadsToEnd(fd.Get(), buffer.get())) ThrowOpen(path);
    ThrowCreate(path);
  };
  // A read-only file stays as it is, even for the superuser (who could write it anyway).
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
      faccessat(AT_FDCWD, host->c_str(), W_OK, AT_EACCESS) != 0) {
    fail_create();
  }
  // A linked log stays a link: the file it points to is the one replaced.
  char resolved[PATH_MAX];
  if (realpath(host->c_str(), resolved) == nullptr) fail_create();
  switch (ReplaceContent(resolved, st, fd.Get(), buffer.get(), line)) {
    case Outcome::kDone:
      break;
    case Outcome::kCannotRead:
      ThrowOpen(path);
    case Outcome::kCannotWrite:
      fail_create();
  }
  // Closing the descriptor releases the lock.
}

void CreateFileIfMissing(const Text& path) {
  std::optional<std::string> host = HostPath(path);
  if (!host) ThrowCreate(path);
  Fd fd(open(host->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
  if (fd.Get() < 0) {
    if (errno == EEXIST) return;  // whatever is there stays untouched
    ThrowCreate(path);
  }
  fsync(fd.Get());
  std::size_t slash = host->rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : host->substr(0, slash);
  Fd dir_fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir_fd.Get() >= 0) fsync(dir_fd.Get());
}

}  // namespace platform
