/*
 * Keeps a flat map from normalised full path to node and answers searches from it. Every path
 * given to a public method passes through Resolve first, so "C:\Docs\" and "c:\Docs" meet at one
 * key; only the drive letter's case is folded. A root is stored as "C:", without a backslash, and
 * several length checks rest on that. FindFirst collects all matches at once, and FindNext then
 * walks that list until FindClose drops it.
 */
#include "fake_dirsearch.h"

#include <cctype>
#include <stdexcept>

using namespace platform::literals;

namespace testsupport {

using platform::FindData;
using platform::SearchHandle;

FakeDirSearch::FakeDirSearch() {
  Add("C:"_ansi, true);
  Add("Z:"_ansi, true);
}

// Splits the path into parts and joins them again behind the drive. With "C:\Docs" current, "..\A"
// starts from the part Docs, loses it to "..", and gives "C:\A"; "\A" starts from no parts and
// gives the same.
FakeDirSearch::Text FakeDirSearch::Resolve(const Text& path) const {
  Text drive;
  Text rest = path;
  std::vector<Text> parts;
  // The casts matter: Windows-1251 letters are negative where char is signed, and isalpha and
  // toupper are undefined for such values.
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
    drive = Text(1, static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])))) + ':';
    rest = path.substr(2);
  } else {
    drive = current_.substr(0, 2);
    if (path.empty() || path[0] != '\\') {
      // Relative: start from the current directory's parts.
      std::size_t pos = 3;
      // Position 3 is just behind "C:\"; for a root, current_ has size 2 and the loop does not
      // run.
      while (pos <= current_.size()) {
        std::size_t end = current_.find('\\', pos);
        if (end == Text::npos) end = current_.size();
        parts.push_back(current_.substr(pos, end - pos));
        pos = end + 1;
      }
    }
  }
  std::size_t pos = 0;
  while (pos <= rest.size()) {
    std::size_t end = rest.find('\\', pos);
    if (end == Text::npos) end = rest.size();
    Text part = rest.substr(pos, end - pos);
    // Going up from a root stays at the root, and empty parts from doubled or trailing backslashes
    // vanish.
    if (part == ".."_ansi) {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != "."_ansi) {
      parts.push_back(part);
    }
    pos = end + 1;
  }
  Text out = drive;
  for (const Text& part : parts) out += '\\' + part;
  return out;
}

// An existing node comes back unchanged, its directory flag included. Missing parents are added by
// recursion, which ends at a drive because its path has no backslash. The returned reference stays
// valid through later additions, since a map does not move its nodes.
FakeDirSearch::Node& FakeDirSearch::Add(const Text& path, bool directory) {
  Text full = Resolve(path);
  auto found = nodes_.find(full);
  if (found != nodes_.end()) return found->second;
  std::size_t slash = full.rfind('\\');
  Node node;
  node.directory = directory;
  node.data.name = slash == Text::npos ? full : full.substr(slash + 1);
  node.data.attributes = directory ? platform::FILE_ATTRIBUTE_DIRECTORY : 0u;
  if (slash != Text::npos) {
    Text parent = full.substr(0, slash);
    if (nodes_.find(parent) == nodes_.end()) Add(parent, true);
    if (!nodes_.at(parent).directory)
      throw std::logic_error("parent is a file: " + platform::ToUtf8(parent));
    nodes_.at(parent).children.push_back(full);
  }
  return nodes_.emplace(full, std::move(node)).first->second;
}

void FakeDirSearch::AddDir(const Text& path, std::uint32_t attributes) {
  Add(path, true).data.attributes = attributes;
}

void FakeDirSearch::AddFile(const Text& path, std::uint32_t attributes, std::uint64_t size,
                            platform::DateTime time, const Text& short_name) {
  Node& node = Add(path, false);
  node.data.attributes = attributes;
  node.data.size = size;
  node.data.last_write = time;
  node.data.short_name = short_name;
}

// The path must have been added before; at() throws otherwise.
void FakeDirSearch::Forbid(const Text& path) { nodes_.at(Resolve(path)).forbidden = true; }

SearchHandle FakeDirSearch::FindFirst(const Text& pattern, bool /*directories*/, FindData* entry) {
  std::size_t slash = pattern.rfind('\\');
  // The backslash stays in the directory part so that "\*" resolves to the current drive's root;
  // without it the part would be empty and mean the current directory.
  Text dir = slash == Text::npos ? current_ : Resolve(pattern.substr(0, slash + 1));
  Text mask = slash == Text::npos ? pattern : pattern.substr(slash + 1);
  auto node = nodes_.find(dir);
  if (node == nodes_.end() || !node->second.directory) return platform::kInvalidSearch;
  // The entries are copies, so changes to the tree do not reach a search already under way.
  Open open;
  // Like Windows, a directory other than a root delivers "." and ".." first.
  if (dir.size() > 2) {
    for (const Text& dots : {"."_ansi, ".."_ansi}) {
      FindData d;
      d.name = dots;
      d.attributes = platform::FILE_ATTRIBUTE_DIRECTORY;
      if (platform::MaskMatches(mask, d.name)) open.entries.push_back(d);
    }
  }
  for (const Text& child : node->second.children) {
    const FindData& d = nodes_.at(child).data;
    if (platform::MaskMatches(mask, d.name)) open.entries.push_back(d);
  }
  // A search without matches is never registered, so it needs no FindClose and does not count in
  // OpenSearches().
  if (open.entries.empty()) return platform::kInvalidSearch;
  *entry = open.entries[0];
  open.next = 1;
  SearchHandle handle = next_handle_++;
  searches_.emplace(handle, std::move(open));
  return handle;
}

// At the end it leaves *entry untouched and the search open; only FindClose removes it.
bool FakeDirSearch::FindNext(SearchHandle search, FindData* entry) {
  auto it = searches_.find(search);
  if (it == searches_.end() || it->second.next >= it->second.entries.size()) return false;
  *entry = it->second.entries[it->second.next++];
  return true;
}

void FakeDirSearch::FindClose(SearchHandle search) { searches_.erase(search); }

bool FakeDirSearch::SetCurrentDirectory(const Text& path) {
  // Resolve would turn an empty path into the current directory and so let it succeed.
  if (path.empty()) return false;
  Text full = Resolve(path);
  auto node = nodes_.find(full);
  if (node == nodes_.end() || !node->second.directory || node->second.forbidden) return false;
  current_ = full;
  return true;
}

FakeDirSearch::Text FakeDirSearch::GetCurrentDirectory() {
  return current_.size() == 2 ? current_ + '\\' : current_;
}

}  // namespace testsupport
