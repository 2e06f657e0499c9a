// The main window's menu: its items and shortcuts, the help and parameters commands
// during play (the game stops and the board area is wiped), and the exit command.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QStyle>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/board.h"
#include "dialogs/helpwindow.h"
#include "dialogs/menudialogs.h"
#include "dialogs/paramsdialog.h"
#include "game/mainwindow.h"
#include "game/menu.h"
#include "support/fresh_application.h"
#include "support/message_recorder.h"
#include "support/modal_scripts.h"
#include "support/pixels.h"
#include "support/sign_in.h"
#include "support/temp_dir.h"
#include "support/textfiles.h"
#include "widgets/application.h"
#include "widgets/menu.h"
#include "widgets/qtaccess.h"
#include "winpaths/winpath.h"

using namespace platform::literals;

namespace {

using platform::Ansi;
using platform::Form;
using platform::Text;

// Silver stands for tiles in these tests: a count above zero means tiles are drawn, zero means
// none is left.
const QRgb kSilver = qRgb(192, 192, 192);
const QRgb kWhite = qRgb(255, 255, 255);

// Gives each test a shown main window, an empty log file and the two dialogs behind the menu
// commands. QTest sends the keys, and results are read from the game state, the log, the board's
// pixels and keys_. Members are destroyed in reverse order: windows_ goes before the dialogs it
// was built on, and app_ goes last.
class Menu : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& app = platform::Application::Instance();
    Unit1::ResetGameState();
    form_ = app.CreateForm<Unit1::TForm1>();
    form_->Timer1->SetEnabled(false);  // ticks are driven by the tests
    ASSERT_TRUE(dir_.isValid());
    log_host_ = dir_.filePath(QStringLiteral("log.txt")).toStdString();
    // Creates the log empty. The file has to exist: ExitThatCannotLogKeepsTheWindowOpen shows that
    // a log line cannot be written to a path with no file.
    std::ofstream(log_host_, std::ios::binary).flush();
    // The game takes a Windows path, while log_host_ keeps the same file's host path for Log().
    Unit1::LogFileName = platform::ToWindowsPath(log_host_).value();
    params_ = std::make_unique<Unit2::TForm2>();
    help_ = std::make_unique<Unit3::TForm3>();
    windows_ = std::make_unique<Dialogs::MenuWindows>(*params_, *help_);
    // The menu commands reach the dialogs through this raw pointer; windows_ keeps the ownership,
    // so TearDown has to take the pointer back before windows_ is destroyed.
    Unit1::SetMenuDialogs(windows_.get());
    // Record the keys that reach the window's key handler, then pass them on.
    auto handler = form_->on_key_down;
    // The old handler is captured by value because on_key_down is being replaced; calling through
    // form_->on_key_down here would call this lambda again without end.
    form_->on_key_down = [this, handler](int key, unsigned shift) {
      keys_.push_back(key);
      handler(key, shift);
    };
    platform::QtOf(form_)->show();
    platform::QtOf(form_)->activateWindow();
    // Qt runs a window's shortcuts when that window is active, so keys sent earlier could miss the
    // menu. If the wait fails, the test body is skipped.
    ASSERT_TRUE(QTest::qWaitForWindowActive(platform::QtOf(form_)));
    Unit1::RandSeed(7);
  }

  // Runs even when an assertion in SetUp has failed, so the window is not left behind. The globals
  // that point to the dialogs and the window are cleared before their targets go away.
  void TearDown() override {
    Unit1::SetMenuDialogs(nullptr);
    Unit1::Form1 = nullptr;
    delete form_;
  }

  // A file that cannot be read gives an empty text, so an empty result alone does not show that
  // the log exists.
  Text Log() const { return testsupport::ReadText(log_host_).value_or(Text()); }

  platform::Canvas& Board() { return platform::CanvasOf(*form_->Label1); }

  // The assertions are fatal for this helper alone: after a failure it returns and the calling
  // test goes on.
  void StartGame() {
    QTest::keyClick(platform::QtOf(form_), Qt::Key_F2);
    ASSERT_EQ(Unit1::GameState, Unit1::StatePlay());
    ASSERT_GT(testsupport::CountPixels(Board(), kSilver), 0) << "tiles are on the board";
  }

  testsupport::FreshApplication app_;
  testsupport::TempDir dir_;
  std::string log_host_;
  Unit1::TForm1* form_ = nullptr;
  std::unique_ptr<Unit2::TForm2> params_;
  std::unique_ptr<Unit3::TForm3> help_;
  std::unique_ptr<Dialogs::MenuWindows> windows_;
  // Key codes in the order the window's handler got them, as virtual key values such as 115 for
  // F4.
  std::vector<int> keys_;
};

TEST_F(Menu, ItemsCaptionsAndShortcutsAsDesigned) {
  ASSERT_EQ(form_->MenuBar(), Unit1::MainMenu1);
  EXPECT_EQ(platform::QtOf(Unit1::MainMenu1)->actions(),
            (QList<QAction*>{platform::QtOf(Unit1::N1), platform::QtOf(Unit1::N5)}));
  EXPECT_EQ(platform::QtOf(Unit1::N1)->menu()->actions(),
            (QList<QAction*>{platform::QtOf(Unit1::N3), platform::QtOf(Unit1::N6),
                             platform::QtOf(Unit1::N4)}));
  EXPECT_EQ(platform::QtOf(Unit1::N5)->menu()->actions(),
            QList<QAction*>{platform::QtOf(Unit1::N2)});
  struct Item {
    platform::MenuItem* item;
    const char* caption;
    int shortcut;
    const char* shown;  // the shortcut text beside the caption
    QKeySequence keys;  // the keys that run it
  } items[] = {
      {Unit1::N1, "Параметры", 0, "", QKeySequence()},
      {Unit1::N3, "Вызов параметров", 116, "F5", QKeySequence(Qt::Key_F5)},
      {Unit1::N4, "Выход", 32883, "Alt+F4", QKeySequence(Qt::ALT | Qt::Key_F4)},
      {Unit1::N5, "Справка", 0, "", QKeySequence()},
      {Unit1::N2, "Вызов справки", 112, "F1", QKeySequence(Qt::Key_F1)},
  };
  for (const Item& i : items) {
    SCOPED_TRACE(i.caption);
    EXPECT_EQ(i.item->Caption(), Ansi(i.caption));
    EXPECT_EQ(i.item->ShortCut(), i.shortcut);
    EXPECT_EQ(platform::QtOf(i.item)->shortcut(), i.keys);
    EXPECT_EQ(platform::QtOf(i.item)->shortcut().toString(QKeySequence::NativeText),
              QString::fromLatin1(i.shown));
    EXPECT_TRUE(platform::QtOf(i.item)->isEnabled());
  }
  EXPECT_TRUE(platform::QtOf(Unit1::N6)->isSeparator());
  EXPECT_FALSE(platform::QtOf(Unit1::N6)->isEnabled());
  EXPECT_EQ(Unit1::N6->Caption(), "-"_ansi);
  // The menu sits in the frame: the outer size and the board area stay as designed.
  EXPECT_EQ(form_->OuterWidth(), 835);
  EXPECT_EQ(form_->OuterHeight(), 563);
  EXPECT_EQ(platform::QtOf(form_->Label1)->mapTo(platform::QtOf(form_->Client()), QPoint(0, 0)),
            QPoint(0, 0));
}

// Stored shortcut values against the keys they stand for, both ways, with the codes the
// classic desktop uses: virtual keys F1 112, F2 113, F5 116, plus 32768 for Alt.
TEST(ShortcutValues, AreTheClassicKeyCodes) {
  // The value is a sum of modifier and key code: for Alt+F4, 32768 + 115 = 32883.
  struct Code {
    int value;
    QKeySequence keys;
  } codes[] = {{112, QKeySequence(Qt::Key_F1)},
               {113, QKeySequence(Qt::Key_F2)},
               {116, QKeySequence(Qt::Key_F5)},
               {32883, QKeySequence(Qt::ALT | Qt::Key_F4)}};
  for (const Code& c : codes) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(platform::KeySequenceOf(c.value), c.keys);
    QAction item;
    item.setShortcut(c.keys);
    EXPECT_EQ(platform::ShortCutOf(item.shortcut()), c.value);
  }
}

TEST_F(Menu, F1AndF5DuringPlayStopTheGameAndWipeTheBoard) {
  struct Case {
    Qt::Key key;
    Form* window;
  } cases[] = {{Qt::Key_F1, help_.get()}, {Qt::Key_F5, params_.get()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key == Qt::Key_F1 ? "F1" : "F5");
    StartGame();
    // Drops whatever the F2 press left behind, so the emptiness check below speaks for this key
    // alone.
    keys_.clear();
    // Queued before the key press, because showing the dialog holds up that call until the dialog
    // is closed. The checks run while it is open, which proves that the stop and the wipe do not
    // wait for its closing.
    testsupport::PushModalScript([&](Form& shown) {
      EXPECT_EQ(&shown, c.window);
      EXPECT_EQ(Unit1::GameState, Unit1::StateStop());
      EXPECT_EQ(testsupport::CountPixels(Board(), kWhite), 505 * 505) << "the board area was wiped";
      platform::QtOf(shown)->close();
    });
    QTest::keyClick(platform::QtOf(form_), c.key);
    EXPECT_EQ(testsupport::PendingModalScripts(), 0u) << "the window was shown";
    EXPECT_TRUE(keys_.empty()) << "the menu took the key; the key handler never saw it";
    EXPECT_EQ(Unit1::GameState, Unit1::StateStop());
    // The next tick draws the welcome frame; the tiles stay away, and presses do nothing.
    form_->Timer1->Fire();
    const auto board = Unit1::Board;
    QTest::mouseClick(platform::QtOf(form_->Label1), Qt::LeftButton, Qt::NoModifier,
                      QPoint(25, 25));
    EXPECT_EQ(Unit1::Board, board);
    EXPECT_EQ(testsupport::CountPixels(Board(), kSilver), 0) << "no tile is drawn again";
  }
  // Only F2 brings tiles back.
  StartGame();
}

// trigger() runs the items without any key, so the commands are tested apart from the shortcut
// handling. The first runs during play; the second finds the game already stopped.
TEST_F(Menu, ChoosingTheItemsRunsTheSameCommands) {
  StartGame();
  testsupport::PushModalScript([&](Form& shown) {
    EXPECT_EQ(&shown, help_.get());
    platform::QtOf(shown)->close();
  });
  platform::QtOf(Unit1::N2)->trigger();
  EXPECT_EQ(Unit1::GameState, Unit1::StateStop());
  testsupport::PushModalScript([&](Form& shown) {
    EXPECT_EQ(&shown, params_.get());
    platform::QtOf(shown)->close();
  });
  platform::QtOf(Unit1::N3)->trigger();
  EXPECT_EQ(testsupport::PendingModalScripts(), 0u);
}

// The command puts the current width and height into the dialog but leaves the free cells edit as
// the last showing left it. Here 03, 10 and 003 are stored as 3, 10 and 3; on the second opening
// the height reads 3, while the first edit still reads 03.
TEST_F(Menu, ParametersCommandFillsWidthAndHeightButNotFreeCells) {
  Unit1::SetParameters(1, 6, 4);
  testsupport::PushModalScript([&](Form&) {
    EXPECT_EQ(params_->Edit1->GetText(), "1"_ansi);
    EXPECT_EQ(params_->Edit2->GetText(), "6"_ansi);
    EXPECT_EQ(params_->Edit3->GetText(), "4"_ansi);
    for (auto [edit, text] :
         {std::pair{params_->Edit1, "03"}, {params_->Edit2, "10"}, {params_->Edit3, "003"}}) {
      platform::QtOf(edit)->selectAll();
      QTest::keyClicks(platform::QtOf(edit), text);
    }
    QTest::keyClick(platform::QtOf(params_->Edit3), Qt::Key_Return);
  });
  QTest::keyClick(platform::QtOf(form_), Qt::Key_F5);
  EXPECT_EQ(Unit1::FreeCells, 3);
  EXPECT_EQ(Unit1::FieldWidth, 10);
  EXPECT_EQ(Unit1::FieldHeight, 3);
  EXPECT_EQ(Log(),
            "   Изменение параметров: Количество свободных клеток: 3; размер поля: "
            "10*3\r\n"_ansi);
  testsupport::PushModalScript([&](Form& shown) {
    EXPECT_EQ(params_->Edit1->GetText(), "03"_ansi);
    EXPECT_EQ(params_->Edit2->GetText(), "10"_ansi);
    EXPECT_EQ(params_->Edit3->GetText(), "3"_ansi);
    platform::QtOf(shown)->close();
  });
  QTest::keyClick(platform::QtOf(form_), Qt::Key_F5);
  EXPECT_EQ(testsupport::PendingModalScripts(), 0u);
}

// A refused 7 stays in the free cells edit across two showings, although the stored value remains
// 1. The width set in between does reach its edit, since the command refreshes that one.
TEST_F(Menu, ParametersClosedThroughTheFrameKeepTheTypedFreeCells) {
  testsupport::MessageRecorder rec;
  testsupport::PushModalScript([&](Form& shown) {
    platform::QtOf(params_->Edit1)->selectAll();
    QTest::keyClicks(platform::QtOf(params_->Edit1), "7");
    QTest::keyClick(platform::QtOf(params_->Edit1), Qt::Key_Return);  // out of range: stays open
    platform::QtOf(shown)->close();
  });
  Unit1::N3Click();
  Unit1::SetParameters(1, 5, 8);
  testsupport::PushModalScript([&](Form& shown) {
    EXPECT_EQ(params_->Edit1->GetText(), "7"_ansi);
    EXPECT_EQ(params_->Edit2->GetText(), "5"_ansi);
    platform::QtOf(shown)->close();
  });
  Unit1::N3Click();
  EXPECT_EQ(Unit1::FreeCells, 1);
  EXPECT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(Log(), ""_ansi);
}

TEST_F(Menu, AltF4WritesTheClosingLineAndEndsTheProgram) {
  StartGame();
  const Text before = Log();
  QTest::keyClick(platform::QtOf(form_), Qt::Key_F4, Qt::AltModifier);
  const Text log = Log();
  ASSERT_TRUE(log.starts_with(before));
  const Text line = log.substr(before.size());
  const Text prefix = "   Закрытие окна: "_ansi;
  // The date takes 10 characters, the space 1 and the time 8, which gives 19; CR LF adds 2. The
  // check is fatal because the lines below cut the text at fixed places.
  ASSERT_EQ(line.size(), prefix.size() + 19 + 2) << line;  // "dd.mm.yyyy hh:nn:ss" CR LF
  EXPECT_EQ(line.substr(0, prefix.size()), prefix);
  EXPECT_EQ(line.substr(line.size() - 2), "\r\n"_ansi);
  // The Alt key itself reaches the key handler (QTest presses it first); F4 does not.
  EXPECT_EQ(std::count(keys_.begin(), keys_.end(), 115), 0);
  EXPECT_FALSE(platform::QtOf(form_)->isVisible());
  EXPECT_TRUE(platform::Application::Instance().Terminated());
}

// Unlike the exit command, closing by the frame ends the program with no log line; the line
// belongs to the command and not to the window's closing.
TEST_F(Menu, ClosingByTheTitleBarWritesNothing) {
  platform::QtOf(form_)->close();
  EXPECT_EQ(Log(), ""_ansi);
  EXPECT_TRUE(platform::Application::Instance().Terminated());
}

TEST_F(Menu, ExitThatCannotLogKeepsTheWindowOpen) {
  // No file was made at this path, and the game does not make one, so writing the closing line
  // fails.
  Unit1::LogFileName = platform::ToWindowsPath(log_host_ + ".missing").value();
  testsupport::MessageRecorder rec;
  QTest::keyClick(platform::QtOf(form_), Qt::Key_F4, Qt::AltModifier);
  ASSERT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(rec.calls[0].type, platform::MB_OK | platform::MB_ICONSTOP);
  // The line is written before the window closes, so the failure leaves the game running.
  EXPECT_TRUE(platform::QtOf(form_)->isVisible());
  EXPECT_FALSE(platform::Application::Instance().Terminated());
}

// With the state at StateNone, the help and parameters commands end the program instead of opening
// their dialogs. The exit command is not refused in that state and still writes its line.
TEST_F(Menu, WithoutAPlayerHelpAndParametersRefuseButExitLogs) {
  testsupport::CountRefusals refusal([](Form& window) { window.Close(); });
  for (QAction* item : {platform::QtOf(Unit1::N2), platform::QtOf(Unit1::N3)}) {
    Unit1::GameState = Unit1::StateNone();
    // The command ends the application in each round, so it is restarted and given form_ again
    // before the next one.
    app_.Restart();
    platform::Application::Instance().Adopt(form_);
    platform::QtOf(form_)->show();
    item->trigger();  // no modal script: the ending program shows no window
    EXPECT_TRUE(platform::Application::Instance().Terminated());
    EXPECT_FALSE(platform::QtOf(help_)->isVisible());
    EXPECT_FALSE(platform::QtOf(params_)->isVisible());
  }
  EXPECT_EQ(refusal.refusals, 2);
  EXPECT_EQ(Log(), ""_ansi);

  Unit1::GameState = Unit1::StateNone();
  app_.Restart();
  platform::Application::Instance().Adopt(form_);
  platform::QtOf(Unit1::N4)->trigger();
  EXPECT_EQ(refusal.refusals, 2);
  EXPECT_EQ(Log().rfind("   Закрытие окна: "_ansi, 0), 0u);
}

}  // namespace

namespace {

// The entry point makes the help window when it is first shown: once, with the caption for
// the game name given (the one in force at start), whatever the parameters are by then.
TEST(MenuWindowsMadeLater, HelpIsMadeOnceOnFirstShowingWithTheNameGiven) {
  testsupport::FreshApplication app;
  Unit1::ResetGameState();
  Unit1::SetParameters(1, 8, 8);
  // Taken while the parameters are 1, 8, 8: 8 * 8 - 1 = 63, the number in the caption expected at
  // the end. After the change to 2, 4, 4 the name carries 4 * 4 - 2 = 14.
  const Text name_at_start = Unit1::GameName();
  Unit2::TForm2 params;
  // Owned by the test and declared before windows, so it outlives the object that is handed a
  // reference to it.
  std::unique_ptr<Unit3::TForm3> help;
  int made = 0;
  Dialogs::MenuWindows windows(params, [&]() -> Unit3::TForm3& {
    ++made;
    help = std::make_unique<Unit3::TForm3>(name_at_start);
    return *help;
  });
  EXPECT_EQ(made, 0) << "nothing is made before the help is asked for";
  Unit1::SetParameters(2, 4, 4);  // "Игра в 14" from now on
  for (int showing = 0; showing < 2; ++showing) {
    bool shown = false;
    testsupport::PushModalScript([&](Form& form) {
      shown = &form == help.get();
      form.Close();
    });
    windows.ShowHelp();
    EXPECT_TRUE(shown);
  }
  EXPECT_EQ(made, 1);
  EXPECT_EQ(help->Caption(), "Справка по программе \"Игра в 63\""_ansi);
}

}  // namespace

namespace {

// The menu bar's extension button (shown when the entries do not fit) draws the style's
// extension icon.
TEST(MenuBarExtension, ShownButtonHasTheStylesIcon) {
  QWidget window;
  auto* bar = new platform::qt::MainMenu(&window);
  for (int i = 0; i < 12; ++i) bar->AddEntry(Ansi("Длинный пункт меню"));
  QToolButton* button = bar->findChild<QToolButton*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_NE(button, nullptr);
  // No layout manages the bar, so its width is set by hand; 200 pixels is too narrow for twelve
  // entries.
  bar->setGeometry(0, 0, 200, bar->sizeHint().height());
  window.resize(200, 100);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_TRUE(button->isVisible()) << "the entries do not fit in 200 pixels";
  const QIcon expected =
      bar->style()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, nullptr, bar);
  // QIcon has no comparison of its own, so the pictures are compared as images at three sizes.
  for (int side : {8, 16, 32}) {
    EXPECT_EQ(button->icon().pixmap(side, side).toImage(), expected.pixmap(side, side).toImage())
        << side;
  }
  EXPECT_EQ(button->icon().availableSizes(), expected.availableSizes());
}

}  // namespace
