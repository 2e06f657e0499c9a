#include "platform/textfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>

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

bool ReadAll(int fd, std::size_t size_hint, std::string& out) {
  out.resize(size_hint + 1);
  std::size_t used = 0;
  for (;;) {
    if (used == out.size()) out.resize(out.size() * 2);
    ssize_t n = read(fd, out.data() + used, out.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  out.resize(used);
  return true;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Opens the file and takes an exclusive lock on it that is still valid: the file that the
// path names when the lock is held.
//
// Why the lock lives on the file itself: a rewrite replaces the file by renaming a new one
// over it, and a lock on the old file does not pass to the new one. So after taking the
// lock the path is looked up again; if it names another file now, a rewrite finished while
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
      if (fstat(fd.Get(), st) != 0) ThrowOpen(path);  // size as it is under the lock
      return fd;
    }
  }
}

std::string UniqueTempName(const std::string& base) {
  static unsigned counter = 0;
  return "." + base + "~" + std::to_string(getpid()) + "-" + std::to_string(++counter) + ".tmp";
}

// Writes the new content beside the target and renames it over the target. Returns false
// on any failure, leaving the target as it was and no temporary file behind.
bool ReplaceContent(const std::string& target, const struct stat& old, std::string_view data) {
  std::size_t slash = target.rfind('/');
  std::string dir = slash == 0 ? "/" : target.substr(0, slash);
  std::string base = target.substr(slash + 1);
  Fd dir_fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir_fd.Get() < 0) return false;

  auto prepare = [&](int fd) {
    if (fchmod(fd, old.st_mode & 07777) != 0) return false;
    if (geteuid() == 0 && (old.st_uid != 0 || old.st_gid != 0)) {
      (void)!fchown(fd, old.st_uid, old.st_gid);
    }
    return WriteAll(fd, data) && fsync(fd) == 0;
  };

  std::string temp = UniqueTempName(base);
  bool linked = false;
  // First choice: an unnamed file that only gets a name once it is complete, so that a
  // process killed while writing leaves nothing behind.
  Fd temp_fd(openat(dir_fd.Get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (temp_fd.Get() >= 0) {
    if (!prepare(temp_fd.Get())) return false;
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
    if (!prepare(temp_fd.Get())) {
      unlinkat(dir_fd.Get(), temp.c_str(), 0);
      return false;
    }
  }
  if (renameat(dir_fd.Get(), temp.c_str(), dir_fd.Get(), base.c_str()) != 0) {
    unlinkat(dir_fd.Get(), temp.c_str(), 0);
    return false;
  }
  fsync(dir_fd.Get());  // makes the rename itself durable
  return true;
}

}  // namespace

void RewriteFile(
    const Text& path,
    const std::function<void(std::string_view old_content, std::string& out)>& rewrite) {
  std::optional<std::string> host = ToHostPath(path);
  if (!host || host->empty()) ThrowOpen(path);
  struct stat st {};
  Fd fd = OpenLocked(path, *host, &st);
  std::string old;
  if (!ReadAll(fd.Get(), static_cast<std::size_t>(st.st_size), old)) ThrowOpen(path);

  // A read-only file stays as it is, even for the superuser (who could write it anyway).
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
      faccessat(AT_FDCWD, host->c_str(), W_OK, AT_EACCESS) != 0) {
    ThrowCreate(path);
  }
  // A linked log stays a link: the file it points to is the one replaced.
  char resolved[PATH_MAX];
  if (realpath(host->c_str(), resolved) == nullptr) ThrowCreate(path);

  std::string content;
  content.reserve(old.size() + 256);
  rewrite(old, content);
  if (!ReplaceContent(resolved, st, content)) ThrowCreate(path);
  // Closing the descriptor releases the lock.
}

void CreateFileIfMissing(const Text& path) {
  std::optional<std::string> host = ToHostPath(path);
  if (!host || host->empty()) ThrowCreate(path);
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
