/*
 * Translates between Windows path texts and UTF-8 host paths by swapping a drive for a host folder
 * and one kind of slash for the other. Both directions read the folders from the shared Drives
 * port, so MapDrives has to run before C: or D: resolves. A path that cannot be carried over
 * exactly yields nullopt.
 */
#include "winpaths/winpath.h"

#include <cctype>

namespace platform {
namespace {

bool IsDriveLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

}  // namespace

template <>
Drives& Port<Drives>::Real() {
  static Drives drives;
  return drives;
}

void MapDrives(Drives drives) { Port<Drives>::Get() = std::move(drives); }

std::optional<std::string> ToHostPath(const Text& windows_path) {
  // The host would read a path with a NUL character as a shorter one naming something else.
  if (windows_path.find('\0') != Text::npos) return std::nullopt;
  Text rest = windows_path;
  std::string prefix;
  if (rest.size() >= 2 && rest[1] == ':' && IsDriveLetter(rest[0])) {
    char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])));
    rest.erase(0, 2);
    if (drive == 'Z') {
      prefix = "";
    } else if (drive == 'C') {
      prefix = Port<Drives>::Get().c;
    } else if (drive == 'D') {
      prefix = Port<Drives>::Get().d;
    } else {
      return std::nullopt;
    }
    // Z: is exempt because its empty prefix stands for the host root. With C: at "/data/c",
    // "c:\a\b" leaves "\a\b" here and ends as "/data/c/a/b".
    if (drive != 'Z' && prefix.empty()) return std::nullopt;  // nothing behind the drive
    // "C:" alone or "C:name" both mean the drive's root here.
    if (rest.empty() || rest[0] != '\\') rest.insert(0, Text(1, '\\'));
  } else if (!rest.empty() && rest[0] == '\\') {
    prefix = "";  // rooted path without a drive: the host root's drive
  }
  std::string host = ToUtf8(rest);
  // Safe on UTF-8 bytes: a multi-byte character never contains the backslash byte.
  for (char& c : host) {
    if (c == '\\') c = '/';
  }
  if (!prefix.empty()) host = prefix + host;
  if (host.empty() && !prefix.empty()) host = prefix;
  if (host.empty()) return std::nullopt;
  return host;
}

std::optional<Text> ToWindowsPath(const std::string& host_path) {
  // The character after the root must be a slash or the end, so root "/data/c" covers "/data/c/x"
  // but not "/data/cd".
  const auto under = [&host_path](const std::string& root) {
    return !root.empty() && host_path.compare(0, root.size(), root) == 0 &&
           (host_path.size() == root.size() || host_path[root.size()] == '/');
  };
  const Drives& drives = Port<Drives>::Get();
  const std::string& c_root = drives.c;
  const std::string& d_root = drives.d;
  std::string rest;
  Text drive;
  // C: is tested before D:, so a C: folder lying inside the program folder keeps its own drive.
  if (under(c_root)) {
    drive = "C:"_ansi;
    rest = host_path.substr(c_root.size());
  } else if (drives.names_on_d && under(d_root)) {
    drive = "D:"_ansi;  // the program folder, where drive Z: cannot spell it
    rest = host_path.substr(d_root.size());
  } else if (!host_path.empty() && host_path[0] == '/') {
    drive = "Z:"_ansi;
    rest = host_path;
  } else {
    rest = host_path;
  }
  // Only the part below the root is spelled, so a root that Windows-1251 cannot hold does no harm.
  std::optional<Text> text = SpellHostNames(rest);
  if (!text) return std::nullopt;
  // The root folder itself leaves no text, and becomes "C:\" rather than a bare "C:".
  if (!drive.empty() && text->empty()) *text = "\\"_ansi;
  return drive + *text;
}

std::optional<Text> SpellHostNames(const std::string& host_path) {
  // Must precede the slash replacement, after which an original backslash would look like a
  // separator.
  if (host_path.find('\\') != std::string::npos) return std::nullopt;
  bool ok = false;
  Text text = AnsiFromUtf8(host_path, &ok);
  if (!ok) return std::nullopt;
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  return text;
}

}  // namespace platform
