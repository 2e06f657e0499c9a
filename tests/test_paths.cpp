// Path helpers, ListFiles and FileFound, over the fake directory search (any attribute
// value) and over the host file system.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "base/clock.h"
#include "support/fake_dirsearch.h"
#include "support/folders.h"
#include "support/scoped_time_zone.h"
#include "utils/paths.h"
#include "winpaths/dirsearch.h"
#include "winpaths/winpath.h"

using namespace platform::literals;

namespace {

using testsupport::ScopedTimeZone;

using platform::Ansi;
using platform::Text;
using testsupport::FakeDirSearch;

// The entries of a listing, each without its "\n\r" break.
std::set<Text> Listed(const Text& listing) {
  // A set drops the order and merges equal entries, so callers compare contents only. For
  // "a\n\rb\n\r" the breaks are found at 1 and 4 and pos goes 0, 3, 6, where the loop ends; a last
  // entry without a break is taken up to the end of the text.
  std::set<Text> out;
  for (std::size_t pos = 0; pos < listing.size();) {
    std::size_t end = listing.find("\n\r"_ansi, pos);
    if (end == Text::npos) end = listing.size();
    out.insert(listing.substr(pos, end - pos));
    pos = end + 2;
  }
  return out;
}

// ---------------------------------------------------------------------------------------
// DirPart and NamePart

struct SplitCase {
  // The results expected for one path: DirPart with its flag set and clear, then NamePart with its
  // flag set and clear.
  Text path, dir_set, dir_clear, name_set, name_clear;
};

// A Windows path that names no host path: an empty one, and one with a NUL character,
// which the host would read as a shorter path naming something else.
TEST(HostPaths, WhatNamesNothingOrSomethingElseHasNoHostPath) {
  EXPECT_EQ(platform::ToHostPath(platform::Text()), std::nullopt);
  EXPECT_EQ(platform::ToHostPath("Z:\\tmp\\a.txt"_ansi + '\0' + "x"_ansi), std::nullopt);
  EXPECT_EQ(platform::ToHostPath("Z:\\tmp"_ansi + '\0' + "\\a.txt"_ansi), std::nullopt);
  EXPECT_EQ(platform::ToHostPath("Z:\\tmp\\a.txt"_ansi), "/tmp/a.txt");
}

TEST(PathParts, ExampleTable) {
  // With the flag set, DirPart gives what stands before the last backslash; with it clear, just
  // the last directory's name. NamePart gives what follows that backslash; with the flag clear it
  // is cut before its last full stop, so "archive.tar.gz" becomes "archive.tar". A name without a
  // full stop gives empty text, not the whole name: see "Makefile", where the full stop in
  // "my.dir" does not count.
  const SplitCase cases[] = {
      {"C:\\Games\\Puzzle\\game.exe"_ansi, "C:\\Games\\Puzzle"_ansi, "Puzzle"_ansi, "game.exe"_ansi,
       "game"_ansi},
      {"C:\\game.exe"_ansi, "C:"_ansi, "C:"_ansi, "game.exe"_ansi, "game"_ansi},
      {"game.exe"_ansi, ""_ansi, ""_ansi, "game.exe"_ansi, "game"_ansi},
      {"C:\\Games\\"_ansi, "C:\\Games"_ansi, "Games"_ansi, ""_ansi, ""_ansi},
      {"C:\\Docs\\archive.tar.gz"_ansi, "C:\\Docs"_ansi, "Docs"_ansi, "archive.tar.gz"_ansi,
       "archive.tar"_ansi},
      {"C:\\my.dir\\Makefile"_ansi, "C:\\my.dir"_ansi, "my.dir"_ansi, "Makefile"_ansi, ""_ansi},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Utils::DirPart(c.path, true), c.dir_set);
    EXPECT_EQ(Utils::DirPart(c.path, false), c.dir_clear);
    EXPECT_EQ(Utils::NamePart(c.path, true), c.name_set);
    EXPECT_EQ(Utils::NamePart(c.path, false), c.name_clear);
  }
}

TEST(PathParts, ShortAndOddTexts) {
  // The edges of the same rules. Two backslashes leave one as the directory and an empty directory
  // name. The full stop of ".profile" stands first, so nothing is left in front of it, while
  // "name." loses just its last character.
  const SplitCase cases[] = {
      {""_ansi, ""_ansi, ""_ansi, ""_ansi, ""_ansi},
      {"\\"_ansi, ""_ansi, ""_ansi, ""_ansi, ""_ansi},
      {"\\x"_ansi, ""_ansi, ""_ansi, "x"_ansi, ""_ansi},
      {"a\\b"_ansi, "a"_ansi, "a"_ansi, "b"_ansi, ""_ansi},
      {"\\\\"_ansi, "\\"_ansi, ""_ansi, ""_ansi, ""_ansi},
      {"C:\\.profile"_ansi, "C:"_ansi, "C:"_ansi, ".profile"_ansi, ""_ansi},
      {"C:\\a.b.c"_ansi, "C:"_ansi, "C:"_ansi, "a.b.c"_ansi, "a.b"_ansi},
      {"C:\\name."_ansi, "C:"_ansi, "C:"_ansi, "name."_ansi, "name"_ansi},
      {"C:\\Игры\\Игра в -1.txt"_ansi, "C:\\Игры"_ansi, "Игры"_ansi, "Игра в -1.txt"_ansi,
       "Игра в -1"_ansi},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Utils::DirPart(c.path, true), c.dir_set);
    EXPECT_EQ(Utils::DirPart(c.path, false), c.dir_clear);
    EXPECT_EQ(Utils::NamePart(c.path, true), c.name_set);
    EXPECT_EQ(Utils::NamePart(c.path, false), c.name_clear);
  }
}

TEST(PathParts, TheScanLooksOnly256CharactersAhead) {
  // The scan goes from backslash to backslash and gives up when the next is not among the
  // following 256 characters. The lengths lie on both sides of that limit: after 255 letters the
  // backslash is the 256th character, after 256 letters the 257th.
  const Text a255(255, 'a'), a256(256, 'a');
  // First backslash as the 256th character: found.
  EXPECT_EQ(Utils::DirPart(a255 + "\\b"_ansi, true), a255);
  EXPECT_EQ(Utils::NamePart(a255 + "\\b"_ansi, true), "b"_ansi);
  // As the 257th or later: not found.
  EXPECT_EQ(Utils::DirPart(a256 + "\\b"_ansi, true), ""_ansi);
  // No backslash is found, so the text counts as a name without a directory, and a name is cut at
  // 256 characters: here, and for the 300 letters below, that leaves 256 letters.
  EXPECT_EQ(Utils::NamePart(a256 + "\\b"_ansi, true), a256);
  EXPECT_EQ(Utils::NamePart(Text(300, 'a') + "\\b"_ansi, true), a256);

  // A directory name of 255 characters is crossed ...
  const Text d255(255, 'd'), d256(256, 'd'), d300(300, 'd');
  EXPECT_EQ(Utils::DirPart("C:\\"_ansi + d255 + "\\file.txt"_ansi, true), "C:\\"_ansi + d255);
  EXPECT_EQ(Utils::DirPart("C:\\"_ansi + d255 + "\\file.txt"_ansi, false), d255);
  EXPECT_EQ(Utils::NamePart("C:\\"_ansi + d255 + "\\file.txt"_ansi, true), "file.txt"_ansi);
  EXPECT_EQ(Utils::NamePart("C:\\"_ansi + d255 + "\\file.txt"_ansi, false), "file"_ansi);
  // ... one of 256 or more stops the scan at the backslash in front of it.
  EXPECT_EQ(Utils::DirPart("C:\\"_ansi + d256 + "\\file.txt"_ansi, true), "C:"_ansi);
  // The count starts anew behind "C:\\". The next 256 characters are the letters, their backslash
  // is out of reach, and so the beginning of the directory's name is returned as the file name.
  EXPECT_EQ(Utils::NamePart("C:\\"_ansi + d256 + "\\file.txt"_ansi, true), d256);
  EXPECT_EQ(Utils::DirPart("C:\\"_ansi + d300 + "\\file.txt"_ansi, true), "C:"_ansi);
  EXPECT_EQ(Utils::NamePart("C:\\"_ansi + d300 + "\\file.txt"_ansi, true), d256);

  // Flag clear: the last directory's name, as far as the scan reaches.
  EXPECT_EQ(Utils::DirPart(d300 + "\\x"_ansi, false), ""_ansi);
  EXPECT_EQ(Utils::DirPart(d255 + "\\"_ansi + d255 + "\\x"_ansi, false), d255);
  // The first backslash is reached and the second is not, so the 255 letters before the first one
  // are the last directory that the scan knows of.
  EXPECT_EQ(Utils::DirPart(d255 + "\\"_ansi + d300 + "\\x"_ansi, false), d255);
  // The extension's full stop is looked for within the (at most 256) name characters.
  EXPECT_EQ(Utils::NamePart("C:\\"_ansi + Text(254, 'n') + ".e"_ansi, false), Text(254, 'n'));
  // The name is cut to its 256 letters before the full stop is looked for; it was the 257th
  // character, so there is none. With 254 letters the name and ".e" fit exactly.
  EXPECT_EQ(Utils::NamePart("C:\\"_ansi + Text(256, 'n') + ".e"_ansi, false), ""_ansi);
}

// ---------------------------------------------------------------------------------------
// ListFiles and FileFound over the fake search

const platform::DateTime kTime{2007, 3, 5, 14, 7, 8};

// The functions under test take no search object, yet they see this fixture's tree. The member is
// new for each test, so the tree starts empty.
class ListFilesFake : public ::testing::Test {
 protected:
  void TearDown() override {
    // Checked after each test: a search that was begun must also have been closed, including on
    // the paths where a directory could not be entered.
    EXPECT_EQ(fake.OpenSearches(), 0);
    // The separator is global state. EmptyShortNameAndRegionalSeparator changes it, and the tests
    // after it expect the colon.
    platform::SetTimeSeparator(':');
  }
  FakeDirSearch fake;
};

TEST_F(ListFilesFake, PiecesFollowTheFlags) {
  fake.AddFile("C:\\Docs\\Long name.txt"_ansi, 0x20, 1234, kTime, "LONGNA~1.TXT"_ansi);
  struct Case {
    bool dir, name, short_name, size, time;
    Text entry;
  };
  // The short name piece ends in a space, which is why a size after it reads " , 1234" but after a
  // bare name ", 1234". The directory piece depends on the name flag too: with the name clear,
  // even a set directory flag leaves just the break that is added in the comparison below.
  const Case cases[] = {
      {true, true, true, true, true,
       "C:\\Docs\\Long name.txt (LONGNA~1.TXT) , 1234 байт, изменен: 05.03.2007 14:07:08"_ansi},
      {false, true, false, false, false, "Long name.txt"_ansi},
      {true, true, false, false, false, "C:\\Docs\\Long name.txt"_ansi},
      {false, true, true, false, false, "Long name.txt (LONGNA~1.TXT) "_ansi},
      {false, true, false, true, false, "Long name.txt, 1234 байт"_ansi},
      {false, true, false, false, true, "Long name.txt, изменен: 05.03.2007 14:07:08"_ansi},
      // Without the name flag no piece at all.
      {true, false, true, true, true, ""_ansi},
      {false, false, false, false, false, ""_ansi},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(
        Utils::ListFiles("C:\\Docs"_ansi, "*"_ansi, c.dir, c.name, c.short_name, c.size, c.time),
        c.entry + "\n\r"_ansi);
  }
  // The last three flags are false by default.
  EXPECT_EQ(Utils::ListFiles("C:\\Docs"_ansi, "*"_ansi, true, true),
            Utils::ListFiles("C:\\Docs"_ansi, "*"_ansi, true, true, false, false, false));
}

TEST_F(ListFilesFake, EmptyShortNameAndRegionalSeparator) {
  fake.AddFile("C:\\D\\f"_ansi, 0x20, 0, platform::DateTime{2010, 12, 31, 9, 5, 6});
  // The separator changes the time alone; the date keeps its full stops. Hours, minutes and
  // seconds are filled to two digits, so 9:05:06 becomes "09.05.06".
  platform::SetTimeSeparator('.');
  EXPECT_EQ(Utils::ListFiles("C:\\D"_ansi, "*"_ansi, false, true, true, true, true),
            "f () , 0 байт, изменен: 31.12.2010 09.05.06\n\r"_ansi);
}

TEST_F(ListFilesFake, NameClearGivesOneBreakPerFile) {
  // Four files but three breaks: the one with the value 0x100 is not listed, while the one in the
  // subdirectory counts like the others.
  fake.AddFile("C:\\D\\a"_ansi);
  fake.AddFile("C:\\D\\b"_ansi, 0x80);
  fake.AddFile("C:\\D\\S\\c"_ansi, 0x21);
  fake.AddFile("C:\\D\\skipped"_ansi, 0x100);
  EXPECT_EQ(Utils::ListFiles("C:\\D"_ansi, "*"_ansi, true, false, true, true, true),
            "\n\r\n\r\n\r"_ansi);
}

TEST_F(ListFilesFake, FilesFirstThenSubdirectoriesDepthFirst) {
  // The order of adding mixes files and directories on purpose. "b" comes after S1 in the search
  // but before its contents in the listing, and in S1 "s1b" comes before the contents of X. S2 is
  // not added by itself: adding a file brings its parent directories along.
  fake.AddFile("C:\\T\\a"_ansi);
  fake.AddDir("C:\\T\\S1"_ansi);
  fake.AddFile("C:\\T\\S1\\s1"_ansi);
  fake.AddFile("C:\\T\\S1\\X\\x"_ansi);
  fake.AddFile("C:\\T\\S1\\s1b"_ansi);
  fake.AddFile("C:\\T\\b"_ansi);
  fake.AddFile("C:\\T\\S2\\s2"_ansi);
  EXPECT_EQ(Utils::ListFiles("C:\\T"_ansi, "*"_ansi, true, true),
            "C:\\T\\a\n\rC:\\T\\b\n\r"_ansi
            "C:\\T\\S1\\s1\n\rC:\\T\\S1\\s1b\n\rC:\\T\\S1\\X\\x\n\r"_ansi
            "C:\\T\\S2\\s2\n\r"_ansi);
  // The walk comes back up from each subdirectory and ends in the directory it started from.
  EXPECT_EQ(fake.GetCurrentDirectory(), "C:\\T"_ansi);
}

TEST_F(ListFilesFake, TrailingBackslashGivesTheSameListing) {
  fake.AddFile("C:\\Docs\\a.txt"_ansi);
  fake.AddFile("C:\\Docs\\Sub\\b.txt"_ansi);
  const Text expected = "C:\\Docs\\a.txt\n\rC:\\Docs\\Sub\\b.txt\n\r"_ansi;
  EXPECT_EQ(Utils::ListFiles("C:\\Docs"_ansi, "*"_ansi, true, true), expected);
  EXPECT_EQ(Utils::ListFiles("C:\\Docs\\"_ansi, "*"_ansi, true, true), expected);
  // A drive's root given with its backslash.
  fake.AddFile("Z:\\r.txt"_ansi);
  EXPECT_EQ(Utils::ListFiles("Z:\\"_ansi, "*"_ansi, true, true), "Z:\\r.txt\n\r"_ansi);
}

TEST_F(ListFilesFake, MaskSelectsFilesButEverySubdirectoryIsSearched) {
  fake.AddFile("C:\\M\\a.txt"_ansi);
  fake.AddFile("C:\\M\\a.dat"_ansi);
  fake.AddFile("C:\\M\\Deep\\b.txt"_ansi);
  fake.AddDir("C:\\M\\dir.txt"_ansi);  // matches the mask, but is not a file
  // The mask is not applied to directories that are searched: "Deep" does not match "*.txt", yet
  // its b.txt is found.
  EXPECT_EQ(Utils::ListFiles("C:\\M"_ansi, "*.txt"_ansi, false, true), "a.txt\n\rb.txt\n\r"_ansi);
  EXPECT_EQ(Utils::ListFiles("C:\\M"_ansi, "a.dat"_ansi, false, true), "a.dat\n\r"_ansi);
  EXPECT_EQ(Utils::ListFiles("C:\\M"_ansi, "nothing"_ansi, false, true), ""_ansi);
  // An empty mask selects nothing; it does not stand for "*".
  EXPECT_EQ(Utils::ListFiles("C:\\M"_ansi, ""_ansi, false, true), ""_ansi);
}

TEST_F(ListFilesFake, NamedAttributeValues) {
  // 6, 39, 128 and 288 are values under which a file is listed; 0, 256 and 8231 are not, although
  // 8230 is.
  for (std::uint32_t v : {6u, 39u, 128u, 288u, 0u, 256u, 8231u}) {
    fake.AddFile("C:\\A\\file"_ansi + platform::IntToStr(static_cast<std::int32_t>(v)), v);
  }
  // Adding the file creates the directory, and AddDir then gives that directory its attribute
  // value. A directory with 48 is entered, one with 23 is not.
  fake.AddFile("C:\\A\\dir48\\in48"_ansi);
  fake.AddDir("C:\\A\\dir48"_ansi, 48);
  fake.AddFile("C:\\A\\dir23\\in23"_ansi);
  fake.AddDir("C:\\A\\dir23"_ansi, 23);
  EXPECT_EQ(Utils::ListFiles("C:\\A"_ansi, "*"_ansi, false, true),
            "file6\n\rfile39\n\rfile128\n\rfile288\n\rin48\n\r"_ansi);
}

// Every attribute value up to 0x7FFF, each on a file and on a directory that holds a file.
TEST_F(ListFilesFake, EveryAttributeValueIsJudgedByTheTables) {
  auto in = [](std::uint32_t v, std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> r) {
    for (auto [lo, hi] : r) {
      if (v >= lo && v <= hi) return true;
    }
    return false;
  };
  // Whole values are compared, not single bits: 39 is a file but 40 is not, and 22 is a directory
  // but 23 is not. The ranges include both ends, and no value is in both tables.
  auto is_file = [&](std::uint32_t v) {
    return in(v, {{1, 7},
                  {32, 39},
                  {128, 128},
                  {288, 288},
                  {2048, 2048},
                  {2080, 2087},
                  {8224, 8230},
                  {10272, 10274}});
  };
  auto is_dir = [&](std::uint32_t v) {
    return in(v, {{16, 22}, {48, 48}, {2064, 2071}, {8208, 8214}, {10256, 10256}});
  };
  std::set<Text> expected;
  for (std::uint32_t v = 0; v <= 0x7FFF; ++v) {
    const Text s = platform::IntToStr(static_cast<std::int32_t>(v));
    fake.AddFile("C:\\V\\f"_ansi + s, v);
    fake.AddDir("C:\\V\\d"_ansi + s, v);
    fake.AddFile("C:\\V\\d"_ansi + s + "\\x"_ansi);
    // The kind is taken from the value alone. For 32 the expected entries are "f32" and "d32" but
    // not "d32\\x"; for 16 just "d16\\x"; for 8 none.
    if (is_file(v)) {
      expected.insert("f"_ansi + s);
      expected.insert("d"_ansi + s);  // a directory entry with a file's value is listed as a file
    }
    if (is_dir(v)) expected.insert("d"_ansi + s + "\\x"_ansi);
  }
  std::set<Text> listed;
  for (const Text& line : Listed(Utils::ListFiles("C:\\V\\"_ansi, "*"_ansi, true, true))) {
    ASSERT_TRUE(line.starts_with("C:\\V\\"_ansi)) << line;
    // The prefix checked above is five characters long. Cutting it off leaves names in the form
    // used for expected; the order of the listing plays no part here.
    listed.insert(line.substr(5));
  }
  EXPECT_EQ(listed, expected);
}

TEST_F(ListFilesFake, DirectoriesThatCannotBeEntered) {
  fake.AddFile("C:\\E\\a"_ansi);
  fake.AddFile("C:\\E\\Locked\\hidden"_ansi);
  fake.AddFile("C:\\E\\Open\\b"_ansi);
  // A directory that cannot be entered is passed over and the walk goes on with the next one: "b"
  // in Open is still listed.
  fake.Forbid("C:\\E\\Locked"_ansi);
  EXPECT_EQ(Utils::ListFiles("C:\\E"_ansi, "*"_ansi, false, true), "a\n\rb\n\r"_ansi);

  // The starting directory itself: empty text, current directory unchanged.
  ASSERT_TRUE(fake.SetCurrentDirectory("C:\\E\\Open"_ansi));
  EXPECT_EQ(Utils::ListFiles("C:\\Missing"_ansi, "*"_ansi, false, true), ""_ansi);
  EXPECT_EQ(Utils::ListFiles("C:\\E\\Locked"_ansi, "*"_ansi, false, true), ""_ansi);
  // An empty directory text does not mean the current directory, although C:\\E\\Open is current
  // here and holds a file.
  EXPECT_EQ(Utils::ListFiles(""_ansi, "*"_ansi, false, true), ""_ansi);
  EXPECT_EQ(fake.GetCurrentDirectory(), "C:\\E\\Open"_ansi);
}

TEST_F(ListFilesFake, RelativeDirectoryListsItsSubdirectoriesToo) {
  fake.AddFile("C:\\Base\\Docs\\a"_ansi);
  fake.AddFile("C:\\Base\\Docs\\Sub\\b"_ansi);
  ASSERT_TRUE(fake.SetCurrentDirectory("C:\\Base"_ansi));
  // Once "Docs" has been entered, the path "Docs\\Sub" would be looked for below Docs itself. The
  // subdirectory must therefore be entered in a way that does not depend on the starting point,
  // while the entries keep the relative spelling the caller gave.
  EXPECT_EQ(Utils::ListFiles("Docs"_ansi, "*"_ansi, true, true),
            "Docs\\a\n\rDocs\\Sub\\b\n\r"_ansi);
  EXPECT_EQ(fake.GetCurrentDirectory(), "C:\\Base\\Docs"_ansi);
}

TEST_F(ListFilesFake, FileFound) {
  fake.AddFile("C:\\Games\\Puzzle\\system.dat"_ansi, 6);  // hidden and system
  fake.AddFile("C:\\Games\\Puzzle\\temp.dat"_ansi, 256);
  fake.AddDir("C:\\Games\\Puzzle\\Sounds"_ansi);
  fake.AddFile("C:\\Games\\Puzzle\\Sounds\\deep.wav"_ansi);
  struct Case {
    Text path;
    bool found;
  };
  // A file counts as found under the attribute values that ListFiles accepts: 6 does, 256 does
  // not. A directory is not a file, and subdirectories are not searched. A path ending in a
  // backslash has an empty name, and a bare name has no directory to look in; neither is found.
  const Case cases[] = {
      {"C:\\Games\\Puzzle\\system.dat"_ansi, true},
      {"C:\\Games\\Puzzle\\temp.dat"_ansi, false},
      {"C:\\Games\\Puzzle\\Sounds"_ansi, false},
      {"C:\\Games\\Puzzle\\deep.wav"_ansi, false},
      {"C:\\Games\\Puzzle\\Sounds\\deep.wav"_ansi, true},
      {"C:\\Games\\Puzzle\\"_ansi, false},
      {"system.dat"_ansi, false},
      {""_ansi, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Utils::FileFound(c.path), c.found);
  }
}

TEST_F(ListFilesFake, FileFoundLeavesTheSearchedDirectoryCurrent) {
  fake.AddDir("C:\\Games\\Puzzle"_ansi);
  fake.AddFile("C:\\Other\\x"_ansi);
  ASSERT_TRUE(fake.SetCurrentDirectory("C:\\Other"_ansi));
  // Looking for a file changes the current directory as a side effect, whether the file is there
  // or not. The file is added afterwards so that the same path covers both outcomes; code that
  // uses relative paths after such a call has to reckon with this.
  EXPECT_FALSE(Utils::FileFound("C:\\Games\\Puzzle\\x.wav"_ansi));
  EXPECT_EQ(fake.GetCurrentDirectory(), "C:\\Games\\Puzzle"_ansi);
  fake.AddFile("C:\\Games\\Puzzle\\x.wav"_ansi);
  ASSERT_TRUE(fake.SetCurrentDirectory("C:\\Other"_ansi));
  EXPECT_TRUE(Utils::FileFound("C:\\Games\\Puzzle\\x.wav"_ansi));
  EXPECT_EQ(fake.GetCurrentDirectory(), "C:\\Games\\Puzzle"_ansi);
  // A directory that does not exist: unchanged.
  ASSERT_TRUE(fake.SetCurrentDirectory("C:\\Other"_ansi));
  EXPECT_FALSE(Utils::FileFound("C:\\Nowhere\\x.wav"_ansi));
  EXPECT_EQ(fake.GetCurrentDirectory(), "C:\\Other"_ansi);
}

// ---------------------------------------------------------------------------------------
// The host directory search

TEST(MaskMatches, Wildcards) {
  struct Case {
    Text mask, name;
    bool match;
  };
  // "*" may stand for no characters, "?" needs exactly one. "*.*" also accepts a name without a
  // full stop. An empty mask matches nothing, not even an empty name, and letters must agree in
  // case.
  const Case cases[] = {
      {"*"_ansi, "a"_ansi, true},           {"*"_ansi, ""_ansi, true},
      {"*.*"_ansi, "noext"_ansi, true},     {"*.txt"_ansi, "a.txt"_ansi, true},
      {"*.txt"_ansi, "a.txt2"_ansi, false}, {"a?c"_ansi, "abc"_ansi, true},
      {"a?c"_ansi, "ac"_ansi, false},       {"a*b*c"_ansi, "aXbYbZc"_ansi, true},
      {"abc"_ansi, "ABC"_ansi, false},      {""_ansi, ""_ansi, false},
      {""_ansi, "a"_ansi, false},           {"**x"_ansi, "yyx"_ansi, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::MaskMatches(c.mask, c.name), c.match) << c.mask << " " << c.name;
  }
}

// A temporary directory tree; the process's current directory is restored at the end.
class HostTree : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.empty());
    saved_cwd_ = std::filesystem::current_path();
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::current_path(saved_cwd_, ignored);
  }
  // Creates a file with content; returns its host path.
  std::string MakeFile(const std::string& rel, const std::string& content = "") {
    std::string path = root_ + "/" + rel;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  static Text Win(const std::string& host) { return platform::ToWindowsPath(host).value(); }

  // The entries of one host directory that the search delivers for mask, by name.
  std::map<Text, platform::FindData> Entries(const std::string& dir, const Text& mask = "*"_ansi) {
    std::map<Text, platform::FindData> out;
    platform::DirSearch& s = platform::HostSearch();
    platform::FindData e;
    platform::SearchHandle h = s.FindFirst(Win(dir) + "\\"_ansi + mask, false, &e);
    // No search was opened, so there is nothing to close; a missing directory and a mask without
    // matches both give an empty map.
    if (h == platform::kInvalidSearch) return out;
    // FindFirst has already filled in the first entry, so it is stored before FindNext is asked
    // for another.
    do {
      out[e.name] = e;
    } while (s.FindNext(h, &e));
    s.FindClose(h);
    return out;
  }

  testsupport::TempFolder folder_;
  const std::string root_ = folder_.path();
  std::filesystem::path saved_cwd_;
};

TEST_F(HostTree, AttributeValuesOfHostEntries) {
  MakeFile("plain.txt", "12345");
  chmod(MakeFile("readonly.txt").c_str(), 0444);
  MakeFile(".hidden");
  std::filesystem::create_directory(root_ + "/dir");
  std::filesystem::create_directory(root_ + "/.hiddendir");
  chmod((root_ + "/.hiddendir").c_str(), 0555);
  std::filesystem::create_symlink(root_ + "/plain.txt", root_ + "/link-file");
  std::filesystem::create_directory_symlink(root_ + "/dir", root_ + "/link-dir");
  ASSERT_EQ(mkfifo((root_ + "/fifo").c_str(), 0644), 0);

  auto e = Entries(root_);
  struct Case {
    Text name;
    std::uint32_t value;
  };
  // The values add up from parts: 0x20 for a file or 0x10 for a directory, plus 0x01 when it is
  // read-only and 0x02 when the name begins with a full stop. So ".hiddendir" with mode 0555 gives
  // 0x10 + 0x02 + 0x01 = 0x13, and "." and ".." give 0x12. A link adds 0x400 to the value of what
  // it points to. The fifo has a value of its own, 0x40.
  const Case cases[] = {
      {"plain.txt"_ansi, 0x20}, {"readonly.txt"_ansi, 0x21}, {".hidden"_ansi, 0x22},
      {"dir"_ansi, 0x10},       {".hiddendir"_ansi, 0x13},   {"link-file"_ansi, 0x420},
      {"link-dir"_ansi, 0x410}, {"fifo"_ansi, 0x40},         {"."_ansi, 0x12},
      {".."_ansi, 0x12},
  };
  for (const auto& c : cases) {
    // Tested first because the map's [] would add a missing name, and the size check after the
    // loop would then count it.
    ASSERT_TRUE(e.count(c.name)) << c.name;
    EXPECT_EQ(e[c.name].attributes, c.value) << c.name;
    EXPECT_EQ(e[c.name].short_name, ""_ansi);
  }
  EXPECT_EQ(e.size(), std::size(cases));
  EXPECT_EQ(e["plain.txt"_ansi].size, 5u);
  EXPECT_EQ(e["dir"_ansi].size, 0u);
}

TEST_F(HostTree, LastWriteIsLocalTimeInTwoSecondSteps) {
  ScopedTimeZone zone("MSK-3");  // three hours east of UTC, no summer time
  std::string path = MakeFile("t.txt");
  // 2007-03-05 11:07:09 UTC is 14:07:09 local.
  timespec times[2] = {{1173092829, 0}, {1173092829, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  // The odd second 9 is rounded down to 8, not up to 10.
  platform::DateTime expected{2007, 3, 5, 14, 7, 8};
  EXPECT_EQ(Entries(root_)["t.txt"_ansi].last_write, expected);
}

// Times of files on both sides of changes of the zone's offset (summer time, half-hour
// changes, zones off the whole hour) come out as the C library converts them.
TEST_F(HostTree, LastWriteAcrossChangesOfTheZoneOffset) {
  ScopedTimeZone restore("UTC");
  struct Zone {
    const char* name;
    bool changes;  // in 2021
  };
  for (const Zone zone :
       {Zone{"Europe/Berlin", true}, Zone{"Australia/Lord_Howe", true},
        Zone{"America/St_Johns", true}, Zone{"Asia/Kathmandu", false}, Zone{"UTC", false}}) {
    SCOPED_TRACE(zone.name);
    restore.Set(zone.name);
    // The moments in 2021 where the offset changes, found hour by hour, and moments close
    // to them, in whole and half hours and at the ends of hours.
    std::vector<std::int64_t> moments = {0, 1, 3599, 3600, 951782400 + 86399};
    // The zone's distance from UTC in seconds at the given moment, as the C library knows it.
    auto offset = [](std::int64_t t) {
      auto tt = static_cast<std::time_t>(t);
      std::tm tm{};
      localtime_r(&tt, &tm);
      return tm.tm_gmtoff;
    };
    // Whole hours of the year are compared with the next one. Where the offsets differ, the inner
    // loop walks on second by second, so change becomes the first second under the new offset.
    for (std::int64_t t = 1609459200; t < 1640995200; t += 3600) {
      if (offset(t) == offset(t + 3600)) continue;
      std::int64_t change = t;
      while (offset(change) == offset(t)) ++change;
      // The distances lie just before, at and just after the change and around half an hour and an
      // hour from it, since Lord Howe moves its clocks by half an hour and the others by a whole
      // one.
      for (std::int64_t d : {-3601, -3600, -1801, -1800, -2, -1, 0, 1, 1799, 1800, 3599, 3600}) {
        moments.push_back(change + d);
      }
    }
    // The files are named by their index in moments, so those of the zone before must be gone or
    // they would be mixed up with this zone's.
    std::filesystem::remove_all(root_ + "/times");
    std::filesystem::create_directory(root_ + "/times");
    for (std::size_t i = 0; i < moments.size(); ++i) {
      std::string path = MakeFile("times/" + std::to_string(i));
      timespec times[2] = {{static_cast<std::time_t>(moments[i]), 0},
                           {static_cast<std::time_t>(moments[i]), 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    auto entries = Entries(root_ + "/times");
    for (std::size_t i = 0; i < moments.size(); ++i) {
      platform::DateTime expected = platform::LocalDateTime(moments[i]);
      // Clearing the lowest bit rounds down to an even second, the same two-second step as in the
      // test above: 59 becomes 58.
      expected.second &= ~1;
      EXPECT_EQ(entries[platform::IntToStr(static_cast<std::int32_t>(i))].last_write, expected)
          << moments[i];
    }
    // The list starts with five fixed moments, so more than five means that changes were found. A
    // zone the system does not know is treated like UTC; without this check such a zone would pass
    // with no change ever tried.
    EXPECT_EQ(moments.size() > 5, zone.changes);
  }
}

TEST_F(HostTree, NamesAndMasks) {
  MakeFile("Игра в -1.txt");
  MakeFile("日本.txt");  // cannot be spelled in Windows-1251: never delivered
  MakeFile("a.dat");
  MakeFile("a\\b.txt");  // a backslash would read as a separator: never delivered
  auto all = Entries(root_);
  EXPECT_TRUE(all.count("Игра в -1.txt"_ansi));
  EXPECT_TRUE(all.count("a.dat"_ansi));
  EXPECT_EQ(all.size(), 4u);  // with "." and ".."
  // Three names on the host end in ".txt", but two of them are not delivered at all, so the mask
  // leaves one.
  EXPECT_EQ(Entries(root_, "*.txt"_ansi).size(), 1u);
  EXPECT_EQ(Entries(root_, "Игра в -1.txt"_ansi).size(), 1u);
  EXPECT_EQ(Entries(root_, "A.DAT"_ansi).size(), 0u);  // host names keep their case
  EXPECT_EQ(Entries(root_, "missing"_ansi).size(), 0u);
  EXPECT_EQ(Entries(root_ + "/missing").size(), 0u);
}

TEST_F(HostTree, ListFilesAndFileFoundOnTheHost) {
  MakeFile("a.txt", "abc");
  MakeFile("sub/b.txt", "0123456789");
  MakeFile("sub/.c.txt");
  ASSERT_EQ(mkfifo((root_ + "/sub/fifo.txt").c_str(), 0644), 0);
  std::filesystem::create_directory(root_ + "/target");
  MakeFile("target/linked.txt");
  std::filesystem::create_directory_symlink(root_ + "/target", root_ + "/sub/link");
  std::filesystem::remove_all(root_ + "/target");
  // Links carry 0x410 or 0x420, values in neither of ListFiles' tables, so they are neither
  // entered nor listed. Following this one would list the files of "sub" a second time under
  // "loop".
  std::filesystem::create_directory_symlink(root_ + "/sub", root_ + "/loop");  // never entered
  // A folder whose host name holds backslashes: entering "..\\.." would lead out of the
  // tree and back into it, over and over.
  MakeFile("..\\../x.txt");

  const Text dir = Win(root_);
  // The time piece is left out because the files carry the moment of the test run. Host entries
  // have no short name, hence the empty brackets. ".c.txt" is listed although hidden, and the fifo
  // is not, although its name fits the mask.
  const std::set<Text> lines =
      Listed(Utils::ListFiles(dir, "*.txt"_ansi, true, true, true, true, false));
  const std::set<Text> expected = {
      dir + "\\a.txt () , 3 байт"_ansi,
      dir + "\\sub\\b.txt () , 10 байт"_ansi,
      dir + "\\sub\\.c.txt () , 0 байт"_ansi,
  };
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(platform::HostSearch().GetCurrentDirectory(), dir);
  // The search's current directory is that of the process itself, not a separate record, so a
  // listing moves the whole program.
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(root_));

  EXPECT_TRUE(Utils::FileFound(dir + "\\sub\\.c.txt"_ansi));
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(root_ + "/sub"));
  EXPECT_FALSE(Utils::FileFound(dir + "\\sub\\fifo.txt"_ansi));
  EXPECT_FALSE(Utils::FileFound(dir + "\\sub"_ansi));
  EXPECT_FALSE(Utils::FileFound(dir + "\\b.txt"_ansi));  // only in a subdirectory
  EXPECT_FALSE(Utils::FileFound(dir + "\\missing\\a.txt"_ansi));
  // A NUL character must not cut a name or a directory short.
  EXPECT_FALSE(Utils::FileFound(dir + "\\a.txt"_ansi + '\0' + "x"_ansi));
  // This directory cannot be entered, so the current one stays as the lookup before left it: the
  // root of the tree, which the next line checks.
  EXPECT_FALSE(Utils::FileFound(dir + '\0' + "\\a.txt"_ansi));
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(root_));
}

// A tree deeper than the number of files the process may have open is listed to its end.
TEST_F(HostTree, DeepTreeIsListedWhole) {
  std::string rel;
  // 150 levels against a limit of 64 open files: a walk that kept one directory open per level
  // would run out before it reached the file.
  for (int depth = 0; depth < 150; ++depth) rel += "d/";
  MakeFile(rel + "deep.txt");
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  // Only the soft limit is lowered. The hard one stays, so the process may raise the soft limit
  // back without special rights.
  low.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  const Text listing = Utils::ListFiles(Win(root_), "deep.txt"_ansi, false, true);
  // Put back before the result is checked, so that the low limit covers the listing alone and not
  // the removal of the tree or later tests.
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(listing, "deep.txt\n\r"_ansi);
}

TEST_F(HostTree, CurrentDirectoryOnWindowsPaths) {
  platform::DirSearch& s = platform::HostSearch();
  std::filesystem::create_directory(root_ + "/sub");
  ASSERT_TRUE(s.SetCurrentDirectory(Win(root_ + "/sub")));
  EXPECT_EQ(s.GetCurrentDirectory(), Win(root_ + "/sub"));
  // Relative paths start from the directory set before, so ".." leads from "sub" back to the root
  // of the tree.
  ASSERT_TRUE(s.SetCurrentDirectory(".."_ansi));
  EXPECT_EQ(s.GetCurrentDirectory(), Win(root_));
  // An empty path, a missing directory and a drive with nothing behind it are refused by returning
  // false. None of them moves the current directory, as the last line shows.
  EXPECT_FALSE(s.SetCurrentDirectory(""_ansi));
  EXPECT_FALSE(s.SetCurrentDirectory(Win(root_ + "/none")));
  EXPECT_FALSE(s.SetCurrentDirectory("Q:\\"_ansi));
  EXPECT_EQ(s.GetCurrentDirectory(), Win(root_));
}

}  // namespace
