// The log's five kinds of line, byte for byte as the log keeps them (Windows-1251, CR LF),
// made by the functions that every handler writes them with.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/clock.h"
#include "support/fixed_clock.h"
#include "support/folders.h"
#include "support/textfiles.h"
#include "text/text.h"
#include "utils/gamelog.h"
#include "winpaths/winpath.h"

using namespace platform::literals;

namespace {

using platform::Text;

// The line is made by a callable and not stored ready-made: the table is initialised before the
// test body runs, so a stored line would carry the time of that moment and not the fixed one.
struct LineCase {
  const char* kind;
  std::function<Text()> make;
  std::string bytes;  // Windows-1251, without the line break
};

// Every line made at 14.07.2031 09:05:03.
const LineCase kLines[] = {
    {"sign-in", [] { return Utils::SignInLine("Иван"_ansi); },
     "\xC8\xE2\xE0\xED: 14.07.2031 09:05:03"},
    {"no name", [] { return Utils::NoNameLine(); },
     "\xC4\xC0\xCD\xCD\xDB\xC5 \xCD\xC5 \xC2\xC2\xC5\xC4\xC5\xCD\xDB! - 14.07.2031 09:05:03"},
    {"new game", [] { return Utils::NewGameLine(3, 10, 4); },
     "   \xCD\xEE\xE2\xE0\xFF \xE8\xE3\xF0\xE0. \xCA\xEE\xEB\xE8\xF7\xE5\xF1\xF2\xE2\xEE "
     "\xF1\xE2\xEE\xE1\xEE\xE4\xED\xFB\xF5 \xEA\xEB\xE5\xF2\xEE\xEA: 3; "
     "\xF0\xE0\xE7\xEC\xE5\xF0 \xEF\xEE\xEB\xFF: 10*4"},
    {"parameters", [] { return Utils::ParametersLine(1, 3, 10); },
     "   \xC8\xE7\xEC\xE5\xED\xE5\xED\xE8\xE5 \xEF\xE0\xF0\xE0\xEC\xE5\xF2\xF0\xEE\xE2: "
     "\xCA\xEE\xEB\xE8\xF7\xE5\xF1\xF2\xE2\xEE \xF1\xE2\xEE\xE1\xEE\xE4\xED\xFB\xF5 "
     "\xEA\xEB\xE5\xF2\xEE\xEA: 1; \xF0\xE0\xE7\xEC\xE5\xF0 \xEF\xEE\xEB\xFF: 3*10"},
    {"closing", [] { return Utils::ClosingLine(); },
     "   \xC7\xE0\xEA\xF0\xFB\xF2\xE8\xE5 \xEE\xEA\xED\xE0: 14.07.2031 09:05:03"},
};

// Each line is checked twice: alone as its function returns it, then within the whole file after
// the appends, in table order.
TEST(LogLines, EachKindHasItsExactBytesInTheLog) {
  testsupport::FixedClock clock({2031, 7, 14, 9, 5, 3});
  testsupport::TempFolder folder;
  // Without a folder the log's path would become "/log.txt", at the root of the file system.
  ASSERT_FALSE(folder.path().empty());
  const std::string log = folder.path() + "/log.txt";
  testsupport::WriteBytes(log, "");
  std::string expected;
  for (const LineCase& c : kLines) {
    SCOPED_TRACE(c.kind);
    const Text line = c.make();
    // A mismatch here does not end the loop, so the remaining kinds are still checked.
    EXPECT_EQ(line.Bytes(), c.bytes);
    Utils::AppendLine(line, platform::ToWindowsPath(log).value());
    // Built from the table's bytes, not from the line made, so a wrong line fails the file's
    // comparison too. The five rows add ten bytes of breaks.
    expected += c.bytes + "\r\n";
  }
  EXPECT_EQ(testsupport::ReadBytes(log), expected);
}

}  // namespace
