// The real program, started as a person starts it: a copy in any folder the host allows
// keeps its log there; an installed game keeps each user's log in that user's data
// folder and writes nothing where it is installed.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "support/folders.h"
#include "support/process.h"
#include "support/textfiles.h"

using namespace std::chrono_literals;
using testsupport::Process;

namespace {

const char kLogName[] = "Игра в -1.txt";
constexpr uid_t kNobody = 65534;

// Starts the game (it then waits for the player's name) and waits until its log exists
// in folder_fd. False when it did not appear in time or the game ended first.
::testing::AssertionResult StartsAndLogs(Process& game, int folder_fd) {
  if (!game.Started()) return ::testing::AssertionFailure() << "the game did not start";
  bool ended = false;
  const bool logged = testsupport::WaitFor(
      [&] {
        ended = game.Wait(0ms).has_value();
        return ended || testsupport::HasFile(folder_fd, kLogName);
      },
      60s);
  if (ended) return ::testing::AssertionFailure() << "the game ended at start-up";
  if (!logged) return ::testing::AssertionFailure() << "no log appeared within a minute";
  return ::testing::AssertionSuccess();
}

bool RootLogExists() { return access((std::string("/") + kLogName).c_str(), F_OK) == 0; }

// Every file under a folder with its size and modification time.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    struct stat st {};
    lstat(entry.path().c_str(), &st);
    files[entry.path().string()] = std::to_string(st.st_size) + "@" +
                                   std::to_string(st.st_mtim.tv_sec) + "." +
                                   std::to_string(st.st_mtim.tv_nsec);
  }
  return files;
}

}  // namespace

TEST(PortableGame, ACopyInAnyFolderKeepsItsLogThere) {
  const std::string drive_c = std::filesystem::path(GAME_EXE).parent_path() / "drive_c";
  const struct {
    const char* what;
    std::string name;  // empty: a chain of folders longer than a host path may be
  } cases[] = {
      {"characters outside the code page", "Müller 日本 игры"},
      {"a backslash in the name", "a\\b"},
      {"longer than a host path", ""},
  };
  const bool root_log_before = RootLogExists();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempFolder root;
    const int dir = c.name.empty() ? testsupport::MakeDeepFolder(root.fd())
                                   : testsupport::MakeFolder(root.fd(), c.name);
    ASSERT_GE(dir, 0);
    ASSERT_TRUE(testsupport::CopyFileInto(GAME_EXE, dir, "kletograd", 0755));
    const int drive = testsupport::MakeFolder(dir, "drive_c");
    ASSERT_TRUE(testsupport::CopyTreeInto(drive_c, drive));
    close(drive);
    {
      // Started from its folder, as a file manager does.
      Process game({"./kletograd"}, testsupport::EnvironmentWith({"QT_QPA_PLATFORM=offscreen"}),
                   dir);
      EXPECT_TRUE(StartsAndLogs(game, dir));
    }
    if (!root_log_before) {
      EXPECT_FALSE(RootLogExists()) << "a log appeared in the host's root";
    }
    close(dir);
  }
}

TEST(InstalledGame, EachUserGetsAProgramFolderOfTheirOwn) {
  const bool as_root = geteuid() == 0;
  const std::string setpriv = testsupport::FindProgram("setpriv");
  if (as_root && setpriv.empty()) GTEST_SKIP() << "setpriv is needed to run as another user";

  testsupport::TempFolder root;
  const std::string prefix = root.path() + "/prefix";
  // Installed as its one component, so that the build's install_manifest.txt, which tells
  // a person what their own install put where, stays as it was.
  ASSERT_TRUE(testsupport::RunCommand({CMAKE_COMMAND_PATH, "--install", GAME_BUILD_DIR, "--prefix",
                                       prefix, "--component", "Unspecified"},
                                      testsupport::EnvironmentWith({}, {"DESTDIR"}), 300s))
      << "cmake --install failed";

  // What the install puts where a desktop looks for it.
  for (const char* file :
       {"bin/kletograd", "share/kletograd/installed",
        "share/kletograd/drive_c/WINDOWS/Media/notify.wav", "share/applications/kletograd.desktop",
        "share/metainfo/kletograd.metainfo.xml", "share/icons/hicolor/16x16/apps/kletograd.png",
        "share/icons/hicolor/256x256/apps/kletograd.png",
        "share/icons/hicolor/scalable/apps/kletograd.svg", "share/man/man6/kletograd.6.gz"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(prefix + "/" + file)) << file;
  }
  EXPECT_NE(testsupport::ReadBytes(prefix + "/share/applications/kletograd.desktop")
                .find("\nExec=" + prefix + "/bin/kletograd\n"),
            std::string::npos);
  const auto installed = Snapshot(prefix);

  // A user who may not write the installation; HOME is theirs.
  std::vector<std::string> as_user;
  if (as_root) {
    as_user = {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
  }
  const std::string home_path = root.path() + "/home";
  const std::string own_name_home = root.path() + "/Jürgen Müller";  // outside the code page
  for (const char* name : {"home", "xdg", "Jürgen Müller"}) {
    const int fd = testsupport::MakeFolder(root.fd(), name);
    ASSERT_GE(fd, 0);
    if (as_root) {
      ASSERT_EQ(fchown(fd, kNobody, kNobody), 0);
    }
    close(fd);
  }
  const struct {
    const char* what;
    std::vector<std::string> env;
    std::vector<std::string> removed;
    std::string folder;  // the user's program folder, which the first start creates
  } cases[] = {
      {"default data folder",
       {"HOME=" + home_path},
       {"XDG_DATA_HOME"},
       home_path + "/.local/share/kletograd"},
      {"XDG_DATA_HOME",
       {"HOME=" + home_path, "XDG_DATA_HOME=" + root.path() + "/xdg/data"},
       {},
       root.path() + "/xdg/data/kletograd"},
      {"a home folder named after its user",
       {"HOME=" + own_name_home},
       {"XDG_DATA_HOME"},
       own_name_home + "/.local/share/kletograd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(std::filesystem::exists(c.folder));
    std::vector<std::string> argv = as_user;
    argv.push_back(prefix + "/bin/kletograd");
    std::vector<std::string> env = c.env;
    env.emplace_back("QT_QPA_PLATFORM=offscreen");
    Process game(argv, testsupport::EnvironmentWith(env, c.removed));
    // The game creates its folder first; wait for the folder, then for the log in it.
    ASSERT_TRUE(testsupport::WaitFor([&] { return std::filesystem::exists(c.folder); }, 60s));
    const int folder = open(c.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    EXPECT_TRUE(StartsAndLogs(game, folder));
    struct stat st {};
    ASSERT_EQ(fstat(folder, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    if (as_root) {
      EXPECT_EQ(st.st_uid, kNobody);
    }
    close(folder);
  }
  EXPECT_EQ(Snapshot(prefix), installed) << "the game wrote into its installation";
}
