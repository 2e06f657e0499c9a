// A disk that a power cut can hit at any moment, simulated inside the process. While it
// lives it stands in for the log's system calls: each call goes to the real one, and the
// disk keeps, for every file of one folder, what is surely on the disk (what a sync made
// durable) and what is not yet (writes, cuts, names created or removed since). Every
// write, cut, sync, creation and removal is a moment at which the power may fail; for each
// moment the disk gives the images a power cut could leave: what was synced stays, and of
// what was not, each 512-byte sector holds its content as of any time since the last sync,
// the size any size it had since or any sector boundary inside what a write added (never
// beyond the data written: no file reads as zeros where data was due, as on ext4 in its
// ordered mode, btrfs and XFS), and the folder's names any prefix of the changes since its
// last sync. Images are written back into the same folder (the same files, as after a
// real power cut) so that the code under test recovers from them for real. Calls that change
// no file (reads, locks, sync_file_range, which only starts a write that an image holds
// anyway) go to the real table as they are.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "logstore/internal/fileio.h"
#include "logstore/internal/logsteps.h"
#include "support/scoped_override.h"

namespace testsupport {

inline constexpr off_t kSectorSize = 512;

// One file of an image: its name in the folder, its bytes, its permission bits.
struct ImageFile {
  std::string name;
  std::string bytes;
  mode_t mode = 0644;
  bool operator<(const ImageFile& o) const {
    return name < o.name || (name == o.name && bytes < o.bytes);
  }
  bool operator==(const ImageFile& o) const = default;
};

// What a power cut leaves in the folder: its files, sorted by name.
using Image = std::vector<ImageFile>;

class PowerCutDisk : public platform::LogSteps {
 public:
  // A write to a file, or a cut of it.
  struct Op {
    enum Kind { kWrite, kTruncate } kind = kWrite;
    off_t at = 0;      // where a write starts; the size a cut leaves
    std::string data;  // what a write wrote
  };
  struct File {
    std::string durable;      // its bytes as the last sync left them on the disk
    std::vector<Op> pending;  // what came after
    mode_t mode = 0644;
  };
  struct NameChange {
    bool created = false;  // created, or removed
    std::string name;
    ino_t ino = 0;
  };
  // The disk between two calls: what a power cut there could leave.
  struct Moment {
    std::string what;         // the call just made, for messages
    int step = -1;            // the last step of the log code reached before it; -1 none
    std::size_t outside = 0;  // how many of the other program's appends had been made
    std::map<ino_t, File> files;
    std::map<std::string, ino_t> names;    // the folder's names as a sync left them
    std::vector<NameChange> name_changes;  // created or removed since
  };

  // Takes the folder's regular files as they are as durable, and stands in for the log's
  // system calls and steps until destroyed.
  explicit PowerCutDisk(const std::string& folder);
  ~PowerCutDisk() override;
  PowerCutDisk(const PowerCutDisk&) = delete;
  PowerCutDisk& operator=(const PowerCutDisk&) = delete;

  // Called when the log code reaches a step (after the disk noted it).
  std::function<void(platform::LogStep)> on_step;

  // Another program appends bytes to a file of the folder (O_APPEND, then fdatasync).
  void OutsideAppend(const std::string& name, const std::string& bytes);

  // Every moment so far, the first being the folder as it was taken.
  const std::vector<Moment>& moments() const { return moments_; }
  // The appends (O_APPEND writes) of the code under test: the moment that ends with each,
  // where its bytes landed and what they were.
  struct Append {
    std::size_t moment;
    std::string name;
    off_t at;
    std::string data;
  };
  const std::vector<Append>& appends() const { return appends_; }
  // Where the model and the real files disagreed (a fault of the simulation); empty when
  // they never did.
  const std::string& model_error() const { return model_error_; }

  void Reached(platform::LogStep step) override;

  // The stand-in functions reach the disk that is in place through this.
  struct Calls;

 private:
  void Note(const std::string& what);
  void Check(ino_t ino, int fd);
  std::string NameOf(ino_t ino) const;
  bool InFolder(int dir) const;

  std::string folder_;
  ino_t folder_ino_ = 0;
  dev_t folder_dev_ = 0;
  platform::SysCalls real_{};
  platform::SysCalls stand_in_{};
  // The stand-ins in place while the disk records.
  std::optional<ScopedOverride<platform::SysCalls>> calls_override_;
  std::optional<ScopedOverride<platform::LogSteps>> steps_override_;
  std::map<int, ino_t> fds_;              // descriptors of the folder's files
  std::set<int> folder_fds_;              // descriptors of the folder itself
  Moment now_;                            // files: durable + pending; names: durable
  std::map<std::string, ino_t> names_;    // the folder's names now
  std::map<ino_t, std::string> current_;  // each file's bytes now
  int step_ = -1;
  std::vector<Moment> moments_;
  std::vector<Append> appends_;
  std::string model_error_;
};

// The images a power cut at a moment could leave, without repeats: every one where they
// are at most `limit`, else `limit` of them chosen the same way on every run (the oldest,
// the newest, each sector alone old or new, then a fixed pseudo-random sequence).
std::vector<Image> ImagesAt(const PowerCutDisk::Moment& moment, std::size_t limit);

// Makes the folder hold exactly the image: the files it names are written in place (the
// same inode where a file of that name is there, so that it stays the same file, as after
// a real power cut), everything else in the folder is removed, and each file gets its
// mode, whatever the mode it had (the folder's owner can write every image, root or not).
// Each file's modification time is set to a value of its own, so that nothing can take it
// for a file it saw before. False on failure.
bool WriteImage(const std::string& folder, const Image& image);

// The folder's regular files, as an image.
Image ReadImage(const std::string& folder);

// Bytes made readable in a message: CR and LF shown as \r and \n, other controls as \xNN,
// a long text cut around the first place where it differs from `other`.
std::string Shown(const std::string& bytes, const std::string& other = {});

}  // namespace testsupport
