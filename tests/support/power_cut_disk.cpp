#include "support/power_cut_disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <set>
#include <utility>

namespace testsupport {
namespace {

PowerCutDisk* active = nullptr;

// Half-open: 5 bytes at 10 are shown as [10, 15).
std::string Range(off_t at, std::size_t n) {
  return "[" + std::to_string(at) + ", " + std::to_string(at + static_cast<off_t>(n)) + ")";
}

// A file's bytes after one more write or cut.
void Apply(std::string& bytes, const PowerCutDisk::Op& op) {
  if (op.kind == PowerCutDisk::Op::kTruncate) {
    // Growing fills with zeros, as ftruncate() does.
    bytes.resize(static_cast<std::size_t>(op.at), '\0');
    return;
  }
  const auto at = static_cast<std::size_t>(op.at);
  // A write past the end leaves a gap of zeros: 5 bytes at 20 in a file of 10 make it 25 long,
  // with zeros from 10 to 19.
  if (bytes.size() < at + op.data.size()) bytes.resize(at + op.data.size(), '\0');
  bytes.replace(at, op.data.size(), op.data);
}

// Reads with pread() from 0, so the descriptor's own offset, which Write() relies on, does not
// move.
bool ReadAll(int fd, std::string* out) {
  out->clear();
  char buffer[65536];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out->append(buffer, static_cast<std::size_t>(n));
    at += n;
  }
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  // readdir() gives no fixed order; sorting makes images of equal folders compare equal.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// The stand-in system calls: each makes the real call and tells the disk what it changed.
struct PowerCutDisk::Calls {
  static PowerCutDisk& D() { return *active; }

  static int OpenAt(int dir, const char* path, int flags, mode_t mode) {
    PowerCutDisk& d = D();
    const bool plain_name = std::string(path).find('/') == std::string::npos;
    struct stat before {};
    // Asked before the open, since afterwards a file just created looks like one that was there.
    const bool existed = fstatat(dir, path, &before, AT_SYMLINK_NOFOLLOW) == 0;
    const int fd = d.real_.openat(dir, path, flags, mode);
    if (fd < 0) return fd;
    // The bookkeeping below makes calls of its own; the caller must find the errno of the real
    // call.
    const int saved = errno;
    struct stat st {};
    if (fstat(fd, &st) == 0 && st.st_dev == d.folder_dev_) {
      if (S_ISDIR(st.st_mode) && st.st_ino == d.folder_ino_) {
        // Descriptors of the folder itself are remembered, because a sync through one makes names
        // durable, not bytes.
        d.folder_fds_.insert(fd);
      } else if (S_ISREG(st.st_mode) && d.InFolder(dir) && plain_name) {
        if (!existed) {
          File created;
          created.mode = st.st_mode & 07777;
          // Keyed by inode, so that the record outlives a rename or an unlink. A new file may get
          // the number of a removed one, so both the record and its current bytes start afresh.
          d.now_.files[st.st_ino] = created;
          d.current_[st.st_ino].clear();
          d.names_[path] = st.st_ino;
          // The new name is only pending: until the folder is synced, a cut may leave the file
          // without it, even if its bytes were synced.
          d.now_.name_changes.push_back({true, path, st.st_ino});
          d.fds_[fd] = st.st_ino;
          d.Note("create " + std::string(path));
        } else if (d.now_.files.count(st.st_ino) != 0) {
          d.fds_[fd] = st.st_ino;
        }
      } else if (S_ISREG(st.st_mode) && d.now_.files.count(st.st_ino) != 0) {
        // Opened by some other route than a plain name in the folder, but the inode is known, so
        // its writes belong to the model too.
        d.fds_[fd] = st.st_ino;
      }
    }
    errno = saved;
    return fd;
  }

  static int Close(int fd) {
    // Forgotten before the real close, since the system may give the same number to the next file
    // opened.
    D().fds_.erase(fd);
    D().folder_fds_.erase(fd);
    return D().real_.close(fd);
  }

  static void Wrote(int fd, const void* b, ssize_t n, off_t at, const char* call) {
    PowerCutDisk& d = D();
    auto it = d.fds_.find(fd);
    // Failed and empty writes, and descriptors of files outside the model, change nothing here.
    if (n <= 0 || it == d.fds_.end()) return;
    // Takes the n bytes the call reported, not the number asked for, so a short write is modelled
    // as short.
    Op op{Op::kWrite, at, std::string(static_cast<const char*>(b), static_cast<std::size_t>(n))};
    d.now_.files[it->second].pending.push_back(op);
    Apply(d.current_[it->second], op);
    d.Note(std::string(call) + " " + d.NameOf(it->second) + " " + Range(at, op.data.size()));
    if (std::string(call) == "write") {
      // The index is that of the moment Note() has just added, so this must come after it.
      d.appends_.push_back({d.moments_.size() - 1, d.NameOf(it->second), at, op.data});
    }
    // Comes after Note(), because the message of a mismatch names the call by now_.what.
    d.Check(it->second, fd);
  }

  static ssize_t PWrite(int fd, const void* b, std::size_t n, off_t o) {
    // On Linux a pwrite through a descriptor in append mode lands at the end all the same.
    auto it = D().fds_.find(fd);
    const int flags = ::fcntl(fd, F_GETFL);
    // Worked out before the write: in append mode the bytes land at the size the model has so far,
    // whatever offset was passed.
    const off_t at = it != D().fds_.end() && flags >= 0 && (flags & O_APPEND) != 0
                         ? static_cast<off_t>(D().current_[it->second].size())
                         : o;
    const ssize_t done = D().real_.pwrite(fd, b, n, o);
    const int saved = errno;
    Wrote(fd, b, done, at, "pwrite");
    errno = saved;
    return done;
  }

  static ssize_t Write(int fd, const void* b, std::size_t n) {
    const ssize_t done = D().real_.write(fd, b, n);
    const int saved = errno;
    if (done > 0) {
      // The descriptor's offset is left after the bytes just written.
      const off_t end = ::lseek(fd, 0, SEEK_CUR);
      // With the offset at 300 after a write of 100 bytes, the write began at 200; this holds in
      // append mode as well.
      Wrote(fd, b, done, end - done, "write");
    }
    errno = saved;
    return done;
  }

  static void Synced(int fd, const char* call) {
    PowerCutDisk& d = D();
    if (d.folder_fds_.count(fd) != 0) {
      // A folder sync makes every name change so far durable, and no file's bytes.
      d.now_.names = d.names_;
      d.now_.name_changes.clear();
      d.Note(std::string(call) + " folder");
      return;
    }
    auto it = d.fds_.find(fd);
    if (it == d.fds_.end()) return;
    File& f = d.now_.files[it->second];
    // A file sync makes all its bytes so far durable, and leaves its name as pending as it was.
    f.durable = d.current_[it->second];
    f.pending.clear();
    d.Note(std::string(call) + " " + d.NameOf(it->second));
  }

  // What a sync that returned rc did, told to the disk.
  static int AfterSync(int rc, int fd, const char* call) {
    const int saved = errno;
    // A sync that failed promises nothing, so the changes stay pending.
    if (rc == 0) Synced(fd, call);
    errno = saved;
    return rc;
  }
  static int FDataSync(int fd) { return AfterSync(D().real_.fdatasync(fd), fd, "fdatasync"); }
  static int FSync(int fd) { return AfterSync(D().real_.fsync(fd), fd, "fsync"); }

  static int FTruncate(int fd, off_t size) {
    const int rc = D().real_.ftruncate(fd, size);
    const int saved = errno;
    PowerCutDisk& d = D();
    auto it = d.fds_.find(fd);
    if (rc == 0 && it != d.fds_.end()) {
      Op op{Op::kTruncate, size, {}};
      // A cut in size is as volatile as a write: it waits in the same ordered list for the file's
      // next sync.
      d.now_.files[it->second].pending.push_back(op);
      Apply(d.current_[it->second], op);
      d.Note("ftruncate " + d.NameOf(it->second) + " to " + std::to_string(size));
      d.Check(it->second, fd);
    }
    errno = saved;
    return rc;
  }

  static int UnlinkAt(int dir, const char* name, int flags) {
    PowerCutDisk& d = D();
    struct stat st {};
    // The inode has to be read while the name still exists; the name change below needs it.
    const bool there = fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
    const int rc = d.real_.unlinkat(dir, name, flags);
    const int saved = errno;
    if (rc == 0 && there && d.InFolder(dir) && d.names_.count(name) != 0) {
      // Only the name goes. The file's record stays in now_.files, since until the folder's sync a
      // cut may bring the name back.
      d.names_.erase(name);
      d.now_.name_changes.push_back({false, name, st.st_ino});
      d.Note("unlink " + std::string(name));
    }
    errno = saved;
    return rc;
  }

  static int Fcntl(int fd, int command, long argument) {
    PowerCutDisk& d = D();
    const int rc = d.real_.fcntl(fd, command, argument);
    if (command == F_DUPFD_CLOEXEC && rc >= 0) {
      auto it = d.fds_.find(fd);
      // A duplicate stands for the same file, so writes and syncs through it must reach the same
      // record.
      if (it != d.fds_.end()) d.fds_[rc] = it->second;
      if (d.folder_fds_.count(fd) != 0) d.folder_fds_.insert(rc);
    }
    return rc;
  }

  // A name moved inside the folder: the old name removed, the new one created, both
  // durable with the folder's next sync.
  // (Templates: the table has these calls only in some versions of the code.)
  template <class Table>
  static int RenameAt2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
    PowerCutDisk& d = D();
    const Table& real = d.real_;
    const int rc = real.renameat2(from_dir, from, to_dir, to, flags);
    const int saved = errno;
    auto it = d.names_.find(from);
    if (rc == 0 && d.InFolder(from_dir) && d.InFolder(to_dir) && it != d.names_.end()) {
      const ino_t ino = it->second;
      d.names_.erase(it);
      d.names_[to] = ino;
      // Entered as two changes, so that ImagesAt() also tries the state between them, with the old
      // name gone and the new one not yet made.
      d.now_.name_changes.push_back({false, from, ino});
      d.now_.name_changes.push_back({true, to, ino});
      d.Note("rename " + std::string(from) + " to " + to);
    }
    errno = saved;
    return rc;
  }

  template <class Table>
  static int FChmod(int fd, mode_t mode) {
    PowerCutDisk& d = D();
    const Table& real = d.real_;
    const int rc = real.fchmod(fd, mode);
    auto it = d.fds_.find(fd);
    // A mode takes effect at once in the model: it is not held back as pending, and images use the
    // mode of their moment.
    if (rc == 0 && it != d.fds_.end()) d.now_.files[it->second].mode = mode & 07777;
    return rc;
  }
};

// The table in place with the calls that change files replaced: calls the disk does not
// need to see go to whatever was there.
template <class Table>
Table StandIn(const Table& real) {
  using C = PowerCutDisk::Calls;
  Table t = real;
  t.openat = C::OpenAt;
  t.close = C::Close;
  t.pwrite = C::PWrite;
  t.write = C::Write;
  t.fdatasync = C::FDataSync;
  t.fsync = C::FSync;
  t.ftruncate = C::FTruncate;
  t.unlinkat = C::UnlinkAt;
  t.fcntl = C::Fcntl;
  // The condition depends on Table, so for a table without this member the assignment is dropped
  // instead of failing to compile.
  if constexpr (requires { t.renameat2; }) t.renameat2 = C::template RenameAt2<Table>;
  if constexpr (requires { t.fchmod; }) t.fchmod = C::template FChmod<Table>;
  return t;
}

PowerCutDisk::PowerCutDisk(const std::string& folder) : folder_(folder) {
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0) {
    model_error_ = "cannot look at " + folder;
    return;
  }
  folder_ino_ = st.st_ino;
  folder_dev_ = st.st_dev;
  for (const std::string& name : Names(folder)) {
    const std::string path = folder + "/" + name;
    // Only regular files are modelled; links and sub-folders are passed over.
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    File f;
    f.mode = st.st_mode & 07777;
    // An empty file need not be readable (a lock file that only writers may open).
    if ((fd < 0 && st.st_size != 0) || (fd >= 0 && !ReadAll(fd, &f.durable))) {
      model_error_ = "cannot read " + path;
    }
    if (fd >= 0) ::close(fd);
    // What is there at the start counts as durable, names included, with nothing pending.
    current_[st.st_ino] = f.durable;
    now_.files[st.st_ino] = std::move(f);
    now_.names[name] = st.st_ino;
  }
  names_ = now_.names;
  now_.what = "before the first call";
  moments_.push_back(now_);
  real_ = platform::Port<platform::SysCalls>::Get();
  active = this;
  stand_in_ = StandIn(real_);
  calls_override_.emplace(stand_in_);
  steps_override_.emplace(*this);
}

PowerCutDisk::~PowerCutDisk() {
  steps_override_.reset();
  calls_override_.reset();
  if (active == this) active = nullptr;
}

void PowerCutDisk::Reached(platform::LogStep step) {
  // Kept until the next step, so that every moment noted in between carries it.
  step_ = static_cast<int>(step);
  if (on_step) on_step(step);
}

void PowerCutDisk::OutsideAppend(const std::string& name, const std::string& bytes) {
  const std::string path = folder_ + "/" + name;
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || now_.files.count(st.st_ino) == 0) {
    model_error_ = "the other program cannot open " + name;
    if (fd >= 0) ::close(fd);
    return;
  }
  const off_t at = static_cast<off_t>(current_[st.st_ino].size());
  if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    model_error_ = "the other program's write fell short";
  }
  // Its line is written and synced before the next call of the game: a power cut takes
  // nothing of it (the game's own rules are what the cuts test), and the sync makes what
  // the game wrote to the file so far durable too, as a real one does.
  ::fdatasync(fd);
  // Raised before Note() below, so that the moment of this write already counts it.
  ++now_.outside;
  Apply(current_[st.st_ino], Op{Op::kWrite, at, bytes});
  Check(st.st_ino, fd);
  File& f = now_.files[st.st_ino];
  f.durable = current_[st.st_ino];
  f.pending.clear();
  Note("another program's write and fdatasync " + name + " " + Range(at, bytes.size()));
  ::close(fd);
}

void PowerCutDisk::Note(const std::string& what) {
  now_.what = what;
  now_.step = step_;
  // A full copy of names, durable bytes and pending changes, so that later calls cannot alter a
  // moment already taken.
  moments_.push_back(now_);
}

void PowerCutDisk::Check(ino_t ino, int fd) {
  std::string real;
  // The first error is kept and ends further comparing, as the model can no longer be relied on
  // after it.
  if (!model_error_.empty() || !ReadAll(fd, &real)) return;
  if (real != current_[ino]) {
    model_error_ = "after \"" + now_.what + "\" the file holds " + Shown(real, current_[ino]) +
                   ", the model " + Shown(current_[ino], real);
  }
}

// Looks among the names of now, so a renamed file goes by its new name; one that was unlinked
// while open has none.
std::string PowerCutDisk::NameOf(ino_t ino) const {
  for (const auto& [name, i] : names_) {
    if (i == ino) return name;
  }
  return "(removed file " + std::to_string(ino) + ")";
}

bool PowerCutDisk::InFolder(int dir) const {
  if (folder_fds_.count(dir) != 0) return true;
  struct stat st {};
  return fstat(dir, &st) == 0 && st.st_ino == folder_ino_ && st.st_dev == folder_dev_;
}

// ---------------------------------------------------------------------------------------
// Images

namespace {

// Tuples of choices, one for each of `radix.size()` places with radix[i] values each:
// all of them when there are at most `limit`; else the all-first and all-last tuples, each
// place alone at its last (and at its first, the others last), then pseudo-random tuples
// from a fixed seed, until there are `limit`.
std::vector<std::vector<std::size_t>> Choices(const std::vector<std::size_t>& radix,
                                              std::size_t limit, std::uint32_t seed) {
  std::vector<std::vector<std::size_t>> out;
  // A double, because the product over many sectors could wrap round in an integer and pass for a
  // small number.
  double total = 1;
  for (std::size_t r : radix) total *= static_cast<double>(r);
  if (total <= static_cast<double>(limit)) {
    std::vector<std::size_t> t(radix.size(), 0);
    for (;;) {
      // Counts like an odometer with the first place fastest: radix {2, 3} gives 00, 10, 01, 11,
      // 02, 12. An empty radix gives one empty tuple, which stands for an empty file or folder.
      out.push_back(t);
      std::size_t i = 0;
      for (; i < t.size(); ++i) {
        if (++t[i] < radix[i]) break;
        t[i] = 0;
      }
      if (i == t.size()) return out;
    }
  }
  std::set<std::vector<std::size_t>> seen;
  auto add = [&](const std::vector<std::size_t>& t) {
    if (out.size() < limit && seen.insert(t).second) out.push_back(t);
  };
  std::vector<std::size_t> first(radix.size(), 0), last(radix.size());
  // Needs every radix to be at least 1; a 0 would wrap round here.
  for (std::size_t i = 0; i < radix.size(); ++i) last[i] = radix[i] - 1;
  add(first);
  add(last);
  // With radix {3, 3} and a limit of 4, the tuples are 00, 22, 20, 02, and no random ones follow.
  for (std::size_t i = 0; i < radix.size(); ++i) {
    std::vector<std::size_t> t = first;
    t[i] = last[i];
    add(t);
    t = last;
    t[i] = 0;
    add(t);
  }
  std::mt19937 random(seed);
  // Random tuples can repeat ones already seen, so the number of tries is bounded as well.
  for (std::size_t tries = 0; out.size() < limit && tries < 20 * limit; ++tries) {
    std::vector<std::size_t> t(radix.size());
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = random() % radix[i];
    add(t);
  }
  return out;
}

// The bytes a power cut could leave of one file.
std::vector<std::string> Contents(const PowerCutDisk::File& f, std::size_t limit,
                                  std::uint32_t seed) {
  // The file after each pending change: version 0 is what is durable.
  std::vector<std::string> version{f.durable};
  for (const PowerCutDisk::Op& op : f.pending) {
    version.push_back(version.back());
    Apply(version.back(), op);
  }
  // The sectors each version wrote (a cut changes the size alone).
  std::vector<std::set<off_t>> wrote(version.size());
  for (std::size_t v = 1; v < version.size(); ++v) {
    const PowerCutDisk::Op& op = f.pending[v - 1];
    if (op.kind != PowerCutDisk::Op::kWrite || op.data.empty()) continue;
    const off_t end = op.at + static_cast<off_t>(op.data.size());
    // If a sector were 512 bytes, 100 bytes at 1000 would end at 1100 and touch sectors 1 and 2.
    for (off_t s = op.at / kSectorSize; s * kSectorSize < end; ++s) wrote[v].insert(s);
  }
  // The sizes it had, and every sector boundary inside what a write added: an append may
  // reach the disk only in part, a sector at a time (a cut is one change of the size).
  std::set<std::size_t> sizes;
  const auto sector = static_cast<std::size_t>(kSectorSize);
  for (std::size_t v = 0; v < version.size(); ++v) {
    sizes.insert(version[v].size());
    if (v == 0) continue;
    // Were a sector 512 bytes, growth from 100 to 1300 would add the sizes 512 and 1024 between
    // the two.
    for (std::size_t b = (version[v - 1].size() / sector + 1) * sector; b < version[v].size();
         b += sector) {
      sizes.insert(b);
    }
  }

  std::set<std::string> seen;
  std::vector<std::string> out;
  // The limit is shared out among the sizes, with at least one image for each, so many sizes can
  // exceed it.
  const std::size_t per_size = std::max<std::size_t>(1, limit / sizes.size());
  for (std::size_t size : sizes) {
    // For each sector below the size, the different bytes it can hold.
    std::vector<std::vector<std::string>> sector_bytes;
    bool possible = true;
    for (off_t s = 0; s * kSectorSize < static_cast<off_t>(size); ++s) {
      const auto from = static_cast<std::size_t>(s * kSectorSize);
      const std::size_t to = std::min(size, from + static_cast<std::size_t>(kSectorSize));
      std::set<std::string> distinct;
      std::vector<std::string> options;
      for (std::size_t v = 0; v < version.size(); ++v) {
        // The durable version and those that wrote to the sector offer bytes for it. Each sector
        // chooses on its own, so newer bytes may survive beside older ones, as a disk may write
        // sectors in any order.
        if (v != 0 && wrote[v].count(s) == 0) continue;
        const std::string& bytes = version[v];
        // For 100 durable bytes and an append of 200 within one sector, size 300 takes only the
        // appended version; size 100 finds the same bytes in both and keeps one.
        if (bytes.size() < to) continue;  // data never lags behind the size
        std::string piece = bytes.substr(from, to - from);
        if (distinct.insert(piece).second) options.push_back(piece);
      }
      // No version that is long enough wrote this sector, so the size is left out. The durable
      // size always works, as version 0 covers all its sectors, so the result is never empty.
      if (options.empty()) {
        possible = false;
        break;
      }
      sector_bytes.push_back(std::move(options));
    }
    if (!possible) continue;
    std::vector<std::size_t> radix;
    for (const auto& options : sector_bytes) radix.push_back(options.size());
    // Options stand in the order the versions first offered them, so the all-first tuple takes the
    // oldest bytes of every sector.
    for (const auto& choice : Choices(radix, per_size, seed + static_cast<std::uint32_t>(size))) {
      std::string bytes;
      bytes.reserve(size);
      for (std::size_t s = 0; s < choice.size(); ++s) bytes += sector_bytes[s][choice[s]];
      if (seen.insert(bytes).second) out.push_back(std::move(bytes));
    }
  }
  return out;
}

}  // namespace

std::vector<Image> ImagesAt(const PowerCutDisk::Moment& moment, std::size_t limit) {
  // The folder's names after each prefix of the changes since its last sync.
  std::vector<std::map<std::string, ino_t>> namings{moment.names};
  for (const PowerCutDisk::NameChange& c : moment.name_changes) {
    namings.push_back(namings.back());
    if (c.created) {
      namings.back()[c.name] = c.ino;
    } else {
      namings.back().erase(c.name);
    }
  }
  std::set<Image> seen;
  std::vector<Image> out;
  // Depends on the moment and the limit alone, so that asking again for the same moment gives the
  // same images.
  const std::uint32_t seed = static_cast<std::uint32_t>(moment.what.size() * 7919 + limit);
  for (const auto& names : namings) {
    std::vector<std::string> order;
    std::vector<std::vector<std::string>> contents;
    std::vector<std::size_t> radix;
    for (const auto& [name, ino] : names) {
      // Every inode with a name has a record, because records are not dropped on unlink; at()
      // would throw otherwise.
      const PowerCutDisk::File& f = moment.files.at(ino);
      order.push_back(name);
      contents.push_back(Contents(f, limit, seed + static_cast<std::uint32_t>(ino)));
      radix.push_back(contents.back().size());
    }
    if (std::find(radix.begin(), radix.end(), std::size_t{0}) != radix.end()) continue;
    // Each naming gets an equal share and at least one image: a limit of 3 over 5 namings can give
    // 5.
    for (const auto& choice :
         Choices(radix, std::max<std::size_t>(1, limit / namings.size()), seed)) {
      Image image;
      for (std::size_t i = 0; i < order.size(); ++i) {
        image.push_back(
            {order[i], contents[i][choice[i]], moment.files.at(names.at(order[i])).mode});
      }
      // Different namings or choices can come to the same folder, which is worth testing once.
      if (seen.insert(image).second) out.push_back(std::move(image));
    }
  }
  return out;
}

bool WriteImage(const std::string& folder, const Image& image) {
  // Goes on counting from call to call, so that each file written gets a later time than the one
  // before, even where two images are written within one tick of the clock.
  static long stamp = 1000000;
  for (const std::string& name : Names(folder)) {
    const bool kept =
        std::any_of(image.begin(), image.end(), [&](const ImageFile& f) { return f.name == name; });
    // Names() lists sub-folders too, and unlink() refuses those, so a folder that holds one makes
    // this return false.
    if (!kept && unlink((folder + "/" + name).c_str()) != 0) return false;
  }
  for (const ImageFile& f : image) {
    const std::string path = folder + "/" + f.name;
    // A file whose mode lets nobody write it (a lock file cut off before it was given its
    // mode) is made writable for its owner, as the disk writes it, and then given its mode.
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0 &&
        chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR) != 0) {
      return false;
    }
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, f.mode);
    if (fd < 0) return false;
    bool ok = ::write(fd, f.bytes.data(), f.bytes.size()) == static_cast<ssize_t>(f.bytes.size());
    // The umask may have narrowed the mode at creation, and a file that was there kept its old
    // one. It is set through the open descriptor, so even a mode that forbids writing does no harm
    // to the write above.
    ok = ok && fchmod(fd, f.mode) == 0;
    // Braced values are evaluated left to right, so the access and the modification time both get
    // the raised stamp: 1000001 for the first file.
    const timespec times[2] = {{++stamp, 0}, {stamp, 0}};
    ok = ok && futimens(fd, times) == 0;
    if (::close(fd) != 0 || !ok) return false;
  }
  return true;
}

Image ReadImage(const std::string& folder) {
  // Files come in name order, as in the images of ImagesAt(), so the two can be compared directly.
  Image image;
  for (const std::string& name : Names(folder)) {
    const std::string path = folder + "/" + name;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // A file that cannot be opened is still listed, with its mode and no bytes.
    ImageFile f{name, {}, st.st_mode & 07777};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      (void)ReadAll(fd, &f.bytes);
      ::close(fd);
    }
    image.push_back(std::move(f));
  }
  return image;
}

// Shows bytes in printable form; a text over 120 bytes is cut to a window around its first
// difference from other.
std::string Shown(const std::string& bytes, const std::string& other) {
  constexpr std::size_t kAround = 60;
  std::size_t from = 0, to = bytes.size();
  if (bytes.size() > 2 * kAround) {
    std::size_t diff = 0;
    while (diff < bytes.size() && diff < other.size() && bytes[diff] == other[diff]) ++diff;
    // For 500 bytes that first differ at 200, the window runs from 140 to 260.
    from = diff > kAround ? diff - kAround : 0;
    to = std::min(bytes.size(), from + 2 * kAround);
  }
  std::string out = "\"";
  if (from > 0) out += "..." + std::to_string(from) + " bytes...";
  for (std::size_t i = from; i < to; ++i) {
    // Unsigned, so that bytes from 0x80 on, as in UTF-8 text, are not taken for control characters
    // and go out as they are.
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  if (to < bytes.size()) out += "...(" + std::to_string(bytes.size()) + " bytes)";
  return out + "\"";
}

}  // namespace testsupport
