// ListFiles and FileFound: searches through the directory-search port, which they leave
// in the searched directory.
#include <charconv>
#include <vector>

#include "utils/paths.h"
#include "utils/timestamp.h"
#include "winpaths/dirsearch.h"

using namespace platform::literals;

namespace Utils {
namespace {

using platform::DirSearch;
using platform::FindData;

// Attribute values accepted as files: judged by the whole value, not by single bits.
bool IsFileValue(std::uint32_t a) {
  return (a >= 0x1 && a <= 0x7) || (a >= 0x20 && a <= 0x27) || a == 0x80 || a == 0x120 ||
         a == 0x800 || (a >= 0x820 && a <= 0x827) || (a >= 0x2020 && a <= 0x2026) ||
         (a >= 0x2820 && a <= 0x2822);
}

// Attribute values accepted as directories.
bool IsDirectoryValue(std::uint32_t a) {
  return (a >= 0x10 && a <= 0x16) || a == 0x30 || (a >= 0x810 && a <= 0x817) ||
         (a >= 0x2010 && a <= 0x2016) || a == 0x2810;
}

struct Flags {
  bool dir, name, short_name, size, time;
};

// A listing built in blocks of about a megabyte and joined once at the end: a listing of
// many files is never copied over and over as one string outgrows its memory.
class Listing {
 public:
  Text& Block() {
    if (block_.size() >= kBlock) {
      blocks_.push_back(std::move(block_));
      block_ = Text();
      block_.reserve(kBlock + 4096);
    }
    return block_;
  }
  Text Join() {
    if (blocks_.empty()) return std::move(block_);
    std::size_t size = block_.size();
    for (const Text& b : blocks_) size += b.size();
    Text out;
    out.reserve(size);
    for (const Text& b : blocks_) out += b;
    out += block_;
    return out;
  }

 private:
  static constexpr std::size_t kBlock = 1 << 20;
  std::vector<Text> blocks_;
  Text block_;
};

void AppendEntry(const Text& dir, const FindData& entry, const Flags& flags, Listing& listing) {
  Text& out = listing.Block();
  if (flags.name) {
    if (flags.dir) out += dir;
    out += entry.name;
    if (flags.short_name) {
      out += " ("_ansi;
      out += entry.short_name;
      out += ") "_ansi;
    }
    if (flags.size) {
      out += ", "_ansi;
      char digits[24];
      auto [end, ec] = std::to_chars(digits, digits + sizeof digits, entry.size);
      out += Text(digits, end);
      out += " байт"_ansi;
    }
    if (flags.time) {
      out += ", изменен: "_ansi;
      AppendTimeStamp(out, entry.last_write);
    }
  }
  out += "\n\r"_ansi;
}

// The accepted files of the current directory that match mask; dir is its path with a
// trailing backslash. True when at least one was found.
bool ListFileStage(DirSearch& search, const Text& dir, const Text& mask, const Flags& flags,
                   Listing& out) {
  bool any = false;
  FindData entry;
  platform::SearchHandle h = search.FindFirst(mask, false, &entry);
  if (h == platform::kInvalidSearch) return false;
  do {
    if (IsFileValue(entry.attributes)) {
      AppendEntry(dir, entry, flags, out);
      any = true;
    }
  } while (search.FindNext(h, &entry));
  search.FindClose(h);
  return any;
}

// Lists the current directory, whose path is dir (with a trailing backslash), and every
// directory below it; the current directory is dir again at the end. The names of the
// subdirectories are read first and the search is closed before any is entered, so a deep
// tree holds no open search per level and is never cut short by the open-files limit.
void ListEntered(DirSearch& search, const Text& dir, const Text& mask, const Flags& flags,
                 Listing& out) {
  ListFileStage(search, dir, mask, flags, out);
  std::vector<Text> subdirectories;
  FindData entry;
  // Only directories matter here: every value of the directory table has the directory bit.
  platform::SearchHandle h = search.FindFirst("*"_ansi, true, &entry);
  if (h == platform::kInvalidSearch) return;
  do {
    if (!IsDirectoryValue(entry.attributes) || entry.name == "."_ansi || entry.name == ".."_ansi) {
      continue;
    }
    subdirectories.push_back(std::move(entry.name));
  } while (search.FindNext(h, &entry));
  search.FindClose(h);
  for (const Text& name : subdirectories) {
    // A subdirectory is entered once, by its name relative to the current directory (".\"
    // keeps a host name such as "c:x" from reading as a drive). Entering it a second time
    // by dir + name would fail whenever dir is a relative path, and the subdirectories of
    // a relative dir would silently be left out.
    if (!search.SetCurrentDirectory(".\\"_ansi + name)) continue;
    ListEntered(search, dir + name + '\\', mask, flags, out);
    search.SetCurrentDirectory(".."_ansi);
  }
}

}  // namespace

Text ListFiles(const Text& dir, const Text& mask, bool dir_flag, bool name_flag,
               bool short_name_flag, bool size_flag, bool time_flag) {
  Listing out;
  DirSearch& search = platform::Port<DirSearch>::Get();
  if (dir.empty() || !search.SetCurrentDirectory(dir)) return Text();
  Text base = dir;
  if (base.back() != '\\') base += '\\';
  ListEntered(search, base, mask, Flags{dir_flag, name_flag, short_name_flag, size_flag, time_flag},
              out);
  return out.Join();
}

Text ListFiles(const Text& dir, const Text& mask, bool dir_flag, bool name_flag) {
  return ListFiles(dir, mask, dir_flag, name_flag, false, false, false);
}

bool FileFound(const Text& path) {
  Text name = NamePart(path, true);
  Text dir = DirPart(path, true);
  DirSearch& search = platform::Port<DirSearch>::Get();
  if (dir.empty() || !search.SetCurrentDirectory(dir)) return false;
  Listing unused;
  return ListFileStage(search, dir + '\\', name, Flags{false, true, false, false, false}, unused);
}

}  // namespace Utils
