/*
 * Makes, fills, checks and empties folders for tests, mostly by an open folder descriptor and one
 * name at a time, so that depth is no limit. Functions that return a descriptor hand it to the
 * caller, who has to close it; those that take dir_fd leave it open. TempFolder ties both ends
 * together: its constructor makes and opens the folder, its destructor empties it through that
 * descriptor and then removes it by path.
 */
#include "support/folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace testsupport {
namespace {

// closedir() also closes the descriptor given to fdopendir(), so the listing runs on a duplicate
// and dir_fd stays usable for the removals.
void RemoveContents(int dir_fd) {
  const int copy = dup(dir_fd);
  DIR* dir = copy >= 0 ? fdopendir(copy) : nullptr;
  if (dir == nullptr) {
    if (copy >= 0) close(copy);
    return;
  }
  // The names are gathered first, so that removals do not disturb the listing and the stream is
  // closed before the recursion goes deeper.
  std::vector<std::string> names;
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  for (const std::string& name : names) {
    struct stat st {};
    // A link to a folder counts as a link here and is unlinked, never entered.
    if (fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      // A test may have made it read-only; best effort, like the removal below.
      [[maybe_unused]] const int writable = fchmodat(dir_fd, name.c_str(), 0700, 0);
      const int sub = openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (sub >= 0) {
        RemoveContents(sub);
        close(sub);
      }
      unlinkat(dir_fd, name.c_str(), AT_REMOVEDIR);
    } else {
      unlinkat(dir_fd, name.c_str(), 0);
    }
  }
}

}  // namespace

TempFolder::TempFolder(TempBase base) {
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
  // Only where this user may make folders there: a chroot's /dev/shm may be root's alone.
  if (base == TempBase::kInMemory && access("/dev/shm", W_OK | X_OK) == 0) {
    folder = "/dev/shm";
  }
  std::string pattern = folder + "/kletograd-test-XXXXXX";
  // mkdtemp() writes the chosen name into pattern; on failure path_ stays empty and fd_ -1, which
  // the destructor checks.
  if (mkdtemp(pattern.data()) == nullptr) return;
  path_ = pattern;
  // mkdtemp() makes the folder with mode 0700, which would shut other users out.
  chmod(path_.c_str(), 0755);
  fd_ = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

TempFolder::~TempFolder() {
  if (fd_ >= 0) {
    RemoveContents(fd_);
    close(fd_);
  }
  if (!path_.empty()) rmdir(path_.c_str());
}

std::vector<std::string> NamesBesides(const std::string& dir,
                                      const std::vector<std::string>& expected_paths) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string path = e.path().string();
    // Whole strings are compared, so an expected path must be spelled as dir, a slash and the
    // name.
    if (std::find(expected_paths.begin(), expected_paths.end(), path) == expected_paths.end()) {
      out.push_back(e.path().filename().string());
    }
  }
  return out;
}

int MakeFolder(int dir_fd, const std::string& name, unsigned mode) {
  // EEXIST also comes for a plain file of that name; O_DIRECTORY then makes the open fail.
  if (mkdirat(dir_fd, name.c_str(), mode) != 0 && errno != EEXIST) return -1;
  return openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int MakeDeepFolder(int dir_fd) {
  const std::string name(200, 'x');
  int fd = dup(dir_fd);
  // Each level adds 201 to length; with a PATH_MAX of 4096 that makes 21 folders, 4221 characters.
  for (std::size_t length = 0; length <= PATH_MAX && fd >= 0; length += name.size() + 1) {
    const int next = MakeFolder(fd, name);
    close(fd);
    fd = next;
  }
  return fd;
}

bool CopyFileInto(const std::string& from, int dir_fd, const std::string& name, unsigned mode) {
  std::ifstream in(from, std::ios::binary);
  if (!in) return false;
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const int fd = openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return false;
  const bool ok = write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
  // The umask may have narrowed the mode at creation, and a file that existed kept its own, so it
  // is set again.
  return close(fd) == 0 && ok && fchmodat(dir_fd, name.c_str(), mode, 0) == 0;
}

bool CopyTreeInto(const std::string& from, int dir_fd) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(from, error)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_directory()) {
      const int sub = MakeFolder(dir_fd, name);
      if (sub < 0) return false;
      const bool ok = CopyTreeInto(entry.path().string(), sub);
      close(sub);
      if (!ok) return false;
    } else if (!CopyFileInto(entry.path().string(), dir_fd, name, 0644)) {
      return false;
    }
  }
  // A folder that cannot be opened gives an empty loop and is reported only here.
  return !error;
}

bool HasFile(int dir_fd, const std::string& name) {
  struct stat st {};
  return fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

}  // namespace testsupport
