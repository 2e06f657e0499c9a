// Window titles as the window manager reads them: on a real X server (Xvfb), every
// window's _NET_WM_NAME, and its legacy WM_NAME, is exactly its caption whatever the
// locale, an empty caption stays empty, and the program's name reaches the desktop through
// WM_CLASS.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "support/process.h"
#include "support/xserver.h"

using namespace std::chrono_literals;
using testsupport::Process;

namespace {

// The value of a property as xprop prints it (NAME = value); none when the window has no
// such property.
std::optional<std::string> Line(const std::string& output, const std::string& name) {
  const std::string lines = "\n" + output;
  const std::size_t at = lines.find("\n" + name + " = ");
  if (at == std::string::npos) return std::nullopt;
  const std::string rest = lines.substr(at + 1 + name.size() + 3);
  return rest.substr(0, rest.find('\n'));
}

// A list of strings as xprop prints it ("a", "b"), joined by commas; "<none>" when the
// window has no such property.
std::string Strings(const std::string& output, const std::string& name) {
  const std::optional<std::string> found = Line(output, name);
  if (!found) return "<none>";
  const std::string& line = *found;
  std::string value;
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) {
      value += line[++i];
    } else if (line[i] == '"') {
      quoted = !quoted;
    } else if (quoted || line[i] != ' ') {
      value += line[i];
    }
  }
  return value;
}

// A title as xprop prints it: everything between the first and the last quote, where a
// UTF-8 title has its inner quotes escaped and a compound text one has them as they are;
// an empty title has no quotes.
std::string Title(const std::string& output, const std::string& name) {
  const std::optional<std::string> found = Line(output, name);
  if (!found) return "<none>";
  const std::string& line = *found;
  const std::size_t first = line.find('"'), last = line.rfind('"');
  if (first == std::string::npos || last == first) return {};
  std::string value;
  for (std::size_t i = first + 1; i < last; ++i) {
    if (line[i] == '\\' && i + 1 < last) ++i;
    value += line[i];
  }
  return value;
}

}  // namespace

TEST(WindowTitles, TheWindowManagerReadsExactlyTheCaptions) {
  const std::string xprop = testsupport::FindProgram("xprop");
  if (xprop.empty()) GTEST_SKIP() << "xprop is not installed";
  testsupport::XServer server;
  if (server.display().empty()) GTEST_SKIP() << "no X server could start here";

  const std::map<std::string, std::string> expected = {
      {"main-empty", ""},          {"main", "Игра в 63"},
      {"params", "Параметры"},     {"help", "Справка по программе \"Игра в 63\""},
      {"box", "Ввод ширины поля"}, {"alert", "Игра в "},
  };
  // The legacy WM_NAME, which older window managers, task bars and tools read, holds the
  // caption too, in a UTF-8 locale and in the C locale, as a container or a session
  // without LANG has it.
  for (const char* locale : {"LC_ALL=C.UTF-8", "LC_ALL=C"}) {
    SCOPED_TRACE(locale);
    Process child({CHILD_TITLES}, testsupport::EnvironmentWith({"DISPLAY=" + server.display(),
                                                                "QT_QPA_PLATFORM=xcb", locale}));
    ASSERT_TRUE(child.Started());
    std::map<std::string, std::string> names, legacy_names, classes;
    for (;;) {
      std::optional<std::string> line = child.ReadLine(60s);
      ASSERT_TRUE(line) << "the helper stopped reporting windows";
      if (*line == "done") break;
      ASSERT_EQ(line->rfind("window ", 0), 0u) << *line;
      const std::string what = line->substr(7, line->find(' ', 7) - 7);
      const std::string id = line->substr(line->rfind(' ') + 1);
      std::optional<std::string> out =
          testsupport::RunCommand({xprop, "-display", server.display(), "-id", id, "-notype",
                                   "_NET_WM_NAME", "WM_NAME", "WM_CLASS"},
                                  testsupport::EnvironmentWith({"LC_ALL=C.UTF-8"}), 20s);
      ASSERT_TRUE(out) << "xprop failed on " << what;
      names[what] = Title(*out, "_NET_WM_NAME");
      legacy_names[what] = Title(*out, "WM_NAME");
      classes[what] = Strings(*out, "WM_CLASS");
      ASSERT_TRUE(child.WriteLine("next"));
    }
    std::optional<int> status = child.Wait(30s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);

    EXPECT_EQ(names, expected);
    EXPECT_EQ(legacy_names, expected);
    for (const auto& [what, wm_class] : classes) {
      SCOPED_TRACE(what);
      EXPECT_EQ(wm_class, "kletograd,kletograd");
    }
  }
}
