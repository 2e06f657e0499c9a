// Window titles as the window manager reads them: on a real X server (Xvfb), every
// window's _NET_WM_NAME is exactly its caption, an empty caption stays empty, and the
// program's name reaches the desktop through WM_CLASS.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/process.h"
#include "support/xserver.h"

using namespace std::chrono_literals;
using testsupport::Process;

namespace {

// The value of a text property as xprop prints it (NAME = "value"), unquoted; "<none>"
// when the window has no such property.
std::string Property(const std::string& output, const std::string& name) {
  const std::size_t at = output.find(name + " = ");
  if (at == std::string::npos) return "<none>";
  std::string rest = output.substr(at + name.size() + 3);
  rest = rest.substr(0, rest.find('\n'));
  std::string value;
  bool quoted = false;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '\\' && i + 1 < rest.size()) {
      value += rest[++i];
    } else if (rest[i] == '"') {
      quoted = !quoted;
    } else if (quoted || rest[i] != ' ') {
      value += rest[i];
    }
  }
  return value;
}

}  // namespace

TEST(WindowTitles, TheWindowManagerReadsExactlyTheCaptions) {
  const std::string xprop = testsupport::FindProgram("xprop");
  if (xprop.empty()) GTEST_SKIP() << "xprop is not installed";
  testsupport::XServer server;
  if (server.display().empty()) GTEST_SKIP() << "no X server could start here";

  Process child({CHILD_TITLES}, testsupport::EnvironmentWith(
                                    {"DISPLAY=" + server.display(), "QT_QPA_PLATFORM=xcb"}));
  ASSERT_TRUE(child.Started());
  std::map<std::string, std::string> names, classes;
  for (;;) {
    std::optional<std::string> line = child.ReadLine(60s);
    ASSERT_TRUE(line) << "the helper stopped reporting windows";
    if (*line == "done") break;
    ASSERT_EQ(line->rfind("window ", 0), 0u) << *line;
    const std::string what = line->substr(7, line->find(' ', 7) - 7);
    const std::string id = line->substr(line->rfind(' ') + 1);
    std::optional<std::string> out = testsupport::RunCommand(
        {xprop, "-display", server.display(), "-id", id, "-notype", "_NET_WM_NAME", "WM_CLASS"},
        testsupport::EnvironmentWith({"LC_ALL=C.UTF-8"}), 20s);
    ASSERT_TRUE(out) << "xprop failed on " << what;
    names[what] = Property(*out, "_NET_WM_NAME");
    classes[what] = Property(*out, "WM_CLASS");
    ASSERT_TRUE(child.WriteLine("next"));
  }
  std::optional<int> status = child.Wait(30s);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);

  const std::map<std::string, std::string> expected = {
      {"main-empty", ""},          {"main", "Игра в 63"},
      {"params", "Параметры"},     {"help", "Справка по программе \"Игра в 63\""},
      {"box", "Ввод ширины поля"}, {"alert", "Игра в "},
  };
  EXPECT_EQ(names, expected);
  for (const auto& [what, wm_class] : classes) {
    SCOPED_TRACE(what);
    EXPECT_EQ(wm_class, "kletograd,kletograd");
  }
}
