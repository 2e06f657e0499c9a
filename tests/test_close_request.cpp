// Close requests for the main window, as a desktop sends them: the close box, a task bar,
// and a window manager's Alt+F4, which takes the F4 for itself and asks the window to close
// after the Alt press has reached the game. A request that comes while Alt is held (or
// just after its release) is the exit command with its closing line; any other writes
// nothing. The window manager is played by QWidget::close(), which sends the same close
// event as the window system does.
#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <chrono>
#include <fstream>
#include <string>

#include "game/gamestate.h"
#include "game/mainwindow.h"
#include "game/menu.h"
#include "platform/application.h"
#include "platform/form.h"
#include "platform/winpath.h"
#include "support/fresh_application.h"
#include "support/message_recorder.h"
#include "support/modal_scripts.h"
#include "support/sign_in.h"
#include "support/temp_dir.h"
#include "support/textfiles.h"

using namespace platform::literals;
using namespace std::chrono_literals;

namespace {

using platform::Form;
using platform::Text;

// What happens between the Alt press and the close request.
enum class Before {
  Nothing,           // the close box, a task bar's "close"
  AltHeld,           // the window manager's Alt+F4
  AltHeldAndF2,      // Alt+F2 (a new deal), then Alt+F4 with Alt still held
  AltJustReleased,   // a quick Alt+F4: the release came in before the request
  AltReleasedLong,   // Alt tapped, the close box clicked later
  AltHeldFocusLost,  // Alt+Tab to another window: the release goes there
  AltReleasedOnly,   // Alt+F4 closed a dialog: the release comes here, the press did not
};

struct Case {
  const char* name;
  Before before;
  bool closing_line;
};

std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

class CloseRequest : public testing::TestWithParam<Case> {
 protected:
  testsupport::FreshApplication app_;

  void SetUp() override {
    auto& app = *app_;
    Unit1::ResetGameState();
    form_ = app.CreateForm<Unit1::TForm1>();
    form_->Timer1->SetEnabled(false);
    ASSERT_TRUE(dir_.isValid());
    log_host_ = dir_.filePath(QStringLiteral("log.txt")).toStdString();
    std::ofstream(log_host_, std::ios::binary).flush();
    Unit1::LogFileName = platform::ToWindowsPath(log_host_).value();
    form_->show();
    form_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_));
    QTest::keyClick(form_, Qt::Key_F2);
    ASSERT_EQ(Unit1::GameState, Unit1::StatePlay());
  }

  void TearDown() override {
    Form::SetGraceAfterAltRelease(grace_);
    Unit1::Form1 = nullptr;
    delete form_;
    app_.Restart();
  }

  Text Log() const { return testsupport::ReadText(log_host_).value_or(Text()); }

  // The lines the exit command wrote since `before`.
  int ClosingLines(const Text& before) const {
    const Text log = Log();
    EXPECT_TRUE(log.starts_with(before));
    int n = 0;
    const Text prefix = "   Закрытие окна: "_ansi;
    for (size_t at = log.find(prefix, before.size()); at != Text::npos;
         at = log.find(prefix, at + 1)) {
      ++n;
    }
    return n;
  }

  testsupport::TempDir dir_;
  std::string log_host_;
  Unit1::TForm1* form_ = nullptr;
  std::chrono::milliseconds grace_ = Form::GraceAfterAltRelease();
};

TEST_P(CloseRequest, IsTheExitCommandOnlyWhileAltIsHeld) {
  const Case& c = GetParam();
  const Text before = Log();
  QWidget other;
  switch (c.before) {
    case Before::Nothing:
      break;
    case Before::AltHeld:
      QTest::keyPress(form_, Qt::Key_Alt);
      break;
    case Before::AltHeldAndF2:
      QTest::keyPress(form_, Qt::Key_Alt);
      QTest::keyClick(form_, Qt::Key_F2, Qt::AltModifier);
      break;
    case Before::AltJustReleased:
      // However slow the machine, the request counts as coming right after the release.
      Form::SetGraceAfterAltRelease(24h);
      QTest::keyPress(form_, Qt::Key_Alt);
      QTest::keyRelease(form_, Qt::Key_Alt);
      break;
    case Before::AltReleasedLong:
      Form::SetGraceAfterAltRelease(0ms);
      QTest::keyPress(form_, Qt::Key_Alt);
      QTest::keyRelease(form_, Qt::Key_Alt);
      break;
    case Before::AltReleasedOnly:
      Form::SetGraceAfterAltRelease(24h);
      QTest::keyRelease(form_, Qt::Key_Alt);
      break;
    case Before::AltHeldFocusLost:
      QTest::keyPress(form_, Qt::Key_Alt);
      other.show();
      other.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
      form_->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(form_));
      break;
  }
  const Text log = Log();
  form_->close();  // the desktop's close request
  EXPECT_EQ(ClosingLines(log), c.closing_line ? 1 : 0) << Log().Bytes();
  EXPECT_EQ(ClosingLines(before), c.closing_line ? 1 : 0);
  EXPECT_FALSE(form_->isVisible());
  EXPECT_TRUE(platform::Application::Instance().Terminated());
}

INSTANTIATE_TEST_SUITE_P(
    Desktop, CloseRequest,
    testing::Values(Case{"CloseBox", Before::Nothing, false},
                    Case{"WindowManagersAltF4", Before::AltHeld, true},
                    Case{"AltF4AfterAltF2", Before::AltHeldAndF2, true},
                    Case{"QuickAltF4ReleasedFirst", Before::AltJustReleased, true},
                    Case{"CloseBoxLongAfterAnAltTap", Before::AltReleasedLong, false},
                    Case{"CloseBoxAfterAltTabbingAway", Before::AltHeldFocusLost, false},
                    Case{"CloseBoxAfterAltF4OnADialog", Before::AltReleasedOnly, false}),
    [](const testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

using CloseRequestFails = CloseRequest;

// The exit command that cannot write its line keeps the window open, as from the menu.
TEST_F(CloseRequestFails, AltF4ThatCannotLogKeepsTheWindowOpen) {
  Unit1::LogFileName = platform::ToWindowsPath(log_host_ + ".missing").value();
  testsupport::MessageRecorder rec;
  QTest::keyPress(form_, Qt::Key_Alt);
  form_->close();
  ASSERT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(rec.calls[0].type, platform::MB_OK | platform::MB_ICONSTOP);
  EXPECT_TRUE(form_->isVisible());
  EXPECT_FALSE(platform::Application::Instance().Terminated());
  // The request was used up: the next one, without Alt, is the close box.
  QTest::keyRelease(form_, Qt::Key_Alt);
  Form::SetGraceAfterAltRelease(0ms);
  form_->close();
  EXPECT_EQ(rec.calls.size(), 1u);
  EXPECT_TRUE(platform::Application::Instance().Terminated());
}

// Without a player the Alt press itself brings up the refusal, which ends the program; the
// window manager's request that follows finds the program ending and writes nothing.
TEST_F(CloseRequestFails, WithoutAPlayerTheAltPressRefuses) {
  testsupport::CountRefusals refusal([](Form& window) { window.Close(); });
  Unit1::GameState = Unit1::StateNone();
  const Text before = Log();
  QTest::keyPress(form_, Qt::Key_Alt);
  EXPECT_EQ(refusal.refusals, 1);
  EXPECT_TRUE(platform::Application::Instance().Terminated());
  form_->close();
  EXPECT_EQ(refusal.refusals, 1);
  EXPECT_EQ(Log(), before);
}

}  // namespace
