// The thin file-system layer under the game log: descriptors, reads and writes that finish
// what they start, syncs, locks, and files opened without following links. Every system
// call on the log's files goes through one table, `SysCalls`, which tests replace (through
// Port<SysCalls>) to make any call fail, be interrupted or transfer less than asked.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/vfs.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "base/files.h"
#include "base/port.h"

namespace platform {

// The system calls of the log's storage, as plain function pointers.
struct SysCalls {
  int (*openat)(int dir, const char* path, int flags, mode_t mode);
  int (*close)(int fd);
  ssize_t (*pread)(int fd, void* buffer, std::size_t n, off_t offset);
  ssize_t (*pwrite)(int fd, const void* buffer, std::size_t n, off_t offset);
  ssize_t (*write)(int fd, const void* buffer, std::size_t n);  // at the end, with O_APPEND
  off_t (*lseek)(int fd, off_t offset, int whence);
  int (*fdatasync)(int fd);
  int (*fsync)(int fd);
  int (*ftruncate)(int fd, off_t size);
  int (*unlinkat)(int dir, const char* name, int flags);
  int (*statx)(int dir, const char* path, int flags, unsigned mask, struct statx* out);
  int (*fcntl)(int fd, int command, long argument);  // F_GETFL, F_SETFL, F_DUPFD_CLOEXEC
  int (*lock)(int fd, struct flock* lock);           // F_OFD_SETLK
  ssize_t (*readlinkat)(int dir, const char* path, char* buffer, std::size_t size);
  int (*fchown)(int fd, uid_t owner, gid_t group);
  int (*sync_file_range)(int fd, off_t offset, off_t n, unsigned flags);
  // Setting a journal aside under another name; the log's mode for a journal or the lock file.
  int (*renameat2)(int from_dir, const char* from, int to_dir, const char* to, unsigned flags);
  int (*fchmod)(int fd, mode_t mode);
  int (*posix_lock)(int fd, int command, struct flock* lock);  // F_SETLK, F_GETLK
  int (*fstatfs)(int fd, struct statfs* out);                  // the kind of file system
};

template <>
SysCalls& Port<SysCalls>::Real();

inline const SysCalls& Sys() { return Port<SysCalls>::Get(); }

// A descriptor of the log's files, closed through the table when it goes out of scope.
struct CloseThroughSysCalls {
  static int Close(int fd) { return Sys().close(fd); }
};
using Fd = BasicFd<CloseThroughSysCalls>;

// What identifies a file and what the log code needs to know of it.
struct FileState {
  std::uint64_t dev = 0, ino = 0;
  std::int64_t birth_sec = 0;  // 0 where the file system keeps no birth time
  std::uint32_t birth_nsec = 0;
  std::int64_t mtime_sec = 0, ctime_sec = 0;
  std::uint32_t mtime_nsec = 0, ctime_nsec = 0;
  off_t size = 0;
  mode_t mode = 0;
  uid_t uid = 0;
  gid_t gid = 0;
  std::uint32_t nlink = 0;

  FileId Id() const { return {dev, ino, birth_sec, birth_nsec}; }
  // The same file, not only the same inode number (base/files.h's FileId).
  bool SameFile(const FileState& o) const { return Id() == o.Id(); }
  // The same file, untouched in between: size, modification and change times alike.
  bool Unchanged(const FileState& o) const {
    return SameFile(o) && size == o.size && mtime_sec == o.mtime_sec &&
           mtime_nsec == o.mtime_nsec && ctime_sec == o.ctime_sec && ctime_nsec == o.ctime_nsec;
  }
};

bool StatFd(int fd, FileState* out);
// The entry `name` in `dir` itself (a link is not followed).
bool StatAt(int dir, const char* name, FileState* out);

// Brings state->size to where the last whole write ends. A write that crosses a page
// boundary becomes visible a page at a time, so fstat can show the file ending inside
// another program's line (for long, when the writer waits for the disk between pages).
// Looking for the hole at the end waits for such a write on ext4, btrfs and tmpfs; a read
// at the end waits for it on XFS. Where the file system is one of those, its look is taken;
// elsewhere (overlayfs, whose look is its upper file system's, or a kind not known here)
// the end is taken when both looks agree, so that the look that waits vouches for it. While
// others write without a pause, it is looked at again, up to a bound, and then the last
// size seen is kept.
void SizeAfterWholeWrites(int fd, FileState* state);

// Opens with the table's openat; retried when interrupted.
Fd OpenAt(int dir, const char* path, int flags, mode_t mode = 0);

// Every call below is made again when it is interrupted (EINTR) (a close excepted: it is
// never made twice), and reads and writes go on after a short transfer: neither is reported
// as a failure.

// Writes all of data at offset, continuing after short writes and interruptions.
bool WriteAt(int fd, std::string_view data, off_t offset);
// Reads up to n bytes at offset, continuing likewise; the number read (fewer only at the
// end of the file), or -1 on an error, after which how much of buffer was filled is unknown.
ssize_t ReadAt(int fd, char* buffer, std::size_t n, off_t offset);
// Reads exactly n bytes at offset.
bool ReadExactly(int fd, char* buffer, std::size_t n, off_t offset);

// Where bytes appended through an O_APPEND descriptor landed: each piece a short write
// left is written again at the then end, so there can be several.
struct Appended {
  // Where the first byte landed; -1 when nothing was written, or when a write went
  // through but where it landed could not be learnt (then joined is false).
  off_t first = -1;
  off_t end = -1;       // after the last byte
  bool whole = false;   // everything was written
  bool joined = false;  // all in one piece, [first, end), and first is known
};
Appended AppendAtEnd(int fd, std::string_view data);

// Removes the entry `name` in `dir` (not a folder); true also when it was not there.
bool Unlink(int dir, const char* name);
bool DataSync(int fd);
bool Sync(int fd);
bool Truncate(int fd, off_t size);
// Cuts fd's file to `to` if it still ends at `end`, with no window in which another
// program's append could land between the look and the cut: the look and the cut are made
// under a write lease, which the kernel grants only while no other descriptor of the file
// is open anywhere (this process's own included), and which holds up any other open until
// it is given back. kOthersHaveItOpen when no lease can be had (another program has the
// file open, or the player neither owns it nor may take leases): nothing is cut, and the
// caller fills instead (Filler).
enum class Cut { kCut, kNotTheEnd, kOthersHaveItOpen, kFailed };
Cut CutIfStillTheEnd(int fd, off_t end, off_t to);

// n bytes that end the line before them and add only empty lines: CR LFs, after an LF
// when n is odd.
std::string Filler(std::size_t n);

// A second descriptor of fd's file, opened for reading and writing without O_APPEND, for
// the writes that must land at an offset. Turning O_APPEND off on the first one is not
// enough: a FUSE file system (bindfs, sshfs) opened the file underneath with the flags of
// the open, and keeps appending whatever the kernel's descriptor says. Invalid when it
// cannot be had (an append-only file, chattr +a, refuses it) or is not the same file.
Fd ReopenInPlace(int fd);

// Whether writes at an offset land there on fd's file system: a byte is written at `at` of
// fd, a file of ours that is shorter than that (the journal while it is empty), and the
// file must then be at + 1 long. A file system that puts such writes at the end fails,
// before anything of the log's was written that way.
bool WritesLandInPlace(int fd, off_t at);

// Whether what was written through fd (on the device dev) reached the file as far as
// closing can tell: some file systems (NFS) report a failed write only when a descriptor is
// closed. A duplicate is closed, so that the file stays open for undoing the write; on the
// local file systems known here, whose close reports nothing, nothing is done.
bool FlushesOnClose(int fd, std::uint64_t dev);

// Tries to take a lock on [start, start + length) (length 0: to the end of any size)
// without waiting: an open file description lock (not the process's, so no other
// descriptor of ours can drop it), which NFS carries too. An interrupted try is made again;
// kBusy only when another lock stands in the way. A shared lock (F_RDLCK) needs fd open
// for reading, an exclusive one (F_WRLCK) for writing.
enum class LockResult { kTaken, kBusy, kFailed };
LockResult TryLock(int fd, short type, off_t start = 0, off_t length = 0);

// A process's lock (F_SETLK) on one byte, which others can ask about: whose it is tells a
// waiting process who holds the lock beside it. True when it is taken.
bool MarkHolder(int fd, off_t at);
// The process that holds a process's lock on the byte at `at` of fd's file; 0 when there
// is none, or when it cannot be told (a process of another PID namespace shows as 0 too).
pid_t MarkedHolder(int fd, off_t at);

// A folder, opened so that it can be synced; a folder that may be searched but not read is
// opened for lookups only (syncing it then fails, and so does what needed the sync).
Fd OpenDir(int base, const char* path);

// For the journal: renames `from` to `to` in one folder, never over an existing `to`
// (false with errno EEXIST then); and sets a descriptor's permission bits.
bool RenameNoReplace(int dir, const char* from, const char* to);
bool ChangeMode(int fd, mode_t mode);

// A path's folder and last name.
std::pair<std::string, std::string> SplitPath(const std::string& path);

}  // namespace platform
