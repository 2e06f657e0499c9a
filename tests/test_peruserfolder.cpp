// An installed game's per-user folder ($XDG_DATA_HOME/kletograd): created 0700 when
// missing, and used only when it is really the user's (a folder, not a link; theirs; not
// writable by group or others). Otherwise the log's file error names it, and nothing is
// written there or anywhere else.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "support/folders.h"
#include "support/placed_program.h"
#include "text/errors.h"
#include "utils/gamelog.h"
#include "winpaths/programfolder.h"
#include "winpaths/winpath.h"

using namespace platform::literals;
using platform::Text;

namespace {

const char kLogName[] = "Игра в -1.txt";

// Where this build installs the data and the modules, from the executable's folder.
constexpr char kDataFromBin[] = GAME_DATA_FROM_BIN;
constexpr char kModulesFromBin[] = GAME_MODULES_FROM_BIN;

class PerUserFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr) saved_xdg_ = xdg;
    had_xdg_ = xdg != nullptr;
    if (kDataFromBin[0] == '/') {
      GTEST_SKIP() << "this build installs its data in " << kDataFromBin
                   << ", an absolute folder, which cannot be placed under a test's own folder";
    }
    // An installation as this build lays it out: bin/ and, relative to it, the data
    // folder with its marker "installed".
    std::filesystem::create_directories(root_.path() + "/bin");
    const std::filesystem::path data =
        (std::filesystem::path(root_.path() + "/bin") / kDataFromBin).lexically_normal();
    std::filesystem::create_directories(data);
    std::ofstream(data / "installed") << "";
    std::filesystem::create_directories(root_.path() + "/xdg");
    setenv("XDG_DATA_HOME", (root_.path() + "/xdg").c_str(), 1);
    folder_ = root_.path() + "/xdg/kletograd";
  }
  void TearDown() override {
    if (had_xdg_) {
      setenv("XDG_DATA_HOME", saved_xdg_.c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
    placed_.reset();
  }

  // Starts the installed game as far as its program folder; the log's path.
  Text Locate() {
    const std::string bin = root_.path() + "/bin";
    placed_.reset();
    placed_.emplace(open(bin.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC), bin, "kletograd");
    EXPECT_TRUE(platform::ProgramInstalled());
    // Its modules are in the installed library folder, as configured (an absolute one as it is).
    EXPECT_EQ(platform::ProgramModuleFolder(),
              (std::filesystem::path(bin) / kModulesFromBin).lexically_normal().string());
    const Text exe = platform::ProgramExeName();
    return exe.substr(0, exe.rfind('\\') + 1) + platform::Ansi(kLogName);
  }

  testsupport::TempFolder root_;
  std::string folder_;
  std::string saved_xdg_;
  bool had_xdg_ = false;
  std::optional<testsupport::PlacedProgram> placed_;
};

TEST_F(PerUserFolder, AMissingFolderIsCreatedForTheUserAlone) {
  const Text log = Locate();
  EXPECT_EQ(log, platform::ToWindowsPath(folder_ + "/" + kLogName).value());
  struct stat st {};
  ASSERT_EQ(lstat(folder_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(st.st_uid, geteuid());
  Utils::CreateEmptyFile(log);
  Utils::AppendLine("line"_ansi, log);
  EXPECT_TRUE(std::filesystem::is_regular_file(folder_ + "/" + kLogName));
}

// Folders that are not the user's: the log is neither created nor written, the error names
// the log in that folder, and nothing of the game's appears anywhere.
TEST_F(PerUserFolder, AFolderThatIsNotTheUsersIsNotUsed) {
  const bool root = geteuid() == 0;
  const std::string elsewhere = root_.path() + "/elsewhere";
  struct Case {
    const char* what;
    bool needs_root;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"writable by its group", false,
       [&] {
         std::filesystem::create_directory(folder_);
         ASSERT_EQ(chmod(folder_.c_str(), 0770), 0);
       }},
      {"writable by others", false,
       [&] {
         std::filesystem::create_directory(folder_);
         ASSERT_EQ(chmod(folder_.c_str(), 0707), 0);
       }},
      {"a link to a folder of the user's", false,
       [&] {
         std::filesystem::create_directory(elsewhere);
         ASSERT_EQ(chmod(elsewhere.c_str(), 0700), 0);
         std::filesystem::create_directory_symlink(elsewhere, folder_);
       }},
      {"another user's folder, open to all", true,
       [&] {
         std::filesystem::create_directory(folder_);
         ASSERT_EQ(chmod(folder_.c_str(), 0777), 0);
         ASSERT_EQ(chown(folder_.c_str(), 65534, 65534), 0);
       }},
      {"another user's folder, theirs alone", true,
       [&] {
         std::filesystem::create_directory(folder_);
         ASSERT_EQ(chmod(folder_.c_str(), 0700), 0);
         ASSERT_EQ(chown(folder_.c_str(), 65534, 65534), 0);
       }},
      {"another user's link", true,
       [&] {
         std::filesystem::create_directory(elsewhere);
         ASSERT_EQ(chmod(elsewhere.c_str(), 0700), 0);
         std::filesystem::create_directory_symlink(elsewhere, folder_);
         ASSERT_EQ(lchown(folder_.c_str(), 65534, 65534), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_root && !root) continue;
    std::filesystem::remove_all(folder_);
    std::filesystem::remove_all(elsewhere);
    c.make();
    const Text log = Locate();
    EXPECT_EQ(log, platform::ToWindowsPath(folder_ + "/" + kLogName).value());
    try {
      Utils::CreateEmptyFile(log);
      ADD_FAILURE() << "no error";
    } catch (const platform::EFCreateError& e) {
      EXPECT_EQ(e.Message(), "Cannot create file "_ansi + log);
    }
    EXPECT_THROW(Utils::AppendLine("line"_ansi, log), platform::EFOpenError);
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/" + kLogName));
    EXPECT_FALSE(std::filesystem::exists(elsewhere + "/" + kLogName));
  }
}

// A folder the user made before, theirs and closed to others (0700 or 0755), is used.
TEST_F(PerUserFolder, TheUsersOwnFolderIsUsed) {
  for (unsigned mode : {0700u, 0755u}) {
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directory(folder_);
    ASSERT_EQ(chmod(folder_.c_str(), mode), 0);
    const Text log = Locate();
    Utils::CreateEmptyFile(log);
    Utils::AppendLine("line"_ansi, log);
    EXPECT_TRUE(std::filesystem::is_regular_file(folder_ + "/" + kLogName)) << mode;
  }
}

}  // namespace
