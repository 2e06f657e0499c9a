// The program folder: ProgramDir, LogFileName and the log for any folder the host allows
// (names outside the code page, a backslash in a name, a path longer than the host's
// limit), and the file error that names a folder that cannot be written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>

#include "game/mainwindow.h"
#include "support/folders.h"
#include "support/message_recorder.h"
#include "support/placed_program.h"
#include "widgets/application.h"
#include "winpaths/programfolder.h"
#include "winpaths/winpath.h"

using namespace platform::literals;

using platform::Ansi;
using platform::Text;

namespace {

const char kLogName[] = "Игра в -1.txt";

struct FolderCase {
  const char* what;
  std::string name;   // empty: a chain of folders longer than a host path may be
  bool on_own_drive;  // spelled D: (else the folder's own path on Z:)
};

const FolderCase kFolders[] = {
    {"characters outside the code page", "Müller 日本 игры", true},
    {"a backslash in the name", "a\\b", true},
    {"longer than a host path", "", true},
    {"Cyrillic, which the code page holds", "Игры", false},
};

class ProgramFolder : public testing::Test {
 protected:
  void SetUp() override { saved_dir_ = QDir::currentPath(); }
  void TearDown() override {
    placed_.reset();  // back to the test program's own folder
    QDir::setCurrent(saved_dir_);
  }

  // Makes the case's folder in root and places the program there; the folder, open.
  int Place(const testsupport::TempFolder& root, const FolderCase& c, Text* spelled) {
    const int dir = c.name.empty() ? testsupport::MakeDeepFolder(root.fd())
                                   : testsupport::MakeFolder(root.fd(), c.name);
    const std::string host = c.name.empty() ? std::string() : root.path() + "/" + c.name;
    placed_.reset();
    placed_.emplace(dup(dir), host, "kletograd");
    *spelled = c.on_own_drive ? platform::Ansi("D:")
                              : platform::ToWindowsPath(host).value_or(platform::Ansi("?"));
    return dir;
  }

  QString saved_dir_;
  std::optional<testsupport::PlacedProgram> placed_;
};

// Drops to the unprivileged user 65534 for its lifetime when the tests run as root, so
// that permissions count.
class Unprivileged {
 public:
  Unprivileged() {
    if (geteuid() == 0) dropped_ = setegid(65534) == 0 && seteuid(65534) == 0;
  }
  ~Unprivileged() {
    // The tests that follow must run as root again.
    if (dropped_ && (seteuid(0) != 0 || setegid(0) != 0))
      ADD_FAILURE() << "cannot become root again";
  }
  Unprivileged(const Unprivileged&) = delete;
  Unprivileged& operator=(const Unprivileged&) = delete;
  bool Works() const { return dropped_ || geteuid() != 0; }

 private:
  bool dropped_ = false;
};

}  // namespace

TEST_F(ProgramFolder, ProgramDirAndLogFileNameNameTheFolderAndTheLogLandsThere) {
  for (const FolderCase& c : kFolders) {
    SCOPED_TRACE(c.what);
    testsupport::TempFolder root;
    Text spelled;
    const int dir = Place(root, c, &spelled);
    ASSERT_GE(dir, 0);
    {
      Unit1::TForm1 window;
      EXPECT_EQ(Unit1::ProgramDir, spelled);
      EXPECT_EQ(Unit1::LogFileName, spelled + "\\"_ansi + Ansi(kLogName));
    }
    EXPECT_EQ(platform::Application::Instance().ExeName(), spelled + "\\kletograd"_ansi);
    // The log is in the folder, empty, and it is the file that the program's path names.
    struct stat in_folder {
    }, by_path{};
    ASSERT_EQ(fstatat(dir, kLogName, &in_folder, 0), 0);
    EXPECT_TRUE(S_ISREG(in_folder.st_mode));
    EXPECT_EQ(in_folder.st_size, 0);
    ASSERT_EQ(stat(platform::ToHostPath(Unit1::LogFileName).value_or("").c_str(), &by_path), 0);
    EXPECT_EQ(in_folder.st_ino, by_path.st_ino);
    // Nowhere else: the folder is all that its parent holds.
    if (!c.name.empty()) {
      const auto entries = std::filesystem::directory_iterator(root.path());
      EXPECT_EQ(std::distance(std::filesystem::begin(entries), std::filesystem::end(entries)), 1);
    }
    close(dir);
  }
}

TEST_F(ProgramFolder, AFolderThatCannotBeWrittenGivesTheFileErrorNamingIt) {
  for (const FolderCase& c : {kFolders[0], kFolders[3]}) {
    SCOPED_TRACE(c.what);
    testsupport::TempFolder root;
    Text spelled;
    const int dir = Place(root, c, &spelled);
    ASSERT_EQ(fchmod(dir, 0555), 0);
    testsupport::MessageRecorder boxes;
    {
      Unprivileged user;
      if (!user.Works()) GTEST_SKIP() << "cannot drop the superuser's rights here";
      Unit1::TForm1 window;
    }
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text,
              "Cannot create file "_ansi + spelled + "\\"_ansi + Ansi(kLogName) + "."_ansi);
    EXPECT_FALSE(testsupport::HasFile(dir, kLogName));
    close(dir);
  }
}
