// Started where no display can be reached (a display that is not there, none named, a
// Wayland socket that is not there), the game says so in one line that names the display
// and ends with status 1: no abort, no core, and nothing written to its log. A platform
// plugin that cannot be loaded is named so, in the same way.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <string>

#include "support/temp_dir.h"

namespace {

// A display number that no X server holds here.
std::string FreeDisplay() {
  for (int n = 950;; ++n) {
    const std::string number = std::to_string(n);
    struct stat info {};
    if (stat(("/tmp/.X" + number + "-lock").c_str(), &info) != 0 &&
        stat(("/tmp/.X11-unix/X" + number).c_str(), &info) != 0) {
      return ":" + number;
    }
  }
}

struct Case {
  const char* name;
  QStringList set;      // NAME=value
  QStringList removed;  // names
  std::string line;     // what the game says; $D is the display chosen
};

std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

class NoDisplay : public testing::TestWithParam<Case> {};

TEST_P(NoDisplay, OneLineNamingTheDisplayAndStatusOne) {
  const Case& c = GetParam();
  const std::string display = FreeDisplay();
  testsupport::TempDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString exe = dir.filePath(QStringLiteral("kletograd"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(GAME_EXECUTABLE), exe));

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"}) {
    env.remove(QString::fromLatin1(name));
  }
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
  for (QString s : c.set) {
    s.replace(QStringLiteral("$D"), QString::fromStdString(display));
    env.insert(s.section('=', 0, 0), s.section('=', 1));
  }
  for (const QString& name : c.removed) env.remove(name);
  QProcess game;
  game.setProcessEnvironment(env);
  game.start(exe, {});
  ASSERT_TRUE(game.waitForStarted());
  ASSERT_TRUE(game.waitForFinished(60000));

  EXPECT_EQ(game.exitStatus(), QProcess::NormalExit) << "ended by signal " << game.exitCode();
  EXPECT_EQ(game.exitCode(), 1);
  std::string line = c.line;
  if (const auto at = line.find("$D"); at != std::string::npos) line.replace(at, 2, display);
  EXPECT_EQ(game.readAllStandardError().toStdString(), line + "\n");
  // Nothing but the game itself in its folder: no log, no core.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("kletograd")});
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, NoDisplay,
    testing::Values(
        Case{"X11DisplayNotThere",
             {QStringLiteral("DISPLAY=$D"), QStringLiteral("QT_QPA_PLATFORM=xcb")},
             {},
             "kletograd: cannot open display \"$D\""},
        Case{"NoDisplayNamed", {}, {}, "kletograd: cannot open X display (DISPLAY is not set)"},
        Case{"WaylandSocketNotThere",
             {QStringLiteral("WAYLAND_DISPLAY=kletograd-no-such-socket"),
              QStringLiteral("QT_QPA_PLATFORM=wayland")},
             {},
             "kletograd: cannot open Wayland display \"kletograd-no-such-socket\""},
        // The display is not what failed: the platform asked for does not exist.
        Case{"PlatformNotInstalled",
             {QStringLiteral("DISPLAY=$D"), QStringLiteral("QT_QPA_PLATFORM=kletograd-none")},
             {},
             "kletograd: cannot load Qt's platform plugin \"kletograd-none\": it is not "
             "installed"}),
    [](const testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

}  // namespace
