/*
 * Translates paths between Windows and host form by rewriting their text. Drive C: stands for one
 * host folder, which both directions get from DriveCRoot, and Z: stands for the host's root. A
 * path that cannot be translated yields nullopt.
 */
#include "platform/winpath.h"

#include <QCoreApplication>
#include <QString>
#include <cctype>

namespace platform {
namespace {

std::string& DriveCOverride() {
  static std::string dir;
  return dir;
}

bool IsDriveLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

}  // namespace

std::string DriveCRoot() {
  if (!DriveCOverride().empty()) return DriveCOverride();
  // Qt can tell the program's folder only once the application object exists; until then the root
  // is relative to the working directory.
  if (QCoreApplication::instance() != nullptr) {
    return QCoreApplication::applicationDirPath().toStdString() + "/drive_c";
  }
  return "drive_c";
}

// Pass no trailing slash: ToWindowsPath expects '/' right after the root. An empty string restores
// the default.
void SetDriveCRoot(const std::string& host_dir) { DriveCOverride() = host_dir; }

// c:\a\b becomes the root plus /a/b, Z:\tmp becomes /tmp, and a relative a\b becomes a/b.
std::optional<std::string> ToHostPath(const Text& windows_path) {
  Text rest = windows_path;
  std::string prefix;
  if (rest.size() >= 2 && rest[1] == ':' && IsDriveLetter(rest[0])) {
    char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])));
    rest.erase(0, 2);
    if (drive == 'Z') {
      prefix = "";
    } else if (drive == 'C') {
      prefix = DriveCRoot();
    } else {
      return std::nullopt;
    }
    // "C:" alone or "C:name" both mean the drive's root here.
    if (rest.empty() || rest[0] != '\\') rest.insert(rest.begin(), '\\');
  } else if (!rest.empty() && rest[0] == '\\') {
    prefix = "";  // rooted path without a drive: the host root's drive
  }
  std::string host = ToUtf8(rest);
  for (char& c : host) {
    if (c == '\\') c = '/';
  }
  if (!prefix.empty()) host = prefix + host;
  if (host.empty() && !prefix.empty()) host = prefix;
  return host;
}

std::optional<Text> ToWindowsPath(const std::string& host_path) {
  // A backslash inside a host name would change what the Windows path means.
  if (host_path.find('\\') != std::string::npos) return std::nullopt;
  std::string root = DriveCRoot();
  std::string rest;
  Text drive;
  // The root must end at a folder boundary: with root /x/drive_c, /x/drive_c2/f becomes
  // Z:\x\drive_c2\f.
  if (!root.empty() && host_path.compare(0, root.size(), root) == 0 &&
      (host_path.size() == root.size() || host_path[root.size()] == '/')) {
    drive = "C:";
    rest = host_path.substr(root.size());
  } else if (!host_path.empty() && host_path[0] == '/') {
    drive = "Z:";
    rest = host_path;
  } else {
    rest = host_path;
  }
  bool ok = false;
  Text text = AnsiFromUtf8(rest, &ok);
  if (!ok) return std::nullopt;
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  // The root folder itself leaves no text; a bare C: would mean the drive's current directory in
  // Windows.
  if (!drive.empty() && text.empty()) text = "\\";
  return drive + text;
}

}  // namespace platform
