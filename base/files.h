// Files as the program's rooms handle them on the host: a descriptor closed at the end of
// its scope, and what identifies a file.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <utility>

namespace platform {

// The system's close, for descriptors of no room in particular.
struct SystemClose {
  static int Close(int fd) { return ::close(fd); }
};

// Closes a descriptor when it goes out of scope, through Closer::Close (the log store's goes
// through the table of system calls that its tests replace).
template <class Closer = SystemClose>
class BasicFd {
 public:
  explicit BasicFd(int fd = -1) : fd_(fd) {}
  ~BasicFd() { Reset(); }
  BasicFd(BasicFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  BasicFd& operator=(BasicFd&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.fd_, -1));
    return *this;
  }
  BasicFd(const BasicFd&) = delete;
  BasicFd& operator=(const BasicFd&) = delete;
  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  // Closes the descriptor held, if any, and holds `fd` instead.
  void Reset(int fd = -1) {
    if (fd_ >= 0) (void)Closer::Close(fd_);
    fd_ = fd;
  }
  // Closes now and reports whether the close went well.
  bool Close() {
    const int fd = std::exchange(fd_, -1);
    return fd < 0 || Closer::Close(fd) == 0;
  }
  // Gives the descriptor up without closing it.
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// What identifies a file: its device and inode number, and its birth time where the file
// system keeps one (0 where not): an inode number is reused once a file is removed, a birth
// time is not.
struct FileId {
  std::uint64_t dev = 0, ino = 0;
  std::int64_t birth_sec = 0;
  std::uint32_t birth_nsec = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
};

// The identity of a file as statx reported it (with STATX_INO and STATX_BTIME asked).
FileId FileIdOf(const struct statx& sx);

// The identity of the file at `path` (relative to the folder open as `dir`, or AT_FDCWD),
// following links; none when it cannot be looked at.
std::optional<FileId> FileIdAt(int dir, const char* path);

}  // namespace platform
