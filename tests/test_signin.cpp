// The sign-in gate: the name prompt at start-up, and without a name the refusal alert
// at the first key or help/parameters command, which ends the program.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QTest>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "core/board.h"
#include "dialogs/helpwindow.h"
#include "dialogs/menudialogs.h"
#include "dialogs/paramsdialog.h"
#include "game/mainwindow.h"
#include "game/menu.h"
#include "game/signin.h"
#include "support/fixed_clock.h"
#include "support/fresh_application.h"
#include "support/message_recorder.h"
#include "support/modal_scripts.h"
#include "support/scoped_drive_c.h"
#include "support/scoped_override.h"
#include "support/sound_recorder.h"
#include "support/temp_dir.h"
#include "support/test_seed.h"
#include "support/textfiles.h"
#include "support/type_text.h"
#include "utils/alertdialog.h"
#include "utils/inputdialog.h"
#include "widgets/application.h"
#include "widgets/controls.h"
#include "widgets/form.h"
#include "widgets/maskedit.h"
#include "widgets/qtaccess.h"
#include "winpaths/winpath.h"

using namespace platform::literals;

using platform::Ansi;
using platform::Form;
using platform::Text;

namespace {

// The path as the program names it. SetUp creates the matching file under the temporary directory
// that stands for drive C, and the recorded sound events carry this same Windows spelling.
const Text kNotify = "C:\\WINDOWS\\Media\\notify.wav"_ansi;
const char* const kRefusal =
    "Невозможно сыграть в игру \"Клетоград\", так как Вы не ввели свое имя. При нажатии любой "
    "кнопки программа закроется";

// A file that yields no text reads as empty, so a caller cannot tell it from an empty one.
platform::Text ReadHost(const std::string& host) {
  return testsupport::ReadText(host).value_or(platform::Text());
}

// Ways to close the alert; its answer never matters.
const std::vector<std::pair<const char*, std::function<void()>>>& AlertClosers() {
  // The order matters: ExpectRefusal takes entry 0 by default and the parameters test picks entry
  // 3, the close box. Each lambda looks its widget up when it runs, so one static list serves
  // every alert, also after a restart.
  static const std::vector<std::pair<const char*, std::function<void()>>> closers = {
      {"Да", [] { QTest::mouseClick(platform::QtOf(Utils::AlertYesButton), Qt::LeftButton); }},
      {"Нет", [] { QTest::mouseClick(platform::QtOf(Utils::AlertNoButton), Qt::LeftButton); }},
      {"Отмена",
       [] { QTest::mouseClick(platform::QtOf(Utils::AlertCancelButton), Qt::LeftButton); }},
      {"close box", [] { platform::QtOf(Utils::AlertForm)->close(); }},
  };
  return closers;
}

// Fixture for a program start with drive C, clock, sound and log under the test's control. A test
// first calls Start, which answers the name prompt and creates the window, then queues an
// ExpectRefusal if it expects the alert, and only then sends the key or command. Log() covers what
// is written after Start; shared_log_ holds what was there before.
class SignIn : public testing::Test {
 protected:
  // The real name prompt and refusal, in place of the test programs' stand-ins.
  ScopedOverride<Unit1::SignInGate> real_gate_{kRealService};
  ScopedOverride<Unit1::NameRefusal> real_refusal_{kRealService};

  void SetUp() override {
    saved_dir_ = QDir::currentPath();
    // The message box test expects this title as the caption of its boxes.
    platform::Application::Instance().SetTitle("Игра в 15"_ansi);
    ASSERT_TRUE(drive_.isValid());
    drive_c_.emplace(drive_.path().toStdString());
    ASSERT_TRUE(QDir(drive_.path()).mkpath(QStringLiteral("WINDOWS/Media")));
    QFile sound(drive_.filePath(QStringLiteral("WINDOWS/Media/notify.wav")));
    ASSERT_TRUE(sound.open(QIODevice::WriteOnly));
    sound.write("sound");
    sound.close();
    // A time stamp of this test's own, to find its lines in the shared log.
    stamp_ = {2031, 7, 14, 10, 20, static_cast<int>(seed_ % 60)};
    // Must precede Start, since the log lines written while the window is created carry this time.
    // A seed of 125 gives second 5, and Stamp() then reads 14.07.2031 10:20:05.
    clock_.Set(stamp_);
    Utils::InputText.clear();  // as at program start: no name asked yet
  }

  // The menu dialogs go first: tests register the address of a local object, which is already gone
  // when this runs. The window is destroyed while drive C is still mapped.
  void TearDown() override {
    Unit1::SetMenuDialogs(nullptr);
    form_.reset();
    Unit1::Form1 = nullptr;
    drive_c_.reset();
    QDir::setCurrent(saved_dir_);
  }

  // Creates the main window; the script answers the name prompt inside FormCreate.
  // Afterwards the window's log lines go to a log of the test's own.
  void Start(const std::function<void()>& answer) {
    // Set by the script, so the check after CreateForm proves that the prompt came up during
    // creation. Capturing by reference works because the script runs before CreateForm returns.
    bool asked = false;
    testsupport::PushModalScript([&](Form& prompt) {
      asked = true;
      EXPECT_EQ(&prompt, Utils::InputForm);
      EXPECT_EQ(prompt.Caption(), "Ввод имени"_ansi);
      EXPECT_EQ(Unit1::GameState, "Нет"_ansi);
      answer();
    });
    form_.reset(platform::Application::Instance().CreateForm<Unit1::TForm1>());
    ASSERT_TRUE(asked);
    form_->Timer1->SetEnabled(false);  // ticks are driven by the tests
    // Has to be read before LogFileName changes below; it is the only copy of the start-up lines
    // the tests look at.
    shared_log_ = ReadHost(*platform::ToHostPath(Unit1::LogFileName));
    ASSERT_TRUE(log_dir_.isValid());
    log_host_ = log_dir_.filePath(QStringLiteral("log.txt")).toStdString();
    QFile log(QString::fromStdString(log_host_));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.close();
    // From here on the log starts out empty, so an empty Log() means nothing was written since
    // start-up.
    Unit1::LogFileName = *platform::ToWindowsPath(log_host_);
    // Ended() takes a hidden window as a sign of the end, which proves something only if the
    // window was visible before.
    platform::QtOf(form_)->show();
  }
  void StartWithoutName() {
    Start([] { QTest::mouseClick(platform::QtOf(Utils::InputCancelButton), Qt::LeftButton); });
  }

  // Expects the refusal alert next; it is closed the given way.
  void ExpectRefusal(const std::function<void()>& close = AlertClosers()[0].second) {
    // Only queues the checks, so it must be called before the action that raises the alert. The
    // closer is captured by value because the script runs after this function has returned.
    testsupport::PushModalScript([this, close](Form& alert) {
      EXPECT_EQ(&alert, Utils::AlertForm);
      EXPECT_EQ(alert.Caption(), "Игра в "_ansi);
      EXPECT_EQ(Utils::AlertLabel->GetText(), Ansi(kRefusal));
      EXPECT_EQ(platform::QtOf(Utils::AlertImage)->Picture().pixel(15, 15),
                qRgb(0, 51, 154));  // the letter i
      // The program may end only once the alert has been answered.
      EXPECT_FALSE(platform::Application::Instance().Terminated());
      // Puts the alert itself among the sound events, so that one list shows the sound starting
      // before it and stopping after it.
      sound_.events.push_back("shown"_ansi);
      close();
    });
  }

  // Needs both the terminated application and the hidden window. It reads form_, so call it before
  // the window is reset.
  bool Ended() const {
    return platform::Application::Instance().Terminated() && !platform::QtOf(form_)->isVisible();
  }
  platform::Text Log() const { return ReadHost(log_host_); }
  // Repeats the log's date format for stamp_. The text has 19 characters, well within the buffer;
  // only the seconds vary.
  Text Stamp() const {
    char text[32];
    std::snprintf(text, sizeof text, "14.07.2031 10:20:%02d", stamp_.second);
    return platform::Ansi(text);
  }

  // Declared before form_ and so destroyed after it. Tests that loop reset form_ before they call
  // Restart().
  testsupport::FreshApplication app_;
  testsupport::SoundRecorder sound_;
  std::unique_ptr<Unit1::TForm1> form_;
  testsupport::TestSeed seed_;
  platform::DateTime stamp_;
  testsupport::FixedClock clock_;
  testsupport::TempDir drive_;
  std::optional<testsupport::ScopedDriveC> drive_c_;
  testsupport::TempDir log_dir_;
  QString saved_dir_;
  platform::Text shared_log_;  // the log beside the executable, after start-up
  std::string log_host_;
};

// The exact order of one refusal; "shown" comes from the script in ExpectRefusal. Built from
// kNotify, which must stay above it to be initialized first.
const std::vector<platform::Text> kRefusalSound = {"open "_ansi + kNotify, "play "_ansi + kNotify,
                                                   "shown"_ansi, "stop "_ansi + kNotify};

}  // namespace

TEST_F(SignIn, WithoutANameTheWindowStaysEmptyAndTheNoNameLineIsLogged) {
  for (const auto& [what, close] : std::vector<std::pair<const char*, std::function<void()>>>{
           {"Отмена",
            [] { QTest::mouseClick(platform::QtOf(Utils::InputCancelButton), Qt::LeftButton); }},
           {"close box", [] { platform::QtOf(Utils::InputForm)->close(); }}}) {
    SCOPED_TRACE(what);
    Start(close);
    EXPECT_EQ(Unit1::GameState, "Нет"_ansi);
    EXPECT_TRUE(Unit1::PlayerName.empty());
    EXPECT_TRUE(platform::QtOf(form_->Label1)->isHidden());
    EXPECT_TRUE(platform::QtOf(form_->Label2)->isHidden());
    EXPECT_TRUE(platform::QtOf(form_->Label3)->isHidden());
    EXPECT_TRUE(platform::QtOf(form_->Label4)->isHidden());
    EXPECT_NE(shared_log_.find("ДАННЫЕ НЕ ВВЕДЕНЫ! - "_ansi + Stamp() + "\r\n"_ansi),
              platform::Text::npos);
    // Start switched the timer off, so this is a single tick by hand; without a name it must leave
    // the caption empty.
    form_->Timer1->Fire();
    EXPECT_TRUE(form_->Caption().empty());
    form_.reset();
    app_.Restart();
  }
}

// The name is typed with its letter case reversed and must be stored as a capital followed by
// small letters.
TEST_F(SignIn, WithANameTheGameOpensAndNoKeyShowsTheAlert) {
  Start([] {
    testsupport::TypeText(platform::QtOf(Utils::InputEdit), "иВАН");
    QTest::keyClick(platform::QtOf(Utils::InputEdit), Qt::Key_Return);
  });
  EXPECT_EQ(Unit1::PlayerName, "Иван"_ansi);
  EXPECT_EQ(Unit1::GameState, "Стоп"_ansi);
  EXPECT_TRUE(platform::QtOf(form_->Label1)->isVisible());
  EXPECT_NE(shared_log_.find("Иван: "_ansi + Stamp() + "\r\n"_ansi), platform::Text::npos);
  // Any alert here would be a modal window without a script, which fails the test.
  for (Qt::Key key : {Qt::Key_A, Qt::Key_Shift, Qt::Key_Alt, Qt::Key_Escape, Qt::Key_F3}) {
    QTest::keyClick(platform::QtOf(form_.get()), key);
  }
  EXPECT_EQ(Unit1::GameState, "Стоп"_ansi);
  // F2 starts a game here, whereas without a name the same key brings the refusal.
  QTest::keyClick(platform::QtOf(form_.get()), Qt::Key_F2);
  EXPECT_EQ(Unit1::GameState, "Игра"_ansi);
  EXPECT_FALSE(platform::Application::Instance().Terminated());
  EXPECT_TRUE(sound_.events.empty());
}

TEST_F(SignIn, WithoutANameAnyKeyShowsTheRefusalAndEndsTheProgram) {
  const Qt::Key keys[] = {Qt::Key_F2,      Qt::Key_A,   Qt::Key_Left,   Qt::Key_Shift,
                          Qt::Key_Control, Qt::Key_Alt, Qt::Key_Escape, Qt::Key_Return,
                          Qt::Key_Space,   Qt::Key_F3,  Qt::Key_Delete, Qt::Key_9};
  int n = 0;
  for (Qt::Key key : keys) {
    // Cycles through the four closers. With twelve keys each is used three times: F2, Control and
    // Space (positions 0, 4 and 8) all get entry 0.
    const auto& [way, close] =
        AlertClosers()[static_cast<std::size_t>(n++) % AlertClosers().size()];
    SCOPED_TRACE(testing::Message() << "key " << QKeySequence(key).toString().toStdString()
                                    << ", alert closed by " << way);
    StartWithoutName();
    // Each round compares the whole list with kRefusalSound, so events of earlier rounds must go.
    sound_.events.clear();
    ExpectRefusal(close);
    QTest::keyClick(platform::QtOf(form_.get()), key);
    EXPECT_TRUE(Ended());
    EXPECT_EQ(sound_.events, kRefusalSound);
    EXPECT_EQ(Unit1::GameState, "Нет"_ansi);
    EXPECT_EQ(Log(), ""_ansi);  // no deal, no new-game line
    // No script left over means that the alert really appeared and its checks ran.
    EXPECT_EQ(testsupport::PendingModalScripts(), 0u);
    form_.reset();
    app_.Restart();
  }
}

// No script is queued here, so an alert would be a modal window nobody answers.
TEST_F(SignIn, WithoutANameTabDoesNothing) {
  StartWithoutName();
  QTest::keyClick(platform::QtOf(form_.get()), Qt::Key_Tab);
  // Shift+Tab as one event: the Shift press before it is a key press of its own, which
  // would show the refusal like any other key.
  QKeyEvent back_tab(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
  // Delivered before the call returns, so the checks below see its effect; the event stays owned
  // by this function.
  QApplication::sendEvent(platform::QtOf(form_.get()), &back_tab);
  EXPECT_FALSE(platform::Application::Instance().Terminated());
  EXPECT_TRUE(platform::QtOf(form_)->isVisible());
  EXPECT_TRUE(sound_.events.empty());
}

TEST_F(SignIn, WithoutANameTheHelpCommandEndsWithoutLeavingHelpOpen) {
  StartWithoutName();
  Unit2::TForm2 params;
  Unit3::TForm3 help;
  Dialogs::MenuWindows windows(params, help);
  // Registered so that the command has real windows it could open; the check that help stays
  // hidden would otherwise prove little.
  Unit1::SetMenuDialogs(&windows);
  ExpectRefusal();
  platform::QtOf(Unit1::N2)->trigger();
  EXPECT_TRUE(Ended());
  EXPECT_FALSE(platform::QtOf(help)->isVisible());
  EXPECT_EQ(testsupport::PendingModalScripts(), 0u);
  EXPECT_EQ(Log(), ""_ansi);
}

TEST_F(SignIn, WithoutANameTheParametersCommandEndsWithoutStoringAnything) {
  StartWithoutName();
  Unit2::TForm2 params;
  Unit3::TForm3 help;
  Dialogs::MenuWindows windows(params, help);
  Unit1::SetMenuDialogs(&windows);
  ExpectRefusal(AlertClosers()[3].second);
  platform::QtOf(Unit1::N3)->trigger();
  EXPECT_TRUE(Ended());
  EXPECT_FALSE(platform::QtOf(params)->isVisible());
  // Still a field of 8 by 8 with 1 free cell after the refused command.
  EXPECT_EQ(Unit1::FieldWidth, 8);
  EXPECT_EQ(Unit1::FieldHeight, 8);
  EXPECT_EQ(Unit1::FreeCells, 1);
  EXPECT_EQ(Log(), ""_ansi);
}

// The exit command logs its closing line even without a name; the window's close box, in the next
// test, logs nothing.
TEST_F(SignIn, WithoutANameExitWritesTheClosingLineAndEndsWithoutTheAlert) {
  StartWithoutName();
  platform::QtOf(Unit1::N4)->trigger();
  EXPECT_TRUE(Ended());
  EXPECT_EQ(Log(), "   Закрытие окна: "_ansi + Stamp() + "\r\n"_ansi);
  EXPECT_TRUE(sound_.events.empty());
}

TEST_F(SignIn, WithoutANameTheCloseBoxEndsSilently) {
  StartWithoutName();
  platform::QtOf(form_)->close();
  EXPECT_TRUE(Ended());
  EXPECT_EQ(Log(), ""_ansi);
  EXPECT_TRUE(sound_.events.empty());
}

TEST_F(SignIn, AlertThatCannotOpenItsSoundIsReportedAndTheWindowStaysOpen) {
  StartWithoutName();
  // Makes opening the sound fail. No alert script is queued, because the error must come before
  // the alert is shown.
  sound_.open_error = "no wave device"_ansi;
  testsupport::MessageRecorder boxes;
  QTest::keyClick(platform::QtOf(form_.get()), Qt::Key_F2);
  EXPECT_FALSE(platform::Application::Instance().Terminated());
  EXPECT_TRUE(platform::QtOf(form_)->isVisible());
  EXPECT_EQ(Unit1::GameState, "Нет"_ansi);
  ASSERT_EQ(boxes.calls.size(), 1u);
  // The box shows the error's text with a full stop added.
  EXPECT_EQ(boxes.calls[0].text, "no wave device."_ansi);
  EXPECT_EQ(boxes.calls[0].caption, "Игра в 15"_ansi);

  // The parameters command fails the same way and stops there.
  Unit2::TForm2 params;
  Unit3::TForm3 help;
  Dialogs::MenuWindows windows(params, help);
  Unit1::SetMenuDialogs(&windows);
  platform::QtOf(Unit1::N3)->trigger();
  // One box from F2 and one from this command.
  EXPECT_EQ(boxes.calls.size(), 2u);
  EXPECT_FALSE(platform::QtOf(params)->isVisible());
  EXPECT_FALSE(platform::Application::Instance().Terminated());

  // The next key tries again.
  sound_.open_error.clear();
  // The list is compared whole below, so it must hold only the successful attempt.
  sound_.events.clear();
  ExpectRefusal();
  QTest::keyClick(platform::QtOf(form_.get()), Qt::Key_A);
  EXPECT_TRUE(Ended());
  EXPECT_EQ(sound_.events, kRefusalSound);
}
