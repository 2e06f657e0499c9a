// Temporary folders for tests that place the program in odd folders: names the host allows
// but Windows-1251 does not, and chains of folders longer than a host path may be. Every
// operation works relative to an open folder, so that the length of a path never matters.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// Where a TempFolder is made: under the temporary folder ($TMPDIR, else /tmp), or in
// memory (/dev/shm where this user may write, else the temporary folder) for tests whose many
// syncs should cost nothing.
enum class TempBase { kTemporary, kInMemory };

// A new folder under the temporary folder, open to every user to look into (tests run
// the program as another user), removed with everything in it, however deep.
class TempFolder {
 public:
  explicit TempFolder(TempBase base = TempBase::kTemporary);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  int fd() const { return fd_; }

 private:
  std::string path_;
  int fd_ = -1;
};

// The names in the folder dir of every entry but those at the paths given (the files a test
// expects there), so that a test can say nothing else was left behind.
std::vector<std::string> NamesBesides(const std::string& dir,
                                      const std::vector<std::string>& expected_paths);

// Creates the folder name in dir_fd unless it exists, and opens it; -1 on failure.
int MakeFolder(int dir_fd, const std::string& name, unsigned mode = 0755);

// A chain of folders below dir_fd whose whole path is longer than a host path may be
// (PATH_MAX); its last folder, open.
int MakeDeepFolder(int dir_fd);

// Copies a host file into dir_fd under name with the given mode; false on failure.
bool CopyFileInto(const std::string& from, int dir_fd, const std::string& name, unsigned mode);

// Copies a host folder's contents into dir_fd, recursively; false on failure.
bool CopyTreeInto(const std::string& from, int dir_fd);

// Whether dir_fd holds a regular file called name.
bool HasFile(int dir_fd, const std::string& name);

}  // namespace testsupport
