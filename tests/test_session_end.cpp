// The end of the session under the game: the game runs as a child process on an X
// server of the test's own (Xvfb), from a program folder of its own, and is driven with
// xdotool like a player would; its windows are found as a window manager finds them.
// When the X server goes away or a signal arrives, the game ends at once with its status
// and a one-line message, by no signal of its own, and its log stays as it was. Every
// wait polls for a condition within a deadline.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <csignal>
#include <functional>
#include <string>

#include "support/desktop.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/xserver.h"
#include "text/text.h"

using namespace platform::literals;

namespace {

using platform::Ansi;

constexpr std::chrono::milliseconds kDeadline{60000};
constexpr int kDeadlineMs = static_cast<int>(kDeadline.count());

enum class State { NamePrompt, Play, ParametersDialog };
enum class End { DisplayGone, Signal };

struct Case {
  const char* name;
  State state;
  End end;
  int signal_number;  // for End::Signal
  int status;         // the game's exit status
  const char* message;
};

std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

class SessionEnd : public testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    // A private X server, ready once this returns.
    if (xvfb_.display().empty()) GTEST_SKIP() << "no X server could start here";
    env_ = QProcessEnvironment::systemEnvironment();
    env_.insert(QStringLiteral("DISPLAY"), QString::fromStdString(xvfb_.display()));
    env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));

    // The game in a folder of its own, where it keeps its log.
    ASSERT_TRUE(dir_.isValid());
    const QString exe = dir_.filePath(QStringLiteral("kletograd"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(GAME_EXECUTABLE), exe));
    log_ = dir_.filePath(QString::fromUtf8("Игра в -1.txt"));
    game_.setProcessEnvironment(env_);
    // Started from a desktop session the game has every signal's default action; a test
    // runner started in the background would hand SIGINT on ignored.
    game_.setChildProcessModifier([] {
      for (int signal_number : {SIGINT, SIGHUP, SIGTERM}) std::signal(signal_number, SIG_DFL);
    });
    game_.start(exe, {});
    ASSERT_TRUE(game_.waitForStarted());
  }

  void TearDown() override {
    if (game_.state() != QProcess::NotRunning) {
      game_.kill();
      game_.waitForFinished();
    }
    xvfb_.Stop();
  }

  // Runs xdotool on the test's display; returns its output.
  QByteArray Xdotool(const QStringList& arguments) {
    QProcess tool;
    tool.setProcessEnvironment(env_);
    tool.start(QStringLiteral("xdotool"), arguments);
    EXPECT_TRUE(tool.waitForStarted()) << "xdotool is missing";
    EXPECT_TRUE(tool.waitForFinished(kDeadlineMs)) << arguments.join(' ').toStdString();
    return tool.readAllStandardOutput().trimmed();
  }

  // The game's window whose title matches the pattern (shown, or any); its id, or empty.
  QByteArray FindWindow(const char* title, bool only_visible) {
    return QByteArray::fromStdString(
        testsupport::FindWindow(xvfb_.display(), {.title = title,
                                                  .pid = static_cast<pid_t>(game_.processId()),
                                                  .only_visible = only_visible}));
  }

  // Waits for a shown window whose title matches the pattern; its id, or empty.
  QByteArray WaitForWindow(const char* title) {
    QByteArray window;
    testsupport::WaitFor(
        [&] {
          window = FindWindow(title, true);
          // waitForFinished(0) takes note of an ended game, which state() alone does not do
          // without an event loop.
          return !window.isEmpty() || game_.waitForFinished(0) ||
                 game_.state() == QProcess::NotRunning;
        },
        kDeadline);
    return window;
  }

  // Gives the window the keyboard and presses keys there. The server takes the focus
  // request before the key events of the next client, so no wait is needed between.
  void Keys(const QByteArray& window, const QStringList& keys) {
    Xdotool({QStringLiteral("windowfocus"), QString(window)});
    Xdotool(keys);
  }

  // What the game has written to its standard error so far.
  QByteArray Errors() {
    errors_ += game_.readAllStandardError();
    return errors_;
  }

  // Whether the game still runs, how it ended if not, and what it has said.
  std::string Outcome() {
    std::string out = game_.state() == QProcess::NotRunning
                          ? "the game ended with status " + std::to_string(game_.exitCode())
                          : std::string("the game still runs");
    return out + "; it says: " + Errors().toStdString();
  }

  QByteArray Log() const {
    QFile file(log_);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  testsupport::XServer xvfb_;
  QProcess game_;
  QProcessEnvironment env_;
  testsupport::TempDir dir_;
  QString log_;
  QByteArray errors_;
};

TEST_P(SessionEnd, GameEndsAtOnceWithItsStatusAndTheLogAsItWas) {
  const Case& c = GetParam();
  const QByteArray prompt = WaitForWindow("^Ввод имени");
  ASSERT_FALSE(prompt.isEmpty()) << "no name prompt; " << Outcome();
  if (c.state != State::NamePrompt) {
    Keys(prompt, {QStringLiteral("type"), QStringLiteral("ivan")});
    Xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    // The splash has gone and the main window shows the welcome frame.
    const QByteArray main_window = WaitForWindow("^Игра в 63");
    ASSERT_FALSE(main_window.isEmpty()) << "no main window; " << Outcome();
    Keys(main_window, {QStringLiteral("key"), QStringLiteral("F2")});
    const QByteArray new_game = QByteArray::fromStdString("   Новая игра."_ansi.Bytes());
    ASSERT_TRUE(testsupport::WaitFor([&] { return Log().contains(new_game); }, kDeadline))
        << "no game started";
    if (c.state == State::ParametersDialog) {
      Xdotool({QStringLiteral("key"), QStringLiteral("F5")});
      ASSERT_FALSE(WaitForWindow("^Параметры").isEmpty()) << "no parameters dialog";
    }
  }
  const QByteArray log = Log();

  if (c.end == End::DisplayGone) {
    xvfb_.Stop();
  } else {
    ASSERT_EQ(kill(static_cast<pid_t>(game_.processId()), c.signal_number), 0);
  }
  ASSERT_TRUE(game_.waitForFinished(kDeadlineMs)) << "the game did not end; " << Outcome();
  EXPECT_EQ(game_.exitStatus(), QProcess::NormalExit) << "ended by signal " << game_.exitCode();
  EXPECT_EQ(game_.exitCode(), c.status);
  // Its last words: one line (earlier lines are the platform's remarks at start-up).
  const QList<QByteArray> lines = Errors().trimmed().split('\n');
  EXPECT_TRUE(lines.last().contains(c.message)) << lines.join('\n').toStdString();
  EXPECT_EQ(Log(), log);
}

// Start-up through the real entry point: the name prompt first, alone on the screen; then
// the splash; then the main window, once the splash has gone. The splash's three seconds
// are not raced: the order is read from the X windows themselves, which the game creates
// as it first shows each window and keeps until it ends, with ids in creation order.
using StartUp = SessionEnd;

TEST_F(StartUp, PromptThenSplashThenMainWindow) {
  const QByteArray prompt = WaitForWindow("^Ввод имени");
  ASSERT_FALSE(prompt.isEmpty()) << "no name prompt; " << Outcome();
  EXPECT_TRUE(FindWindow("^Form4$", false).isEmpty()) << "no splash before the name is given";
  EXPECT_TRUE(FindWindow("^Игра в", true).isEmpty()) << "no main window before the name is given";

  Keys(prompt, {QStringLiteral("type"), QStringLiteral("ivan")});
  Xdotool({QStringLiteral("key"), QStringLiteral("Return")});
  const QByteArray main_window = WaitForWindow("^Игра в 63");
  ASSERT_FALSE(main_window.isEmpty()) << "no main window; " << Outcome();
  const QByteArray splash = FindWindow("^Form4$", false);
  ASSERT_FALSE(splash.isEmpty()) << "the splash was never shown";
  EXPECT_TRUE(FindWindow("^Form4$", true).isEmpty()) << "the splash has gone";
  EXPECT_LT(prompt.toULongLong(), splash.toULongLong());
  EXPECT_LT(splash.toULongLong(), main_window.toULongLong());
}

// Qt's X plugin also calls through Xlib, and such a call may be the first to meet a broken
// connection. The end is then the same as when Qt's own reader finds it: status 1 and one
// line, not the further lines of Xlib's own fatal-error report.
TEST(SessionEndThroughXlib, EndsWithStatusOneAndOneLine) {
  testsupport::XServer xvfb;
  if (xvfb.display().empty()) GTEST_SKIP() << "no X server could start here";
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(xvfb.display()));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  child.setProcessEnvironment(env);
  child.start(QStringLiteral(CHILD_SESSION_END), {});
  ASSERT_TRUE(child.waitForStarted());
  ASSERT_TRUE(child.waitForReadyRead(kDeadlineMs)) << child.readAllStandardError().toStdString();
  ASSERT_EQ(child.readLine().trimmed(), "ready");
  xvfb.Stop();
  child.write("go\n");
  ASSERT_TRUE(child.waitForFinished(kDeadlineMs));
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(child.exitCode(), 1);
  const QByteArray errors = child.readAllStandardError().trimmed();
  EXPECT_TRUE(errors.split('\n').last().contains("X11 connection broke")) << errors.toStdString();
  EXPECT_EQ(errors.count("X11 connection broke"), 1) << errors.toStdString();
  EXPECT_FALSE(errors.contains("X connection to")) << errors.toStdString();
  EXPECT_FALSE(errors.contains("XIO")) << errors.toStdString();
}

// Without a session bus to reach, the D-Bus library would fork the game as it starts, from
// one of Qt's threads, to launch a bus for the X display (dbus-launch); a child forked while
// other threads hold locks can hang before it runs that, and the game's start with it. The
// game launches no bus: a dbus-launch of the test's own, first on the PATH, leaves a mark.
TEST(StartUpWithoutABus, LaunchesNoBusOfItsOwn) {
  testsupport::XServer xvfb;
  if (xvfb.display().empty()) GTEST_SKIP() << "no X server could start here";
  testsupport::TempDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("bin")));
  ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("runtime")));  // no bus in it
  const QString mark = dir.filePath(QStringLiteral("launched"));
  QFile launcher(dir.filePath(QStringLiteral("bin/dbus-launch")));
  ASSERT_TRUE(launcher.open(QIODevice::WriteOnly));
  launcher.write(("#!/bin/sh\ntouch '" + mark.toStdString() + "'\nexit 1\n").c_str());
  launcher.close();
  ASSERT_TRUE(launcher.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ExeOwner));
  const QString exe = dir.filePath(QStringLiteral("kletograd"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(GAME_EXECUTABLE), exe));

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
  env.insert(QStringLiteral("PATH"),
             dir.filePath(QStringLiteral("bin:")) + env.value(QStringLiteral("PATH")));
  env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(xvfb.display()));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  QProcess game;
  game.setProcessEnvironment(env);
  game.start(exe, {});
  ASSERT_TRUE(game.waitForStarted());
  const bool prompt = testsupport::WaitFor(
      [&] {
        return !testsupport::FindWindow(xvfb.display(),
                                        {.title = "^Ввод имени",
                                         .pid = static_cast<pid_t>(game.processId()),
                                         .only_visible = true})
                    .empty() ||
               game.waitForFinished(0) || game.state() == QProcess::NotRunning;
      },
      kDeadline);
  ASSERT_TRUE(prompt && game.state() != QProcess::NotRunning)
      << "no name prompt: " << game.readAllStandardError().toStdString();
  EXPECT_FALSE(QFile::exists(mark)) << "the game launched a bus of its own";
  game.kill();
  game.waitForFinished();
}

INSTANTIATE_TEST_SUITE_P(
    States, SessionEnd,
    testing::Values(Case{"SigintAtTheNamePrompt", State::NamePrompt, End::Signal, SIGINT, 130,
                         "kletograd: ended by SIGINT"},
                    Case{"DisplayGoneInPlay", State::Play, End::DisplayGone, 0, 1,
                         "X11 connection broke"},
                    Case{"DisplayGoneWithTheParametersDialogOpen", State::ParametersDialog,
                         End::DisplayGone, 0, 1, "X11 connection broke"},
                    Case{"SigtermInPlay", State::Play, End::Signal, SIGTERM, 143,
                         "kletograd: ended by SIGTERM"},
                    Case{"SighupWithTheParametersDialogOpen", State::ParametersDialog, End::Signal,
                         SIGHUP, 129, "kletograd: ended by SIGHUP"}),
    [](const testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

}  // namespace
