// The game's side of its log: time stamps, the lines of two runs, Windows paths and the file
// errors that name them, and the windows while the log's lock is waited for. What the log
// store itself promises is test_logstore's.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "logstore/internal/logsteps.h"
#include "logstore/logstore.h"
#include "support/fixed_clock.h"
#include "support/folders.h"
#include "support/log_child.h"
#include "support/message_recorder.h"
#include "support/on_log_step.h"
#include "support/scoped_override.h"
#include "support/scoped_time_zone.h"
#include "support/textfiles.h"
#include "text/errors.h"
#include "utils/gamelog.h"
#include "widgets/application.h"
#include "widgets/errorreport.h"
#include "widgets/form.h"
#include "widgets/messagebox.h"
#include "widgets/qtaccess.h"
#include "widgets/timer.h"
#include "winpaths/winpath.h"

using namespace platform::literals;

namespace {

using testsupport::Child;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

using testsupport::OnLogStep;

using platform::Ansi;
using platform::DateTime;
using platform::Text;

// A fixed clock for the lifetime of the object; the regional separator back to ':' after.
class FixedClock : public testsupport::FixedClock {
 public:
  using testsupport::FixedClock::FixedClock;
  ~FixedClock() override { platform::SetTimeSeparator(':'); }
};

TEST(NowText, PatternAndRegionalSeparator) {
  struct Case {
    DateTime time;
    char separator;
    const char* text;
  };
  const Case cases[] = {
      {{2007, 3, 5, 14, 7, 9}, ':', "05.03.2007 14:07:09"},
      {{2007, 3, 5, 14, 7, 9}, '.', "05.03.2007 14.07.09"},
      {{2003, 2, 1, 4, 5, 6}, ':', "01.02.2003 04:05:06"},
      {{1999, 12, 31, 23, 59, 59}, ':', "31.12.1999 23:59:59"},
      {{2000, 1, 1, 0, 0, 0}, ':', "01.01.2000 00:00:00"},
  };
  for (const auto& c : cases) {
    FixedClock clock(c.time);
    platform::SetTimeSeparator(c.separator);
    EXPECT_EQ(Utils::NowText(), platform::Ansi(c.text));
  }
}

using testsupport::ScopedTimeZone;

// Seconds since midnight of a time stamp "dd.mm.yyyy hh:nn:ss".
int SecondOfDay(const Text& stamp) {
  int h = 0, m = 0, sec = 0;
  EXPECT_EQ(std::sscanf(stamp.c_str() + 11, "%d:%d:%d", &h, &m, &sec), 3) << stamp;
  return h * 3600 + m * 60 + sec;
}

TEST(NowText, SystemClockGivesTheLocalDateOfTheZoneInForce) {
  // Fourteen hours east of UTC: the local date differs from UTC's for ten hours a day, and
  // the hour always does.
  ScopedTimeZone zone("<+14>-14");
  auto today = [] {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char date[16];
    std::strftime(date, sizeof date, "%d.%m.%Y", &tm);
    return platform::Ansi(date);
  };
  const Text before = today();
  const Text text = Utils::NowText();
  const Text after = today();
  ASSERT_EQ(text.size(), 19u);
  // Either date when the call happens to cross midnight.
  EXPECT_TRUE(text.substr(0, 10) == before || text.substr(0, 10) == after) << text;
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  const int utc_second = utc.tm_hour * 3600 + utc.tm_min * 60 + utc.tm_sec;
  const int shift = (SecondOfDay(text) - utc_second + 86400) % 86400;
  EXPECT_NEAR(shift, 14 * 3600, 5) << text;
}

// A zone change while the program runs shows in the next time stamp.
TEST(NowText, FollowsAZoneChangeInsideTheProcess) {
  ScopedTimeZone zone("UTC0");
  const Text in_utc = Utils::NowText();
  zone.SetVariableOnly("<-05>5");  // the clock must look again
  const Text five_west = Utils::NowText();
  const int shift = (SecondOfDay(in_utc) - SecondOfDay(five_west) + 86400) % 86400;
  EXPECT_NEAR(shift, 5 * 3600, 5) << in_utc << " / " << five_west;
}

// A temporary directory holding a log named as the game names it.
class LogDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // For its owner alone, as the tests that act as other users expect.
    ASSERT_FALSE(folder_.path().empty());
    ASSERT_EQ(chmod(folder_.path().c_str(), 0700), 0);
    dir_ = folder_.path();
    host_ = dir_ + "/" + platform::ToUtf8("Игра в -1.txt"_ansi);
    path_ = platform::ToWindowsPath(dir_).value() + "\\"_ansi + "Игра в -1.txt"_ansi;
  }
  // A test may have left the folder read-only: its removal needs it writable.
  void TearDown() override { chmod(dir_.c_str(), 0700); }
  // Names in the directory other than the log and the writers' lock file (temporary files
  // left behind, say).
  std::vector<std::string> Others() const {
    return testsupport::NamesBesides(dir_, {host_, LockFile()});
  }
  std::string LockFile() const { return host_ + "-lock"; }

  testsupport::TempFolder folder_;
  std::string dir_;   // host path of the directory
  std::string host_;  // host path of the log
  Text path_;         // Windows path of the log
};

TEST_F(LogDir, SampleOfTwoRunsByteForByte) {
  FixedClock clock({2007, 3, 5, 14, 7, 9});
  Utils::CreateEmptyFile(path_);
  EXPECT_EQ(ReadBytes(host_), "");
  Utils::AppendLine("Иван: "_ansi + Utils::NowText(), path_);
  Utils::AppendLine("   Новая игра. Количество свободных клеток: 1; размер поля: 8*8"_ansi, path_);
  Utils::AppendLine(
      "   Изменение параметров: Количество свободных клеток: 2; размер поля: 6*5"_ansi, path_);
  Utils::AppendLine("   Новая игра. Количество свободных клеток: 2; размер поля: 6*5"_ansi, path_);
  clock.Set({2007, 3, 5, 14, 21, 40});
  Utils::AppendLine("   Закрытие окна: "_ansi + Utils::NowText(), path_);
  // Second run: the existing log is left as it is.
  Utils::CreateEmptyFile(path_);
  clock.Set({2007, 3, 6, 9, 15, 2});
  Utils::AppendLine("ДАННЫЕ НЕ ВВЕДЕНЫ! - "_ansi + Utils::NowText(), path_);

  const Text expected =
      "Иван: 05.03.2007 14:07:09\r\n"
      "   Новая игра. Количество свободных клеток: 1; размер поля: 8*8\r\n"
      "   Изменение параметров: Количество свободных клеток: 2; размер поля: 6*5\r\n"
      "   Новая игра. Количество свободных клеток: 2; размер поля: 6*5\r\n"
      "   Закрытие окна: 05.03.2007 14:21:40\r\n"
      "ДАННЫЕ НЕ ВВЕДЕНЫ! - 06.03.2007 09:15:02\r\n"_ansi;
  EXPECT_EQ(ReadBytes(host_), expected.Bytes());
  EXPECT_TRUE(Others().empty());
}

TEST_F(LogDir, DeletedLogIsReportedAndNotRecreated) {
  try {
    Utils::AppendLine("x"_ansi, path_);
    FAIL() << "no error";
  } catch (const platform::EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file "_ansi + path_);
  }
  EXPECT_FALSE(std::filesystem::exists(host_));
  EXPECT_TRUE(Others().empty());
}

TEST_F(LogDir, ReadOnlyLogStaysUnchanged) {
  WriteBytes(host_, "old\nlines");
  chmod(host_.c_str(), 0444);
  try {
    Utils::AppendLine("x"_ansi, path_);
    FAIL() << "no error";
  } catch (const platform::EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Cannot create file "_ansi + path_);
  }
  EXPECT_EQ(ReadBytes(host_), "old\nlines");
  struct stat st {};
  ASSERT_EQ(stat(host_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  EXPECT_TRUE(Others().empty());
}

TEST_F(LogDir, WhatCannotBeReadIsAnOpenError) {
  std::filesystem::create_directory(dir_ + "/adir");
  ASSERT_EQ(mkfifo((dir_ + "/afifo").c_str(), 0644), 0);  // must not block
  const Text base = platform::ToWindowsPath(dir_).value();
  // A NUL character would cut the host path short: to the directory itself here.
  const Text cut = base + "\\adir"_ansi + '\0' + "x"_ansi;
  for (const Text& path :
       {base + "\\adir"_ansi, base + "\\afifo"_ansi, "Q:\\log.txt"_ansi, Text(), cut}) {
    try {
      Utils::AppendLine("x"_ansi, path);
      ADD_FAILURE() << "no error for " << path;
    } catch (const platform::EFOpenError& e) {
      EXPECT_EQ(e.Message(), "Cannot open file "_ansi + path);
    }
  }
}

TEST_F(LogDir, FileErrorReachesTheGeneralErrorReport) {
  testsupport::MessageRecorder recorder;
  auto& app = platform::Application::Instance();
  const Text title_before = app.Title();
  app.SetTitle("Игра в 15"_ansi);
  bool after_failing_step = false;
  platform::Guarded([&] {
    Utils::AppendLine("x"_ansi, path_);
    after_failing_step = true;
  });
  EXPECT_FALSE(after_failing_step);
  ASSERT_EQ(recorder.calls.size(), 1u);
  EXPECT_EQ(recorder.calls[0].text, "Cannot open file "_ansi + path_ + "."_ansi);
  EXPECT_EQ(recorder.calls[0].caption, "Игра в 15"_ansi);
  EXPECT_EQ(recorder.calls[0].type, platform::MB_OK | platform::MB_ICONSTOP);
  app.SetTitle(title_before);
}

// The log tests' helper program (child_gamelog) with these arguments.
Child Start(const std::vector<std::string>& args) {
  return testsupport::StartChild(CHILD_GAMELOG, args);
}
int Finish(Child& c) { return testsupport::FinishChild(c); }

// A part of a window that counts its paints.
class PaintCounter : public QWidget {
 public:
  using QWidget::QWidget;
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override { ++paints; }
};

// A game that waits for the lock while another game works (a long mend, say) keeps its
// window alive: the window is painted meanwhile, but no timer fires and a request to close
// it is carried out once the append is done (not inside it), if the window is still open.
TEST_F(LogDir, AWaitForTheLockKeepsTheWindowAlive) {
  using platform::LogStep;
  struct Case {
    const char* name;
    bool hidden_meanwhile;  // the window is hidden before the wait ends
  } cases[] = {{"still open", false}, {"hidden meanwhile", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(host_, "first\r\n");
    platform::Form form;
    form.SetOuterSize(300, 200);
    auto* area = new PaintCounter(platform::QtOf(form.Client()));
    area->setGeometry(0, 0, 100, 100);
    int closes = 0;
    form.on_close = [&] { ++closes; };
    platform::QtOf(form)->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(platform::QtOf(&form)));
    int ticks = 0;
    platform::Timer timer(&form, 1, true);
    timer.on_timer = [&] { ++ticks; };

    Child holder = Start(
        {"crash", host_, std::to_string(static_cast<int>(LogStep::kLocked)), "spin", "holder"});
    ASSERT_GT(holder.pid, 0);
    char reached = 0;
    ASSERT_EQ(read(holder.from_child, &reached, 1), 1);  // it holds the lock now
    struct Seen {
      int paints = 0, closes = -1, ticks = -1;
      bool visible = false;
    } asked, released;
    int looks = 0;
    bool let_go = false;
    OnLogStep waiting([&](LogStep step) {
      if (step != LogStep::kLockBusy || let_go) return;
      if (looks++ == 0) {
        asked = {area->paints, closes, ticks, platform::QtOf(form)->isVisible()};
        ticks = 0;
        area->update();
        QCoreApplication::postEvent(platform::QtOf(&form), new QCloseEvent);
        return;
      }
      // The next looks come after the windows were kept alive once at least; a bound,
      // should they never be.
      if (area->paints == asked.paints && looks < 100) return;
      released = {area->paints, closes, ticks, platform::QtOf(form)->isVisible()};
      let_go = true;
      if (c.hidden_meanwhile) platform::QtOf(form)->hide();
      ASSERT_EQ(write(holder.to_child, "g", 1), 1);
    });
    {
      ScopedOverride<platform::LogSteps> on(waiting);
      Utils::AppendLine("after the holder"_ansi, path_);
    }
    EXPECT_EQ(Finish(holder), 0);
    ASSERT_TRUE(let_go);
    EXPECT_GT(released.paints, asked.paints) << "not painted while waiting";
    EXPECT_TRUE(released.visible);
    EXPECT_EQ(released.closes, 0) << "closed inside the wait";
    EXPECT_EQ(released.ticks, 0) << "a timer fired inside the wait";
    EXPECT_EQ(platform::QtOf(form)->isVisible(), !c.hidden_meanwhile);
    timer.SetEnabled(false);
    QCoreApplication::processEvents();  // the close that was asked for
    EXPECT_EQ(closes, c.hidden_meanwhile ? 0 : 1);
    EXPECT_FALSE(platform::QtOf(form)->isVisible());
    EXPECT_EQ(ReadBytes(host_), "first\r\nholder\r\nafter the holder\r\n");
  }
}

// The next line a child writes on the descriptor, without its break; what came before the
// end when the child ends first, or the deadline passes.
std::string ReadLineWithin(int fd, std::chrono::seconds deadline) {
  std::string line;
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return line;
    char c = 0;
    if (read(fd, &c, 1) != 1 || c == '\n') return line;
    line += c;
  }
}

// A session end (SIGTERM) that comes while the game waits for another game's lock, its
// windows alive, ends the game there with the session end's status, inside its append. The
// append has written nothing yet: the log holds none of the game's line and loses none of
// the other game's, and the lock is free once the other game is done.
TEST_F(LogDir, ASessionEndDuringALockWaitLosesAndTearsNothing) {
  using platform::LogStep;
  WriteBytes(host_, "first\r\n");
  Child holder =
      Start({"crash", host_, std::to_string(static_cast<int>(LogStep::kLocked)), "spin", "holder"});
  ASSERT_GT(holder.pid, 0);
  char reached = 0;
  ASSERT_EQ(read(holder.from_child, &reached, 1), 1);  // it holds the lock now

  Child game = testsupport::StartChild(CHILD_WAITING_GAME, {path_.Bytes(), "the game's line"});
  ASSERT_GT(game.pid, 0);
  ASSERT_EQ(ReadLineWithin(game.from_child, std::chrono::seconds(60)), "waiting");
  ASSERT_EQ(kill(game.pid, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(waitpid(game.pid, &status, 0), game.pid);
  close(game.to_child);
  close(game.from_child);
  // Ended by its own session end, not by the signal.
  EXPECT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 128 + SIGTERM);
  EXPECT_EQ(ReadBytes(host_), "first\r\n");

  ASSERT_EQ(write(holder.to_child, "g", 1), 1);
  EXPECT_EQ(Finish(holder), 0);
  EXPECT_EQ(ReadBytes(host_), "first\r\nholder\r\n");
  Utils::AppendLine("next"_ansi, path_);
  EXPECT_EQ(ReadBytes(host_), "first\r\nholder\r\nnext\r\n");
  EXPECT_TRUE(Others().empty());
}

}  // namespace
