#include "winpaths/dirsearch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "winpaths/winpath.h"

namespace platform {
namespace {

bool HasWildcard(const Text& mask) { return mask.find_first_of("*?"_ansi) != Text::npos; }

// Host names are UTF-8; ASCII names need no conversion. A name that Windows-1251 cannot
// spell is never delivered under a different spelling, and neither is a name with a
// backslash, which a Windows path would read as a separator ("..\.." would lead out of
// the folder).
std::optional<Text> NameToText(const char* host_name) {
  if (std::strchr(host_name, '\\') != nullptr) return std::nullopt;
  const char* p = host_name;
  while (*p != '\0' && static_cast<unsigned char>(*p) < 0x80) ++p;
  if (*p == '\0') return Text(host_name, p);  // ASCII: the same bytes
  bool ok = false;
  Text text = AnsiFromUtf8(host_name, &ok);
  if (!ok) return std::nullopt;
  return text;
}

std::vector<gid_t> Groups() {
  int n = getgroups(0, nullptr);
  std::vector<gid_t> groups(static_cast<std::size_t>(n > 0 ? n : 0));
  if (n > 0) n = getgroups(n, groups.data());
  groups.resize(static_cast<std::size_t>(n > 0 ? n : 0));
  return groups;
}

// Whether the process may write the entry, judged by its permission bits the way the kernel
// does (no system call per entry). The superuser may write anything that has a write bit,
// so a file without any stays read-only for everybody, as the Windows attribute does.
bool Writable(const struct stat& st) {
  static const uid_t euid = geteuid();
  static const gid_t egid = getegid();
  static const std::vector<gid_t> groups = Groups();
  if (euid == 0) return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
  if (st.st_uid == euid) return (st.st_mode & S_IWUSR) != 0;
  bool in_group = st.st_gid == egid;
  for (gid_t g : groups) in_group = in_group || g == st.st_gid;
  if (in_group) return (st.st_mode & S_IWGRP) != 0;
  return (st.st_mode & S_IWOTH) != 0;
}

// Host entry -> Windows attribute value: regular file -> archive; not writable ->
// +read-only; name starting with a dot -> +hidden; directory -> directory; symbolic link ->
// reparse point (with directory or archive after its target); device, pipe, socket -> device.
std::uint32_t Attributes(int dir_fd, const char* name, const struct stat& st) {
  std::uint32_t a = 0;
  if (S_ISLNK(st.st_mode)) {
    struct stat target {};
    bool to_dir = fstatat(dir_fd, name, &target, 0) == 0 && S_ISDIR(target.st_mode);
    a = FILE_ATTRIBUTE_REPARSE_POINT | (to_dir ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE);
  } else {
    if (S_ISDIR(st.st_mode)) {
      a = FILE_ATTRIBUTE_DIRECTORY;
    } else if (S_ISREG(st.st_mode)) {
      a = FILE_ATTRIBUTE_ARCHIVE;
    } else {
      a = FILE_ATTRIBUTE_DEVICE;
    }
    if (!Writable(st)) a |= FILE_ATTRIBUTE_READONLY;
  }
  if (name[0] == '.') a |= FILE_ATTRIBUTE_HIDDEN;
  return a;
}

// A moment (seconds since 1970-01-01) given as local seconds: the calendar date and time.
DateTime CivilTime(std::int64_t local) {
  std::int64_t days = local / 86400;
  std::int64_t secs = local % 86400;
  if (secs < 0) {
    secs += 86400;
    --days;
  }
  // Days since 1970-01-01 -> year, month, day in the proleptic Gregorian calendar.
  std::int64_t z = days + 719468;
  std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  std::int64_t doe = z - era * 146097;
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  std::int64_t mp = (5 * doy + 2) / 153;
  std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return DateTime{
      static_cast<int>(year),        static_cast<int>(month),          static_cast<int>(day),
      static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60), static_cast<int>(secs % 60)};
}

// Local times of the moments of one search. The C library's conversion costs a good deal
// for a call made for every file of a listing, so the zone's offset is looked up once for
// each hour that moments fall in, and trusted only when the library gives the same offset
// and the same fields at both ends of the hour; an hour in which the offset changes (or
// that the library converts otherwise, as with leap seconds) is converted moment by moment.
class LocalTimes {
 public:
  DateTime Of(std::int64_t t) {
    std::int64_t hour = t / 3600 * 3600;
    if (hour > t) hour -= 3600;
    if (hour != hour_) {
      hour_ = hour;
      uniform_ = UniformHour(hour, &offset_);
    }
    return uniform_ ? CivilTime(t + offset_) : LocalDateTime(t);
  }

 private:
  static bool UniformHour(std::int64_t hour, std::int64_t* offset) {
    std::tm first{}, last{};
    auto start = static_cast<std::time_t>(hour);
    auto end = static_cast<std::time_t>(hour + 3599);
    if (localtime_r(&start, &first) == nullptr || localtime_r(&end, &last) == nullptr) {
      return false;
    }
    if (first.tm_gmtoff != last.tm_gmtoff) return false;
    *offset = first.tm_gmtoff;
    auto fields = [](const std::tm& tm) {
      return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                      tm.tm_hour,        tm.tm_min,     tm.tm_sec};
    };
    return fields(first) == CivilTime(hour + *offset) &&
           fields(last) == CivilTime(hour + 3599 + *offset);
  }

  std::int64_t hour_ = INT64_MIN;
  std::int64_t offset_ = 0;
  bool uniform_ = false;
};

// Fills an entry from the host; false when the entry vanished. name is the host name's
// Windows spelling.
bool ReadEntry(int dir_fd, const char* host_name, Text&& name, LocalTimes& times, FindData* entry) {
  struct stat st {};
  if (fstatat(dir_fd, host_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  entry->name = std::move(name);
  entry->short_name.clear();
  entry->attributes = Attributes(dir_fd, host_name, st);
  entry->size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
  // A packed file date keeps local time with seconds in steps of two.
  entry->last_write = times.Of(static_cast<std::int64_t>(st.st_mtim.tv_sec));
  entry->last_write.second &= ~1;
  return true;
}

class HostDirSearch final : public DirSearch {
 public:
  SearchHandle FindFirst(const Text& pattern, bool directories, FindData* entry) override {
    Text dir;
    Text mask = pattern;
    std::size_t slash = pattern.rfind('\\');
    if (slash != Text::npos) {
      dir = pattern.substr(0, slash == 0 ? 1 : slash);
      mask = pattern.substr(slash + 1);
    } else if (pattern.size() >= 2 && pattern[1] == ':') {
      dir = pattern.substr(0, 2);
      mask = pattern.substr(2);
    }
    if (mask.empty() || mask.find('\0') != Text::npos) return kInvalidSearch;
    std::string host_dir = ".";
    if (!dir.empty()) {
      std::optional<std::string> host = ToHostPath(dir);
      if (!host) return kInvalidSearch;
      host_dir = *host;
    }

    auto search = std::make_unique<OpenSearch>();
    search->mask = mask;
    search->directories = directories;
    if (!HasWildcard(mask)) {
      // A plain name: look it up directly instead of reading the whole directory.
      int fd = open(host_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) return kInvalidSearch;
      std::string host_name = ToUtf8(mask);
      std::optional<Text> name = NameToText(host_name.c_str());
      bool found = host_name.find('/') == std::string::npos && name &&
                   ReadEntry(fd, host_name.c_str(), std::move(*name), search->times, entry);
      close(fd);
      if (!found) return kInvalidSearch;
      search->single = true;
    } else {
      search->dir = opendir(host_dir.c_str());
      if (search->dir == nullptr) return kInvalidSearch;
      if (!Next(*search, entry)) return kInvalidSearch;
    }
    SearchHandle handle = next_handle_++;
    if (next_handle_ < 0) next_handle_ = 1;
    searches_.emplace(handle, std::move(search));
    return handle;
  }

  bool FindNext(SearchHandle handle, FindData* entry) override {
    auto it = searches_.find(handle);
    if (it == searches_.end() || it->second->single) return false;
    return Next(*it->second, entry);
  }

  void FindClose(SearchHandle handle) override { searches_.erase(handle); }

  bool SetCurrentDirectory(const Text& path) override {
    std::optional<std::string> host = ToHostPath(path);
    return host && chdir(host->c_str()) == 0;
  }

  Text GetCurrentDirectory() override {
    std::vector<char> buffer(4096);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
      if (errno != ERANGE) return Text();
      buffer.resize(buffer.size() * 2);
    }
    return ToWindowsPath(buffer.data()).value_or(Text());
  }

 private:
  struct OpenSearch {
    DIR* dir = nullptr;
    Text mask;
    bool single = false;
    bool directories = false;
    LocalTimes times;
    ~OpenSearch() {
      if (dir != nullptr) closedir(dir);
    }
  };

  static bool Next(OpenSearch& search, FindData* entry) {
    while (dirent* d = readdir(search.dir)) {
      if (search.directories && d->d_type != DT_DIR && d->d_type != DT_UNKNOWN) continue;
      // Masks are matched on the Windows spelling; ASCII names need no conversion.
      std::optional<Text> name = NameToText(d->d_name);
      if (!name || !MaskMatches(search.mask, *name)) continue;
      if (ReadEntry(dirfd(search.dir), d->d_name, std::move(*name), search.times, entry)) {
        return true;
      }
    }
    return false;
  }

  std::unordered_map<SearchHandle, std::unique_ptr<OpenSearch>> searches_;
  SearchHandle next_handle_ = 1;
};

bool MatchFrom(const Text& mask, std::size_t m, const Text& name, std::size_t n) {
  // Greedy matching with one backtrack point for the last star: linear in practice.
  std::size_t star = Text::npos;
  std::size_t star_n = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || mask[m] == name[n])) {
      ++m;
      ++n;
    } else if (m < mask.size() && mask[m] == '*') {
      star = m++;
      star_n = n;
    } else if (star != Text::npos) {
      m = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

}  // namespace

bool MaskMatches(const Text& mask, const Text& name) {
  if (mask.empty()) return false;
  if (mask == "*.*"_ansi) return true;
  return MatchFrom(mask, 0, name, 0);
}

DirSearch& HostSearch() {
  static HostDirSearch search;
  return search;
}

template <>
DirSearch& Port<DirSearch>::Real() {
  return HostSearch();
}

}  // namespace platform
