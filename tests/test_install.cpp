// The real program, started as a person starts it: a copy in any folder the host allows
// keeps its log there; an installed game keeps each user's log in that user's data
// folder and writes nothing where it is installed.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "support/folders.h"
#include "support/process.h"
#include "support/textfiles.h"

using namespace std::chrono_literals;
using testsupport::Process;

namespace {

const char kLogName[] = "Игра в -1.txt";
constexpr uid_t kNobody = 65534;
// The install folders this build was configured with, under the prefix (or absolute).
constexpr char kBinDir[] = GAME_INSTALLED_BINDIR;
constexpr char kDataDir[] = GAME_INSTALLED_DATADIR;
constexpr char kManDir[] = GAME_INSTALLED_MANDIR;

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
  if (as_root && setpriv.empty())
    GTEST_SKIP() << "setpriv is needed to run as another user: apt-get install util-linux";

  for (const char* dir : {kBinDir, kDataDir, kManDir, GAME_SOUND_MODULE_INSTALLED}) {
    if (dir[0] == '/') {
      GTEST_SKIP() << "this build installs into " << dir
                   << ", an absolute folder that no install under a test's own prefix can move";
    }
  }

  testsupport::TempFolder root;
  const std::string prefix = root.path() + "/prefix";
  // Installed as its one component, so that the build's install_manifest.txt, which tells
  // a person what their own install put where, stays as it was.
  ASSERT_TRUE(testsupport::RunCommand({CMAKE_COMMAND_PATH, "--install", GAME_BUILD_DIR, "--prefix",
                                       prefix, "--component", "Unspecified"},
                                      testsupport::EnvironmentWith({}, {"DESTDIR"}), 300s))
      << "cmake --install failed";

  // What the install puts where a desktop looks for it, in the install folders this build
  // was configured with.
  const std::string exe = prefix + "/" + kBinDir + "/kletograd";
  const std::string data = std::string(kDataDir) + "/";
  const std::string man = std::string(kManDir) + "/";
  for (const std::string& file :
       {kBinDir + std::string("/kletograd"), std::string(GAME_SOUND_MODULE_INSTALLED),
        data + "kletograd/installed", data + "kletograd/drive_c/WINDOWS/Media/notify.wav",
        data + "applications/kletograd.desktop", data + "metainfo/kletograd.metainfo.xml",
        data + "icons/hicolor/16x16/apps/kletograd.png",
        data + "icons/hicolor/256x256/apps/kletograd.png",
        data + "icons/hicolor/scalable/apps/kletograd.svg", man + "man6/kletograd.6.gz",
        man + "ru/man6/kletograd.6.gz"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(prefix + "/" + file)) << file;
  }
  EXPECT_NE(testsupport::ReadBytes(prefix + "/" + data + "applications/kletograd.desktop")
                .find("\nExec=" + exe + "\n"),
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
    argv.push_back(exe);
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

namespace {

// Writes a file, and the folders above it, under a folder; false on failure.
bool PutFile(const std::string& path, const std::string& content = "x") {
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
  std::ofstream out(path, std::ios::binary);
  out << content;
  return static_cast<bool>(out.flush());
}

// How scripts/uninstall ended and what it said, on both of its outputs.
struct Uninstalled {
  std::optional<int> status;  // as waitpid gives it; none if it did not end in time
  std::string said;

  bool Succeeded() const { return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0; }
  std::string Outcome() const {
    const std::string how = !status ? "did not end within a minute"
                            : WIFEXITED(*status)
                                ? "ended with status " + std::to_string(WEXITSTATUS(*status))
                                : "was ended by signal " + std::to_string(WTERMSIG(*status));
    return "scripts/uninstall " + how + "; it said:\n" + said;
  }
};

// Runs scripts/uninstall on a build folder under root, after prefix_argv (which may run it
// as another user). The script runs as a copy in root, which that user can read wherever
// the checkout is (root's own home, for one, is closed to others).
Uninstalled RunUninstall(const std::vector<std::string>& prefix_argv,
                         const testsupport::TempFolder& root, const std::string& build,
                         const std::vector<std::string>& env) {
  Uninstalled result;
  if (!testsupport::CopyFileInto(std::string(GAME_SOURCE_DIR) + "/scripts/uninstall", root.fd(),
                                 "uninstall", 0755)) {
    result.said = "(it could not be copied into " + root.path() + ")";
    return result;
  }
  std::vector<std::string> argv = prefix_argv;
  argv.insert(argv.end(), {"/bin/sh", "-c", "exec /bin/sh \"$0\" \"$@\" 2>&1",
                           root.path() + "/uninstall", build});
  testsupport::Process process(argv, env);
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (std::optional<std::string> line =
             process.ReadLine(std::chrono::duration_cast<std::chrono::milliseconds>(
                 end - std::chrono::steady_clock::now()))) {
    result.said += *line + "\n";
  }
  result.status = process.Wait(5s);
  return result;
}

}  // namespace

// scripts/uninstall removes what a CMake install listed, and the game's own folders once
// they are empty, but keeps every file that a Debian package owns: here dpkg-query is a
// stand-in that owns two of the files, one with a name that dpkg would read as a pattern.
TEST(Uninstall, RemovesTheListedFilesButNoneThatAPackageOwns) {
  testsupport::TempFolder root;
  const std::string prefix = root.path() + "/prefix";
  const std::vector<std::string> removed = {
      prefix + "/games/kletograd",
      prefix + "/lib/kletograd/modules/kletograd-sound.so",
      prefix + "/share/kletograd/installed",
      prefix + "/share/kletograd/drive_c/WINDOWS/Media/notify.wav",
      prefix + "/share/applications/kletograd.desktop",
      prefix + "/share/man/ru/man6/kletograd.6.gz",
  };
  const std::vector<std::string> owned = {
      prefix + "/share/doc/kletograd/copyright",
      prefix + "/share/kletograd/owned [1]*?.txt",
  };
  const std::string other = prefix + "/share/applications/other.desktop";  // not listed
  std::string manifest;
  for (const auto* list : {&removed, &owned}) {
    for (const std::string& file : *list) {
      ASSERT_TRUE(PutFile(file)) << file;
      manifest += file + "\n";
    }
  }
  ASSERT_TRUE(PutFile(other));
  manifest.pop_back();  // as CMake writes it: no line break after the last name
  ASSERT_TRUE(PutFile(root.path() + "/build/install_manifest.txt", manifest));
  std::string owned_list;
  for (const std::string& file : owned) owned_list += file + "\n";
  ASSERT_TRUE(PutFile(root.path() + "/owned.txt", owned_list));
  // Like dpkg-query --search: each argument a shell pattern (an absolute name without
  // * ? [ or \ matches only itself), "package: name" for each owned name it matches, and
  // status 1 when an argument matched none.
  const std::string fake_dpkg_query = R"(#!/bin/sh
[ "$1" = --search ] || exit 2
shift; [ "$1" = -- ] && shift
status=0
for pattern in "$@"; do
  found=0
  while IFS= read -r name; do
    case $name in $pattern) echo "fakepkg: $name"; found=1 ;; esac
  done < "$OWNED_LIST"
  [ $found = 1 ] || status=1
done
exit $status
)";
  ASSERT_TRUE(PutFile(root.path() + "/bin/dpkg-query", fake_dpkg_query));
  ASSERT_EQ(chmod((root.path() + "/bin/dpkg-query").c_str(), 0755), 0);
  const char* path = std::getenv("PATH");
  const Uninstalled output = RunUninstall(
      {}, root, root.path() + "/build",
      testsupport::EnvironmentWith(
          {"PATH=" + root.path() + "/bin:" + (path != nullptr ? path : "/usr/bin:/bin"),
           "OWNED_LIST=" + root.path() + "/owned.txt"}));
  ASSERT_TRUE(output.Succeeded()) << output.Outcome();
  for (const std::string& file : removed) {
    EXPECT_FALSE(std::filesystem::exists(file)) << file;
  }
  for (const std::string& file : owned) {
    EXPECT_TRUE(std::filesystem::exists(file)) << file;
    EXPECT_NE(output.said.find("kept (a Debian package owns it): " + file), std::string::npos)
        << output.said;
  }
  EXPECT_TRUE(std::filesystem::exists(other));
  // The game's emptied folders go; a folder with a kept file, and the shared ones, stay.
  EXPECT_FALSE(std::filesystem::exists(prefix + "/share/kletograd/drive_c"));
  EXPECT_FALSE(std::filesystem::exists(prefix + "/lib/kletograd"));
  EXPECT_TRUE(std::filesystem::exists(prefix + "/lib"));
  EXPECT_TRUE(std::filesystem::exists(prefix + "/share/kletograd"));
  EXPECT_TRUE(std::filesystem::exists(prefix + "/share/man/ru/man6"));
  EXPECT_TRUE(std::filesystem::exists(prefix + "/games"));
}

// The same with the real dpkg, run as a user who may delete none of the system's files (so
// that a fault here cannot harm the system): a file that dpkg lists under its own name, one
// that it lists under the other name of a merged /usr (/bin/sh for /usr/bin/sh), and one
// of the user's own, which goes.
TEST(Uninstall, KeepsTheFilesThatDpkgListsUnderEitherName) {
  if (testsupport::FindProgram("dpkg-query").empty()) GTEST_SKIP() << "no dpkg here";
  const bool as_root = geteuid() == 0;
  const std::string setpriv = testsupport::FindProgram("setpriv");
  if (as_root && setpriv.empty())
    GTEST_SKIP() << "setpriv is needed to run as another user: apt-get install util-linux";
  const std::vector<std::string> system_files = {"/usr/bin/dpkg-query", "/usr/bin/sh"};
  for (const std::string& file : system_files) {
    if (!std::filesystem::exists(std::filesystem::symlink_status(file))) {
      GTEST_SKIP() << file << " is not here";
    }
  }
  testsupport::TempFolder root;
  const int build = testsupport::MakeFolder(root.fd(), "build", 0755);
  ASSERT_GE(build, 0);
  if (as_root) {
    ASSERT_EQ(fchown(build, kNobody, kNobody), 0);
  }
  close(build);
  const std::string own = root.path() + "/build/own-file";
  ASSERT_TRUE(PutFile(own));
  std::string manifest = own + "\n";
  for (const std::string& file : system_files) manifest += file + "\n";
  manifest.pop_back();
  ASSERT_TRUE(PutFile(root.path() + "/build/install_manifest.txt", manifest));
  std::vector<std::string> as_user;
  if (as_root) {
    ASSERT_EQ(chown(own.c_str(), kNobody, kNobody), 0);
    as_user = {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
  }
  const Uninstalled output =
      RunUninstall(as_user, root, root.path() + "/build", testsupport::EnvironmentWith({}));
  // It fails where it tries to remove a file that the user may not remove: a system file.
  ASSERT_TRUE(output.Succeeded()) << output.Outcome();
  EXPECT_FALSE(std::filesystem::exists(own));
  for (const std::string& file : system_files) {
    EXPECT_NE(output.said.find("kept (a Debian package owns it): " + file), std::string::npos)
        << output.said;
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(file))) << file;
  }
}
