// An in-memory directory tree behind the directory-search port, so that tests can give
// entries any attribute value, size, time and short name. Stands in for the host's search for its
// lifetime.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "support/scoped_override.h"
#include "winpaths/dirsearch.h"

namespace testsupport {

class FakeDirSearch : public platform::DirSearch {
 public:
  using Text = platform::Text;

  // Starts with the empty root directories "C:" and "Z:"; "C:\" is current.
  FakeDirSearch();
  FakeDirSearch(const FakeDirSearch&) = delete;
  FakeDirSearch& operator=(const FakeDirSearch&) = delete;

  // Adds a directory (an absolute path); missing parents are added with the value 16. The
  // attribute value is what the search reports; any value can be entered.
  void AddDir(const Text& path, std::uint32_t attributes = platform::FILE_ATTRIBUTE_DIRECTORY);
  // Adds a file entry; it cannot be entered whatever its attribute value.
  void AddFile(const Text& path, std::uint32_t attributes = platform::FILE_ATTRIBUTE_ARCHIVE,
               std::uint64_t size = 0, platform::DateTime time = {}, const Text& short_name = {});
  // A directory that refuses to become the current directory.
  void Forbid(const Text& path);

  // Searches that were started and not closed yet.
  int OpenSearches() const { return static_cast<int>(searches_.size()); }

  // Delivers every entry, directories only or not, as a search may that ignores the hint.
  platform::SearchHandle FindFirst(const Text& pattern, bool directories,
                                   platform::FindData* entry) override;
  bool FindNext(platform::SearchHandle search, platform::FindData* entry) override;
  void FindClose(platform::SearchHandle search) override;
  bool SetCurrentDirectory(const Text& path) override;
  Text GetCurrentDirectory() override;

 private:
  struct Node {
    platform::FindData data;
    bool directory = false;
    bool forbidden = false;
    std::vector<Text> children;  // full paths, in the order they were added
  };
  struct Open {
    std::vector<platform::FindData> entries;
    std::size_t next = 0;
  };

  // Absolute, normalised form ("C:", "C:\Docs") of a path relative to the current directory.
  Text Resolve(const Text& path) const;
  Node& Add(const Text& path, bool directory);

  std::map<Text, Node> nodes_;
  std::map<platform::SearchHandle, Open> searches_;
  platform::SearchHandle next_handle_ = 1;
  Text current_ = platform::Ansi("C:");
  ScopedOverride<platform::DirSearch> override_{*this};
};

}  // namespace testsupport
