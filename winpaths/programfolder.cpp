#include "winpaths/programfolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "base/files.h"
#include "base/users.h"
#include "winpaths/winpath.h"

// Set by the build: the program's name (its per-user folder) and where the install puts
// its read-only data, relative to the installed executable's folder.
#ifndef GAME_NAME
#define GAME_NAME "kletograd"
#endif
#ifndef GAME_DATA_FROM_BIN
#define GAME_DATA_FROM_BIN "../share/kletograd"
#endif
#ifndef GAME_MODULES_FROM_BIN
#define GAME_MODULES_FROM_BIN "../lib/kletograd/modules"
#endif

namespace platform {
namespace {

constexpr char kName[] = GAME_NAME;
constexpr char kDataFromBin[] = GAME_DATA_FROM_BIN;
constexpr char kModulesFromBin[] = GAME_MODULES_FROM_BIN;
// The file that the install puts beside its data to tell the program that it is installed.
constexpr char kInstalledMarker[] = "installed";

// A host path this long is not written out: with a file name added it could pass the
// host's limit. The folder is then reached through its open descriptor.
constexpr std::size_t kLongPath = PATH_MAX / 2;

int OpenFolder(const std::string& path) {
  return open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// How texts reach a folder: its own path when that is short enough, else the descriptor's
// entry under /proc, which the kernel follows without spelling the path out.
std::string RootOf(const std::string& host, int fd) {
  if (!host.empty() && host.size() < kLongPath) return host;
  if (fd >= 0) return "/proc/self/fd/" + std::to_string(fd);
  return {};
}

// Drops "." parts, doubled and trailing slashes, and "name/.." pairs. Only for paths
// without symbolic links (the kernel's path of the executable has none).
std::string Normalize(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(at, end - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(std::move(part));
    }
    at = end + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  return out.empty() ? "/" : out;
}

// The Windows spelling of a host folder on drive Z:, without a trailing backslash; none
// when Windows-1251 cannot spell it, a name holds a backslash, or it is too long.
std::optional<Text> SpellOnZ(const std::string& host) {
  if (host.empty() || host[0] != '/' || host.size() >= kLongPath) return std::nullopt;
  std::optional<Text> text = SpellHostNames(host);
  if (!text) return std::nullopt;
  if (*text == "\\"_ansi) text->clear();
  return "Z:"_ansi + *text;
}

// $XDG_DATA_HOME, or ~/.local/share; empty when there is no home folder to be found.
std::string UserDataHome() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && xdg[0] == '/') return xdg;  // a relative value is to be ignored
  std::string home;
  const char* env_home = std::getenv("HOME");
  if (env_home != nullptr && env_home[0] == '/') {
    home = env_home;
  } else if (const std::optional<UserEntry> user = FindUser(getuid());
             user && user->home.starts_with('/')) {
    home = user->home;
  }
  if (home.empty()) return {};
  return home + "/.local/share";
}

// Creates the folder and the missing ones above it, readable by their owner only (as
// the XDG base directory rules ask). Failures show later, when the log is created.
void MakeFolders(const std::string& path) {
  for (std::size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
    const std::string part = path.substr(0, at);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return;
    if (at == std::string::npos) return;
  }
}

// The per-user folder, when it is a folder (not a link to one) of the user's own that
// neither group nor others may write; none otherwise.
BasicFd<> OpenOwnFolder(const std::string& path) {
  BasicFd<> fd(open(path.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (fd.Valid() && fstat(fd.Get(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
      (st.st_mode & (S_IWGRP | S_IWOTH)) == 0) {
    return fd;
  }
  return BasicFd<>();
}

bool IsInstalled(int exe_dir_fd, const std::string& exe_root) {
  const std::string marker = std::string(kDataFromBin) + "/" + kInstalledMarker;
  struct stat st {};
  int rc = -1;
  if (exe_dir_fd >= 0) {
    rc = fstatat(exe_dir_fd, marker.c_str(), &st, 0);
  } else if (!exe_root.empty() || marker[0] == '/') {
    rc = stat((marker[0] == '/' ? marker : exe_root + "/" + marker).c_str(), &st);
  }
  return rc == 0 && S_ISREG(st.st_mode);
}

// The executable's path as the kernel reports it; none when it cannot write it out.
std::optional<std::string> ReadExeLink() {
  std::vector<char> buffer(PATH_MAX + 1);
  ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size() || buffer[0] != '/') {
    return std::nullopt;
  }
  return std::string(buffer.data(), static_cast<std::size_t>(n));
}

// For a path the kernel cannot report: the folder that argv0 names (relative to the
// starting folder, or found on PATH) when it holds the running executable.
std::optional<ProgramLocation> LocateFromArgv0(const char* argv0) {
  if (argv0 == nullptr || argv0[0] == '\0') return std::nullopt;
  const std::optional<FileId> running = FileIdAt(AT_FDCWD, "/proc/self/exe");
  if (!running) return std::nullopt;
  const std::string arg = argv0;
  std::vector<std::pair<std::string, std::string>> candidates;  // folder, name
  const std::size_t slash = arg.rfind('/');
  if (slash != std::string::npos) {
    candidates.emplace_back(slash == 0 ? "/" : arg.substr(0, slash), arg.substr(slash + 1));
  } else if (const char* path = std::getenv("PATH"); path != nullptr) {
    const std::string dirs = path;
    for (std::size_t at = 0; at <= dirs.size();) {
      std::size_t end = dirs.find(':', at);
      if (end == std::string::npos) end = dirs.size();
      const std::string dir = dirs.substr(at, end - at);
      candidates.emplace_back(dir.empty() ? "." : dir, arg);
      at = end + 1;
    }
  }
  for (const auto& [dir, name] : candidates) {
    BasicFd<> fd(OpenFolder(dir));
    if (!fd.Valid()) continue;
    if (FileIdAt(fd.Get(), name.c_str()) == running) {
      // An absolute folder of a workable length keeps its own path.
      const bool usable = dir[0] == '/' && dir.size() < kLongPath;
      return std::optional<ProgramLocation>(std::in_place, fd.Release(),
                                            usable ? Normalize(dir) : std::string(), name);
    }
  }
  return std::nullopt;
}

// An installed folder given relative to the executable's folder (or absolute), as a host
// path; empty when the executable's folder cannot be reached.
std::string FromExecutable(const std::string& relative, const std::string& exe_root,
                           const std::string& dir_host) {
  if (relative[0] == '/') return relative;
  if (exe_root.empty()) return {};
  const std::string path = exe_root + "/" + relative;
  return !dir_host.empty() && path.size() < kLongPath ? Normalize(path) : path;
}

ProgramLocation& RealLocation() {
  static ProgramLocation real;
  return real;
}

const ProgramLocation& Located() {
  if (!Port<ProgramLocation>::Get().Located()) LocateProgram(nullptr);
  return Port<ProgramLocation>::Get();
}

}  // namespace

template <>
ProgramLocation& Port<ProgramLocation>::Real() {
  return RealLocation();
}

void LocateProgram(const char* argv0) {
  if (std::optional<std::string> exe = ReadExeLink()) {
    const std::size_t slash = exe->rfind('/');
    const std::string dir = slash == 0 ? "/" : exe->substr(0, slash);
    RealLocation() = ProgramLocation(OpenFolder(dir), dir, exe->substr(slash + 1));
  } else if (std::optional<ProgramLocation> found = LocateFromArgv0(argv0)) {
    RealLocation() = std::move(*found);
  } else {
    RealLocation() = ProgramLocation(-1, std::string(), std::string());
  }
  MapDrives(RealLocation().DriveMap());
}

ProgramLocation::ProgramLocation(int dir_fd, const std::string& dir_host,
                                 const std::string& exe_name)
    : located_(true), exe_dir_fd_(dir_fd) {
  const std::string exe_root = RootOf(dir_host, dir_fd);
  installed_ = IsInstalled(dir_fd, exe_root);

  std::string folder_host;
  if (installed_) {
    const std::string data_home = UserDataHome();
    if (!data_home.empty()) {
      folder_host = Normalize(data_home + "/" + kName);
      MakeFolders(folder_host);
      user_folder_fd_ = OpenOwnFolder(folder_host);
      if (!user_folder_fd_.Valid()) refused_ = folder_host;
    }
    const std::string data = FromExecutable(kDataFromBin, exe_root, dir_host);
    if (!data.empty()) drive_c_ = data + "/drive_c";
    modules_ = FromExecutable(kModulesFromBin, exe_root, dir_host);
  } else {
    folder_host = dir_host;
    modules_ = exe_root;
  }
  folder_root_ = RootOf(folder_host, installed_ ? user_folder_fd_.Get() : dir_fd);
  if (!installed_ && !folder_root_.empty()) {
    drive_c_ = folder_root_ + "/drive_c";
  }

  // The folder keeps its host spelling on drive Z: when it has one; D: otherwise.
  Text folder = SpellOnZ(folder_host).value_or("D:"_ansi);
  if (folder_root_.empty()) folder = "D:"_ansi;
  // An installed game's executable is named as if it lay in the per-user folder, as
  // Windows shows a program whose writes it redirects. A name that cannot be spelled
  // gives way to the program's own.
  bool ok = false;
  Text name = AnsiFromUtf8(exe_name, &ok);
  if (installed_ || !ok || name.empty() || name.find('\\') != Text::npos) name = Ansi(kName);
  exe_name_ = folder + '\\' + name;
  drives_ = {drive_c_, folder_root_, folder.starts_with("D:"_ansi)};
}

ProgramLocation::~ProgramLocation() { Release(); }

ProgramLocation::ProgramLocation(ProgramLocation&& other) noexcept { *this = std::move(other); }

ProgramLocation& ProgramLocation::operator=(ProgramLocation&& other) noexcept {
  if (this == &other) return *this;
  Release();
  located_ = std::exchange(other.located_, false);
  installed_ = std::exchange(other.installed_, false);
  exe_dir_fd_ = std::move(other.exe_dir_fd_);
  user_folder_fd_ = std::move(other.user_folder_fd_);
  folder_root_ = std::move(other.folder_root_);
  drive_c_ = std::move(other.drive_c_);
  modules_ = std::move(other.modules_);
  refused_ = std::move(other.refused_);
  exe_name_ = std::move(other.exe_name_);
  drives_ = std::move(other.drives_);
  return *this;
}

void ProgramLocation::Release() {
  user_folder_fd_.Reset();
  exe_dir_fd_.Reset();
}

bool ProgramLocation::Refused(const std::string& host_dir) const {
  return !refused_.empty() && Normalize(host_dir) == refused_;
}

Text ProgramExeName() { return Located().ExeName(); }

bool ProgramInstalled() { return Located().Installed(); }

std::string ProgramModuleFolder() { return Located().Modules(); }

bool RefusedFolder(const std::string& host_dir) { return Located().Refused(host_dir); }

}  // namespace platform
