// Close requests for the main window, as a desktop sends them: the close box, a task bar,
// and a window manager's Alt+F4, which takes the F4 for itself and asks the window to close
// after the Alt press has reached the game. A request that comes while Alt is held (or
// just after its release) is the exit command with its closing line; any other writes
// nothing. The window manager is played by QWidget::close(), which sends the same close
// event as the window system does; what the window system says about the keyboard is
// played by a stand-in.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QWidget>
#include <chrono>
#include <fstream>
#include <optional>
#include <string>

#include "game/gamestate.h"
#include "game/mainwindow.h"
#include "game/menu.h"
#include "support/fresh_application.h"
#include "support/message_recorder.h"
#include "support/modal_scripts.h"
#include "support/scoped_override.h"
#include "support/sign_in.h"
#include "support/temp_dir.h"
#include "support/textfiles.h"
#include "widgets/altkey.h"
#include "widgets/application.h"
#include "widgets/form.h"
#include "widgets/qtaccess.h"
#include "winpaths/winpath.h"

using namespace platform::literals;
using namespace std::chrono_literals;

namespace {

using platform::Form;
using platform::Text;

// The window system's word on the keyboard, and the grace after Alt's release.
class KeyboardStandIn : public platform::KeyboardState {
 public:
  std::optional<bool> alt_down_now;  // none: a platform that cannot say
  std::chrono::milliseconds grace = 0ms;
  std::optional<bool> AltDownNow() override { return alt_down_now; }
  std::chrono::milliseconds GraceAfterAltRelease() override { return grace; }
};

// What happens between the Alt press and the close request.
enum class Before {
  Nothing,            // the close box, a task bar's "close"
  AltHeld,            // the window manager's Alt+F4
  AltHeldAndF2,       // Alt+F2 (a new deal), then Alt+F4 with Alt still held
  AltReleased,        // Alt tapped, then the request (within the grace or not)
  AltHeldFocusLost,   // Alt+Tab to another window: the release goes there
  AltReleasedOnly,    // Alt+F4 closed a dialog: the release comes here, the press did not
  AltPressInMenu,     // the menu "Параметры" is open and takes the Alt press
  AltHeldMenuOpened,  // Alt held, the menu clicked open: the press came before
  AltReleaseInMenu,   // Alt held, the menu clicked open, Alt let go there, the menu closed
  AltF4InMenu,        // the open menu keeps the keyboard: Alt+F4 reaches it, no manager
  ClickWithoutAlt,    // Alt's release went unseen; a click without Alt came after it
  SystemSaysAltDown,  // Alt pressed elsewhere (Alt+Tab into the game), then F4
};

struct Case {
  const char* name;
  Before before;
  bool closing_line;
  std::chrono::milliseconds grace = 0ms;
  // What the window system says about Alt when the request comes.
  std::optional<bool> alt_down_now = std::nullopt;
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
    platform::QtOf(form_)->show();
    platform::QtOf(form_)->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(platform::QtOf(form_)));
    QTest::keyClick(platform::QtOf(form_), Qt::Key_F2);
    ASSERT_EQ(Unit1::GameState, Unit1::StatePlay());
  }

  void TearDown() override {
    while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    Unit1::Form1 = nullptr;
    delete form_;
    app_.Restart();
  }

  Text Log() const { return testsupport::ReadText(log_host_).value_or(Text()); }

  // Clicks the menu "Параметры" open, with the modifiers held; the open menu.
  QMenu* OpenMenu(Qt::KeyboardModifiers held) {
    QMenuBar* bar = platform::QtOf(form_->MenuBar());
    QTest::mouseClick(bar, Qt::LeftButton, held,
                      bar->actionGeometry(platform::QtOf(Unit1::N1)).center());
    QMenu* menu = platform::QtOf(Unit1::N1)->menu();
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), menu);
    return menu;
  }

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
  KeyboardStandIn keyboard_;
  ScopedOverride<platform::KeyboardState> keyboard_in_place_{keyboard_};
};

TEST_P(CloseRequest, IsTheExitCommandOnlyWhileAltIsHeld) {
  const Case& c = GetParam();
  keyboard_.grace = c.grace;
  const Text before = Log();
  QWidget other;
  switch (c.before) {
    case Before::Nothing:
      break;
    case Before::AltHeld:
      QTest::keyPress(platform::QtOf(form_), Qt::Key_Alt);
      break;
    case Before::AltHeldAndF2:
      // F2 pressed and let go with Alt held (keyClick would also let go of Alt).
      QTest::keyPress(platform::QtOf(form_), Qt::Key_Alt);
      QTest::simulateEvent(platform::QtOf(form_), true, Qt::Key_F2, Qt::AltModifier, QString(),
                           false);
      QTest::simulateEvent(platform::QtOf(form_), false, Qt::Key_F2, Qt::AltModifier, QString(),
                           false);
      break;
    case Before::AltReleased:
      QTest::keyPress(platform::QtOf(form_), Qt::Key_Alt);
      QTest::keyRelease(platform::QtOf(form_), Qt::Key_Alt);
      break;
    case Before::AltReleasedOnly:
      QTest::keyRelease(platform::QtOf(form_), Qt::Key_Alt);
      break;
    case Before::AltPressInMenu:
      QTest::keyPress(OpenMenu(Qt::NoModifier), Qt::Key_Alt);
      break;
    case Before::AltHeldMenuOpened:
      QTest::keyPress(platform::QtOf(form_), Qt::Key_Alt);
      OpenMenu(Qt::AltModifier);
      break;
    case Before::AltReleaseInMenu: {
      QTest::keyPress(platform::QtOf(form_), Qt::Key_Alt);
      QMenu* menu = OpenMenu(Qt::AltModifier);
      QTest::keyRelease(menu, Qt::Key_Alt);
      menu->close();
      break;
    }
    case Before::AltF4InMenu: {
      QMenu* menu = OpenMenu(Qt::NoModifier);
      QTest::keyPress(menu, Qt::Key_Alt);
      const Text log = Log();
      QTest::keyPress(menu, Qt::Key_F4, Qt::AltModifier);
      // The key itself closed the menu and the game, with the line.
      EXPECT_FALSE(menu->isVisible());
      EXPECT_TRUE(platform::Application::Instance().Terminated());
      EXPECT_EQ(ClosingLines(log), 1);
      break;
    }
    case Before::ClickWithoutAlt:
      QTest::keyPress(platform::QtOf(form_), Qt::Key_Alt);
      QTest::mouseClick(platform::QtOf(form_->Label1), Qt::LeftButton, Qt::NoModifier,
                        QPoint(300, 300));
      break;
    case Before::SystemSaysAltDown:
      break;
    case Before::AltHeldFocusLost:
      QTest::keyPress(platform::QtOf(form_), Qt::Key_Alt);
      other.show();
      other.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
      platform::QtOf(form_)->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(platform::QtOf(form_)));
      break;
  }
  keyboard_.alt_down_now = c.alt_down_now;
  const Text log = Log();
  platform::QtOf(form_)->close();  // the desktop's close request
  if (c.before != Before::AltF4InMenu) {
    EXPECT_EQ(ClosingLines(log), c.closing_line ? 1 : 0) << Log().Bytes();
  }
  EXPECT_EQ(ClosingLines(before), c.closing_line ? 1 : 0);
  EXPECT_FALSE(platform::QtOf(form_)->isVisible());
  EXPECT_TRUE(platform::Application::Instance().Terminated());
}

INSTANTIATE_TEST_SUITE_P(
    Desktop, CloseRequest,
    testing::Values(
        Case{"CloseBox", Before::Nothing, false},
        Case{"CloseBoxWindowSystemSaysNoAlt", Before::Nothing, false, 0ms, false},
        Case{"WindowManagersAltF4", Before::AltHeld, true},
        // The release is still on its way when the request comes.
        Case{"WindowManagersAltF4ReleaseUnread", Before::AltHeld, true, 0ms, false},
        Case{"AltF4AfterAltF2", Before::AltHeldAndF2, true},
        // However slow the machine, the request counts as coming right after the release.
        Case{"QuickAltF4ReleasedFirst", Before::AltReleased, true, 24h},
        Case{"CloseBoxLongAfterAnAltTap", Before::AltReleased, false, 0ms},
        Case{"CloseBoxAfterAltTabbingAway", Before::AltHeldFocusLost, false, 24h},
        Case{"CloseBoxAfterAltF4OnADialog", Before::AltReleasedOnly, false, 24h},
        Case{"AltF4WithTheMenuOpen", Before::AltPressInMenu, true},
        Case{"AltF4AfterAltClickOnTheMenu", Before::AltHeldMenuOpened, true},
        Case{"CloseBoxAfterAltLetGoInTheMenu", Before::AltReleaseInMenu, false, 0ms},
        Case{"QuickAltF4AfterAltLetGoInTheMenu", Before::AltReleaseInMenu, true, 24h},
        Case{"AltF4ThatTheOpenMenuTakes", Before::AltF4InMenu, true},
        Case{"CloseBoxAfterAClickWithoutAlt", Before::ClickWithoutAlt, false, 24h},
        Case{"AltHeldSinceAnotherWindow", Before::SystemSaysAltDown, true, 0ms, true}),
    [](const testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

using CloseRequestFails = CloseRequest;

// The exit command that cannot write its line keeps the window open, as from the menu.
TEST_F(CloseRequestFails, AltF4ThatCannotLogKeepsTheWindowOpen) {
  Unit1::LogFileName = platform::ToWindowsPath(log_host_ + ".missing").value();
  testsupport::MessageRecorder rec;
  QTest::keyPress(platform::QtOf(form_), Qt::Key_Alt);
  platform::QtOf(form_)->close();
  ASSERT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(rec.calls[0].type, platform::MB_OK | platform::MB_ICONSTOP);
  EXPECT_TRUE(platform::QtOf(form_)->isVisible());
  EXPECT_FALSE(platform::Application::Instance().Terminated());
  // The request was used up: the next one, after Alt's release, is the close box, however
  // soon it comes.
  keyboard_.grace = 24h;
  QTest::keyRelease(platform::QtOf(form_), Qt::Key_Alt);
  platform::QtOf(form_)->close();
  EXPECT_EQ(rec.calls.size(), 1u);
  EXPECT_TRUE(platform::Application::Instance().Terminated());
}

// Without a player the Alt press itself brings up the refusal, which ends the program; the
// window manager's request that follows finds the program ending and writes nothing.
TEST_F(CloseRequestFails, WithoutAPlayerTheAltPressRefuses) {
  testsupport::CountRefusals refusal([](Form& window) { window.Close(); });
  Unit1::GameState = Unit1::StateNone();
  const Text before = Log();
  QTest::keyPress(platform::QtOf(form_), Qt::Key_Alt);
  EXPECT_EQ(refusal.refusals, 1);
  EXPECT_TRUE(platform::Application::Instance().Terminated());
  platform::QtOf(form_)->close();
  EXPECT_EQ(refusal.refusals, 1);
  EXPECT_EQ(Log(), before);
}

}  // namespace
