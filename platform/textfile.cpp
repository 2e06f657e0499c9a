#include "platform/textfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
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

// Scans the file in chunks: true when every line break is CR LF and the file is empty or
// ends with one, so that saving its lines again would give back the same bytes. size gets
// the number of bytes scanned. buffer holds kChunk + 1 bytes.
bool AllBreaksCrLf(int fd, char* buffer, off_t* size, bool* read_error) {
  char last = '\0';  // no CR before the first byte
  off_t offset = 0;
  bool broken = false;
  for (;;) {
    buffer[0] = last;
    ssize_t n = ReadAt(fd, buffer + 1, kChunk, offset);
    if (n < 0) {
      *read_error = true;
      return false;
    }
    if (n == 0) break;
    broken = broken || BreakRuleBroken(buffer, static_cast<std::size_t>(n));
    last = buffer[n];
    offset += n;
  }
  *size = offset;
  return !broken && (offset == 0 || last == '\n');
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

// The new content: either the first `keep` bytes of the old file followed by `tail`, or
// (when the old content had to change) `tail` alone.
struct Content {
  int old_fd;
  off_t keep;
  std::string tail;
  char* buffer;  // kChunk bytes of scratch space
};

// Copies the kept part of the old file into out_fd, inside the kernel where it can.
bool CopyKept(const Content& c, int out_fd) {
  off_t in_offset = 0;
  bool in_kernel = true;
  while (in_offset < c.keep) {
    auto left = static_cast<std::size_t>(c.keep - in_offset);
    if (in_kernel) {
      ssize_t n = copy_file_range(c.old_fd, &in_offset, out_fd, nullptr, left, 0);
      if (n > 0) continue;
      if (n == 0) return false;  // the file got shorter although we hold the lock
      if (errno == EINTR) continue;
      if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL) {
        return false;
      }
      in_kernel = false;  // not across these file systems: copy through our buffer
    }
    ssize_t n = ReadAt(c.old_fd, c.buffer, std::min(left, kChunk), in_offset);
    if (n <= 0) return false;
    if (!WriteAll(out_fd, std::string_view(c.buffer, static_cast<std::size_t>(n)))) return false;
    in_offset += n;
  }
  return true;
}

std::string UniqueTempName(const std::string& base) {
  static unsigned counter = 0;
  return "." + base + "~" + std::to_string(getpid()) + "-" + std::to_string(++counter) + ".tmp";
}

// Writes the new content beside the target and renames it over the target. False on any
// failure, leaving the target as it was and no temporary file behind.
bool ReplaceContent(const std::string& target, const struct stat& old, const Content& content) {
  std::size_t slash = target.rfind('/');
  std::string dir = slash == 0 ? "/" : target.substr(0, slash);
  std::string base = target.substr(slash + 1);
  Fd dir_fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir_fd.Get() < 0) return false;

  auto fill = [&](int fd) {
    if (fchmod(fd, old.st_mode & 07777) != 0) return false;
    if (geteuid() == 0 && (old.st_uid != 0 || old.st_gid != 0)) {
      (void)!fchown(fd, old.st_uid, old.st_gid);
    }
    // No fsync: an append that fails or is killed leaves the old file in place either way,
    // since the new one gets the log's name only once it is complete. Across a power loss,
    // the file system commits a rename over an existing file only after the renamed file's
    // data (ext4 does so by default), so the log comes back old or new, each complete.
    // A sync here would cost more than the rest of the append.
    return CopyKept(content, fd) && WriteAll(fd, content.tail);
  };

  std::string temp = UniqueTempName(base);
  bool linked = false;
  // First choice: an unnamed file that gets a name only once it is complete, so that a
  // process killed while writing leaves nothing behind.
  Fd temp_fd(openat(dir_fd.Get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (temp_fd.Get() >= 0) {
    if (!fill(temp_fd.Get())) return false;
    std::string proc = "/proc/self/fd/" + std::to_string(temp_fd.Get());
    linked = linkat(AT_FDCWD, proc.c_str(), dir_fd.Get(), temp.c_str(), AT_SYMLINK_FOLLOW) == 0;
    if (!linked && errno != ENOENT) return false;
  } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    return false;  // no write permission in the directory, disk full, ...
  }
  if (!linked) {
    // The file system or the host cannot do unnamed files: a named temporary file.
    temp_fd.Reset(
        openat(dir_fd.Get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (temp_fd.Get() < 0) return false;
    if (!fill(temp_fd.Get())) {
      unlinkat(dir_fd.Get(), temp.c_str(), 0);
      return false;
    }
  }
  if (renameat(dir_fd.Get(), temp.c_str(), dir_fd.Get(), base.c_str()) != 0) {
    unlinkat(dir_fd.Get(), temp.c_str(), 0);
    return false;
  }
  // The directory is not synced either: that would only make this last line durable a
  // little sooner, at the cost of a journal commit per append.
  return true;
}

}  // namespace

void AppendLineToFile(const Text& path, const Text& line) {
  std::optional<std::string> host = HostPath(path);
  if (!host) ThrowOpen(path);
  struct stat st {};
  Fd fd = OpenLocked(path, *host, &st);

  std::unique_ptr<char[]> buffer(new char[kChunk + 1]);
  Content content{fd.Get(), 0, std::string(), buffer.get()};
  bool read_error = false;
  if (!AllBreaksCrLf(fd.Get(), buffer.get(), &content.keep, &read_error)) {
    if (read_error) ThrowOpen(path);
    // Breaks left by another program: the whole text comes back with CR LF breaks.
    std::string old(static_cast<std::size_t>(content.keep), '\0');
    ssize_t n = ReadAt(fd.Get(), old.data(), old.size(), 0);
    if (n < 0) ThrowOpen(path);
    old.resize(static_cast<std::size_t>(n));
    content.tail = LinesCrLf(old);
    content.keep = 0;
  }
  content.tail += line;
  content.tail += "\r\n";

  // A read-only file stays as it is, even for the superuser (who could write it anyway).
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
      faccessat(AT_FDCWD, host->c_str(), W_OK, AT_EACCESS) != 0) {
    ThrowCreate(path);
  }
  // A linked log stays a link: the file it points to is the one replaced.
  char resolved[PATH_MAX];
  if (realpath(host->c_str(), resolved) == nullptr) ThrowCreate(path);
  if (!ReplaceContent(resolved, st, content)) ThrowCreate(path);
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
