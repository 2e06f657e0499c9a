// The main window driven through its real handlers: start-up, keys, presses, the 100 ms
// frame, and what ends up on the board area's image.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPalette>
#include <QTest>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/board.h"
#include "game/mainwindow.h"
#include "support/message_recorder.h"
#include "support/pixels.h"
#include "support/sign_in.h"
#include "support/temp_dir.h"
#include "support/textfiles.h"
#include "text/text.h"
#include "utils/paths.h"
#include "widgets/application.h"
#include "widgets/qtaccess.h"
#include "winpaths/winpath.h"

using namespace platform::literals;

namespace {

using platform::Ansi;
using platform::Text;

// Drawing is judged by exact colours read back from the board area's canvas, so these values must
// equal what the window paints, bit for bit. The game itself lives in Unit1's globals, which
// outlast a window: the fixture resets them, builds a window, stops its timer, and the tests then
// call the tick or send keys and presses themselves.
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlack = qRgb(0, 0, 0);
// One step of red away from black, so pixel counts can tell inner grid lines from the black frame
// and hatch, though the eye cannot.
const QRgb kGrid = qRgb(1, 0, 0);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kLime = qRgb(0, 255, 0);
const QRgb kSilver = qRgb(192, 192, 192);

// Counts paint events of the widgets it watches.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    // Returning false lets the event go on to the watched widget, so counting never suppresses the
    // painting itself.
    return false;
  }
};

class MainWindow : public testing::Test {
 protected:
  void SetUp() override { Create(); }
  void TearDown() override { form.reset(); }

  void Create() {
    // Board, parameters and state are globals, so values left by an earlier test would carry over
    // unless they are reset before the window is built.
    Unit1::ResetGameState();
    form = std::make_unique<Unit1::TForm1>();
    // Ticks are driven by the tests themselves.
    form->Timer1->SetEnabled(false);
    // New-game lines go to a log of the test's own.
    ASSERT_TRUE(dir.isValid());
    // This comes after construction because the constructor picks a log name of its own, which
    // would overwrite this one. The file is created empty first: a deal whose log file does not
    // exist raises an error box, as FailedLogLineLeavesTheNewGameRunning shows.
    log_host = dir.filePath(QStringLiteral("log.txt")).toStdString();
    std::ofstream(log_host, std::ios::binary).flush();
    Unit1::LogFileName = platform::ToWindowsPath(log_host).value();
    platform::QtOf(form)->show();
    // A fixed seed keeps everything drawn from Unit1's random numbers the same from run to run.
    Unit1::RandSeed(2024);
  }

  platform::Canvas& Canvas() { return platform::CanvasOf(*form->Label1); }

  // When the file cannot be read the result is empty text, so an empty log and a missing one look
  // alike to the tests.
  Text Log() { return testsupport::ReadText(log_host).value_or(Text()); }

  // The key goes to the window itself, not to a focused child.
  void PressF2() { QTest::keyClick(platform::QtOf(form.get()), Qt::Key_F2); }

  // A board area that is white and a canvas with no pending changes.
  bool AllWhite() {
    return testsupport::CountPixels(Canvas(), kWhite, QRect(0, 0, 505, 505)) == 505 * 505;
  }

  // Members are destroyed in reverse order, so the directory, declared first, outlives the window
  // that writes its log there.
  testsupport::TempDir dir;
  std::string log_host;
  std::unique_ptr<Unit1::TForm1> form;
};

TEST_F(MainWindow, StartsStoppedWithItsLayoutAndDefaults) {
  EXPECT_EQ(Unit1::Form1, form.get());
  EXPECT_EQ(form->OuterWidth(), 835);
  EXPECT_EQ(form->OuterHeight(), 563);
  EXPECT_EQ(form->Style(), platform::BorderStyle::Sizeable);
  EXPECT_EQ(Unit1::GameState, "Стоп"_ansi);
  EXPECT_EQ(Unit1::FieldWidth, 8);
  EXPECT_EQ(Unit1::FieldHeight, 8);
  EXPECT_EQ(Unit1::FreeCells, 1);
  EXPECT_TRUE(Unit1::PlayerName.empty());
  EXPECT_TRUE(form->Caption().empty());  // set by the first tick
  // Label lines are separated by LF then CR, while log lines end in CR LF. The comparisons are
  // exact, so the two orders must not be mixed up.
  EXPECT_EQ(form->Label2->GetText(), "F1 - справка\n\rF2 - новая игра\n\rF5 - параметры"_ansi);

  // Ten cells of 50 pixels put the last border line at 500, and four more columns, 501 to 504,
  // make the width 505. Label2 and Label3 start at x = 504, so they share one column with the
  // board area, and the stacking order checked below decides which of them shows there.
  EXPECT_EQ(platform::QtOf(form->Label1)->geometry(), QRect(0, 0, 505, 505));
  EXPECT_EQ(platform::QtOf(form->Label2)->pos(), QPoint(504, 0));
  EXPECT_EQ(platform::QtOf(form->Label3)->geometry(), QRect(504, 75, 313, 120));
  EXPECT_EQ(platform::QtOf(form->Label4)->geometry(), QRect(504, 200, 313, 72));
  for (QWidget* label : {static_cast<QWidget*>(platform::QtOf(form->Label1)),
                         static_cast<QWidget*>(platform::QtOf(form->Label2)),
                         static_cast<QWidget*>(platform::QtOf(form->Label3)),
                         static_cast<QWidget*>(platform::QtOf(form->Label4))}) {
    EXPECT_TRUE(label->isVisible());
  }
  // Back to front: Label2, Label3, Label1, Label4.
  std::vector<QObject*> widgets;
  // Qt keeps child widgets in stacking order, with a raised one moved to the end of the list, so
  // this reads the order from back to front. Children that are not widgets are skipped.
  for (QObject* child : platform::QtOf(form->Client())->children()) {
    if (child->isWidgetType()) widgets.push_back(child);
  }
  EXPECT_EQ(widgets,
            (std::vector<QObject*>{platform::QtOf(form->Label2), platform::QtOf(form->Label3),
                                   platform::QtOf(form->Label1), platform::QtOf(form->Label4)}));
}

// Built without the fixture, which would stop the timer and replace the log name, the two things
// checked here.
TEST(MainWindowStartUp, TimerRunsAndTheLogExistsBesideTheExecutable) {
  Unit1::TForm1 window;
  EXPECT_TRUE(window.Timer1->Enabled());
  EXPECT_EQ(window.Timer1->Interval(), 100);
  const Text exe = platform::Application::Instance().ExeName();
  EXPECT_EQ(Unit1::ProgramDir, Utils::DirPart(exe, true));
  EXPECT_EQ(Unit1::LogFileName, Unit1::ProgramDir + "\\"_ansi + "Игра в -1.txt"_ansi);
  EXPECT_TRUE(Utils::FileFound(Unit1::LogFileName));
}

TEST(MainWindowStartUp, WithoutANameNothingIsShownDrawnOrPlayed) {
  // The name is settled while the window is being constructed, so both helpers have to exist
  // before it. An empty answer leaves the state at "Нет" as soon as the constructor returns.
  testsupport::AnswerName no_name{Text()};
  testsupport::CountRefusals refusal;
  Unit1::TForm1 window;
  window.Timer1->SetEnabled(false);
  platform::QtOf(window)->show();
  EXPECT_EQ(Unit1::GameState, "Нет"_ansi);
  EXPECT_TRUE(platform::QtOf(window.Label1)->isHidden());
  EXPECT_TRUE(platform::QtOf(window.Label4)->isHidden());

  window.Timer1Timer();
  QTest::keyClick(platform::QtOf(&window), Qt::Key_F2);
  // The count covers construction, the tick and F2 together, so a second refusal from any of them
  // would fail here.
  EXPECT_EQ(refusal.refusals, 1);
  EXPECT_EQ(Unit1::GameState, "Нет"_ansi);
  EXPECT_TRUE(window.Caption().empty());
  EXPECT_EQ(
      testsupport::CountPixels(platform::CanvasOf(*window.Label1), kWhite, QRect(0, 0, 505, 505)),
      505 * 505);
}

TEST(MainWindowStartUp, TheGivenNameOpensTheWelcomeLine) {
  testsupport::AnswerName ann{"Ann"_ansi};
  Unit1::TForm1 window;
  window.Timer1->SetEnabled(false);
  EXPECT_EQ(Unit1::GameState, "Стоп"_ansi);
  // This window is never shown, so isVisible() would be false for each of its labels. isHidden()
  // tells only whether the label itself was hidden.
  EXPECT_FALSE(platform::QtOf(window.Label1)->isHidden());
  window.Timer1Timer();
  EXPECT_EQ(window.Label4->GetText(), "Ann, нажмите клавишу \"F2\" для игры"_ansi);
}

TEST_F(MainWindow, WelcomeFrameDrawsTheTextsAndSetsCaptionAndStatus) {
  form->Timer1Timer();
  // The number is cells minus free cells: 8 * 8 - 1 = 63. With 3 * 3 and three free cells, as in
  // the next test, it is 6.
  EXPECT_EQ(form->Caption(), "Игра в 63"_ansi);
  // The fixture leaves the player's name empty, so the prompt begins with the comma that would
  // otherwise follow the name.
  EXPECT_EQ(form->Label4->GetText(), ", нажмите клавишу \"F2\" для игры"_ansi);
  EXPECT_EQ(form->Label3->GetText(), "Количество свободных клеток: 1\n\rРазмер поля: 8*8"_ansi);
  // Greeting: red on white at (80, 100); title: red on a lime box from (110, 200).
  EXPECT_GT(testsupport::CountPixels(Canvas(), kRed, QRect(80, 100, 425, 40)), 100);
  EXPECT_EQ(Canvas().Pixel(110, 200), kLime);
  // Glyph shapes depend on the font renderer, so the counts here are loose lower bounds, not exact
  // numbers. The rectangle holds 395 * 80 = 31600 pixels.
  EXPECT_GT(testsupport::CountPixels(Canvas(), kLime, QRect(110, 200, 395, 80)), 2000);
  EXPECT_GT(testsupport::CountPixels(Canvas(), kRed, QRect(110, 200, 395, 80)), 500);
  EXPECT_EQ(testsupport::CountPixels(Canvas(), kRed, QRect(0, 0, 505, 99)), 0);
  // The frame and hatch of the play picture are black, so a single black pixel here would mean
  // play drawing had leaked into the stopped state.
  EXPECT_EQ(testsupport::CountPixels(Canvas(), kBlack, QRect(0, 0, 505, 505)), 0);
}

TEST_F(MainWindow, CaptionFollowsTheParameters) {
  Unit1::SetParameters(3, 3, 3);
  form->Timer1Timer();
  EXPECT_EQ(form->Caption(), "Игра в 6"_ansi);
  EXPECT_EQ(form->Label3->GetText(), "Количество свободных клеток: 3\n\rРазмер поля: 3*3"_ansi);
}

// Modifiers held with a key, by name.
struct Modifiers {
  // Also becomes the suffix of the test's name, so it may hold only letters and digits.
  const char* name;
  Qt::KeyboardModifiers held;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as the
// struct. Without it a failure would print the parameter as raw bytes.
void PrintTo(const Modifiers& m, std::ostream* out) { *out << m.name; }

class F2WithModifiers : public MainWindow, public testing::WithParamInterface<Modifiers> {};

TEST_P(F2WithModifiers, Deals) {
  // Emptying the board first proves that the 63 tiles counted below come from this deal and not
  // from an earlier one.
  Unit1::Board.fill(0);
  QTest::keyClick(platform::QtOf(form.get()), Qt::Key_F2, GetParam().held);
  EXPECT_EQ(Unit1::GameState, "Игра"_ansi);
  int tiles = 0;
  for (int c = 0; c < 8; ++c) {
    for (int r = 0; r < 8; ++r) tiles += Unit1::FieldCell(c, r) != 0 ? 1 : 0;
  }
  EXPECT_EQ(tiles, 63);
  EXPECT_EQ(Log(), "   Новая игра. Количество свободных клеток: 1; размер поля: 8*8\r\n"_ansi);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, F2WithModifiers,
    testing::Values(Modifiers{"None", Qt::NoModifier}, Modifiers{"Shift", Qt::ShiftModifier},
                    Modifiers{"Ctrl", Qt::ControlModifier}, Modifiers{"Alt", Qt::AltModifier},
                    Modifiers{"ShiftCtrl", Qt::ShiftModifier | Qt::ControlModifier}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(MainWindow, EveryF2DealsAgainAndLogsItsLine) {
  PressF2();
  // The arguments are free cells, width, height. Changing them during a game does not touch the
  // line already logged; the next deal uses them, so its line reads 2 free cells and 6*5.
  Unit1::SetParameters(2, 6, 5);
  PressF2();
  EXPECT_EQ(Unit1::GameState, "Игра"_ansi);
  EXPECT_EQ(Log(),
            "   Новая игра. Количество свободных клеток: 1; размер поля: 8*8\r\n"
            "   Новая игра. Количество свободных клеток: 2; размер поля: 6*5\r\n"_ansi);
}

// Holding F2 down: the first press and every auto-repeat deal anew, each with its line.
TEST_F(MainWindow, HoldingF2DealsAndLogsOncePerAutoRepeat) {
  QTest::keyPress(platform::QtOf(form.get()), Qt::Key_F2);
  for (int repeat = 0; repeat < 2; ++repeat) {
    // The event is built by hand so that its last argument can mark it as an auto-repeat. With the
    // first press and two repeats, three deals and three equal log lines are expected.
    QKeyEvent event(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(platform::QtOf(form.get()), &event);
  }
  QTest::keyRelease(platform::QtOf(form.get()), Qt::Key_F2);
  EXPECT_EQ(Unit1::GameState, "Игра"_ansi);
  const Text line = "   Новая игра. Количество свободных клеток: 1; размер поля: 8*8\r\n"_ansi;
  EXPECT_EQ(Log(), line + line + line);
}

// The labels as the player sees them: the key hints red and underlined, the status blue,
// the prompt green, all in the 19-pixel sans-serif face on the button face.
TEST_F(MainWindow, LabelsShowTheirColoursAndFonts) {
  form->Timer1Timer();  // fills the status and the prompt
  // Taken from the application's palette rather than fixed, so the check follows whatever style is
  // in force.
  const QRgb face = QApplication::palette().color(QPalette::Button).rgb();
  struct Look {
    const char* name;
    platform::Label* label;
    QRgb ink;
    bool underline;
  };
  for (const Look& look : {Look{"Label2", form->Label2, qRgb(255, 0, 0), true},
                           Look{"Label3", form->Label3, qRgb(0, 0, 255), false},
                           Look{"Label4", form->Label4, qRgb(0, 128, 0), false}}) {
    SCOPED_TRACE(look.name);
    const QFont font = platform::QtOf(look.label)->font();
    EXPECT_EQ(font.family(), QStringLiteral("Liberation Sans"));
    // pixelSize() gives -1 for a font sized in points, so this also proves that the size was set
    // in pixels and does not vary with screen resolution.
    EXPECT_EQ(font.pixelSize(), 19);
    EXPECT_EQ(font.underline(), look.underline);
    // In RGB32 each pixel reads back with full alpha, as qRgb() values have, so plain equality
    // works. Blended edge pixels count as neither ink nor background, which is why only lower
    // bounds are checked below.
    const QImage shown =
        platform::QtOf(look.label)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int ink = 0;
    int background = 0;
    for (int y = 0; y < shown.height(); ++y) {
      for (int x = 0; x < shown.width(); ++x) {
        ink += shown.pixel(x, y) == look.ink ? 1 : 0;
        background += shown.pixel(x, y) == face ? 1 : 0;
      }
    }
    EXPECT_GT(ink, 100);
    EXPECT_GT(background, shown.width() * shown.height() / 2);
    EXPECT_EQ(platform::QtOf(look.label)->palette().color(QPalette::Window).rgb(), face);
  }
}

TEST_F(MainWindow, OtherKeysDoNothingStoppedOrPlaying) {
  for (bool playing : {false, true}) {
    if (playing) PressF2();
    // Lets the frame due in this state be drawn before the snapshots are taken, so any later
    // difference can only come from the keys.
    form->Timer1Timer();
    const auto board = Unit1::Board;
    const Text state = Unit1::GameState;
    // A deep copy, so drawing done later on the canvas cannot reach the picture kept for
    // comparison.
    const QImage picture = Canvas().Image().copy();
    const Text log = Log();
    QTest::keyClick(platform::QtOf(form.get()), Qt::Key_F3);
    QTest::keyClick(platform::QtOf(form.get()), Qt::Key_A);
    QTest::keyClick(platform::QtOf(form.get()), Qt::Key_Space);
    QTest::keyClick(platform::QtOf(form.get()), Qt::Key_Shift);
    QTest::keyRelease(platform::QtOf(form.get()), Qt::Key_F2);  // a release is not a press
    EXPECT_EQ(Unit1::Board, board);
    EXPECT_EQ(Unit1::GameState, state);
    EXPECT_EQ(Canvas().Image(), picture);
    EXPECT_EQ(Log(), log);
  }
}

TEST_F(MainWindow, F2DoesNothingWhileTheBoardAreaIsHidden) {
  // The state is still "Стоп", in which F2 normally deals, so the board area's visibility alone is
  // what blocks the key.
  platform::QtOf(form->Label1)->hide();
  PressF2();
  EXPECT_EQ(Unit1::GameState, "Стоп"_ansi);
  EXPECT_TRUE(Log().empty());
}

TEST_F(MainWindow, FailedLogLineLeavesTheNewGameRunning) {
  testsupport::MessageRecorder boxes;
  // Nothing creates this file, so writing the deal's line fails, while the deal itself must still
  // go through.
  Unit1::LogFileName = platform::ToWindowsPath(log_host + ".missing").value();
  PressF2();
  EXPECT_EQ(Unit1::GameState, "Игра"_ansi);
  ASSERT_EQ(boxes.calls.size(), 1u);
  EXPECT_NE(boxes.calls[0].text.find("Cannot open file"_ansi), std::string::npos);
  EXPECT_EQ(boxes.calls[0].type, platform::MB_OK | platform::MB_ICONSTOP);
  // No tick has run, so the tiles were drawn by the F2 handler even though logging failed. 63
  // tiles of 49 * 49 pixels make 151263; the bound of 120000 leaves room for the red digits.
  EXPECT_GT(testsupport::CountPixels(Canvas(), kSilver, QRect(0, 0, 400, 400)), 60 * 2000);
}

// Moves the free cell of a one-free-cell deal to (1, 0), so that (0, 0) holds a tile
// whose only free neighbour is on its right.
void ArrangeFreeRightOfCorner() {
  for (int c = 0; c < Unit1::FieldWidth; ++c) {
    for (int r = 0; r < Unit1::FieldHeight; ++r) {
      // The loop goes on after the swap, which is harmless: on reaching (1, 0) it swaps that cell
      // with itself. Only the board data changes, so the canvas still shows the old arrangement
      // until something redraws it.
      if (Unit1::FieldCell(c, r) == 0) std::swap(Unit1::FieldCell(c, r), Unit1::FieldCell(1, 0));
    }
  }
}

// A mouse button, by name.
struct PressedButton {
  const char* name;
  Qt::MouseButton button;
};

void PrintTo(const PressedButton& b, std::ostream* out) { *out << b.name; }

class PressButton : public MainWindow, public testing::WithParamInterface<PressedButton> {};

TEST_P(PressButton, MovesATileDuringPlay) {
  PressF2();
  ArrangeFreeRightOfCorner();
  const std::int32_t tile = Unit1::FieldCell(0, 0);
  ASSERT_NE(tile, 0);
  // With 50-pixel cells, (20, 30) falls in column 0, row 0, the tile that can slide right into (1,
  // 0).
  QTest::mouseClick(platform::QtOf(form->Label1), GetParam().button, Qt::NoModifier,
                    QPoint(20, 30));
  EXPECT_EQ(Unit1::FieldCell(0, 0), 0);
  EXPECT_EQ(Unit1::FieldCell(1, 0), tile);
  // Every cell redrawn: the pressed one white, the tile now silver with red digits.
  EXPECT_EQ(testsupport::CountPixels(Canvas(), kWhite, QRect(1, 1, 49, 49)), 49 * 49);
  // Cell (1, 0) has its interior at x 51 to 99 and y 1 to 49. This point lies near the lower right
  // corner, clear of the digits, which are looked for near the upper left.
  EXPECT_EQ(Canvas().Pixel(95, 45), kSilver);
  EXPECT_GT(testsupport::CountPixels(Canvas(), kRed, QRect(53, 3, 30, 25)), 10);
}

INSTANTIATE_TEST_SUITE_P(Buttons, PressButton,
                         testing::Values(PressedButton{"Left", Qt::LeftButton},
                                         PressedButton{"Right", Qt::RightButton},
                                         PressedButton{"Middle", Qt::MiddleButton}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(MainWindow, PressesWhileStoppedDoNothing) {
  PressF2();
  // Setting the state directly keeps the dealt board, and the next step gives (0, 0) a legal move.
  // A press that ignored the state would therefore visibly move a tile.
  Unit1::GameState = Unit1::StateStop();  // as a menu command leaves it
  ArrangeFreeRightOfCorner();
  // Whitens the canvas, so any drawing caused by the presses would break the all-white check at
  // the end.
  form->Repaint();
  const auto board = Unit1::Board;
  for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
    QTest::mouseClick(platform::QtOf(form->Label1), button, Qt::NoModifier, QPoint(20, 30));
    // Qt delivers a double click as an event of its own type, which could take another path than a
    // plain press.
    QTest::mouseDClick(platform::QtOf(form->Label1), button, Qt::NoModifier, QPoint(20, 30));
  }
  EXPECT_EQ(Unit1::Board, board);
  EXPECT_TRUE(AllWhite());
}

TEST_F(MainWindow, PressesBesideTheBoardAreaDoNothing) {
  PressF2();
  ArrangeFreeRightOfCorner();
  const auto board = Unit1::Board;
  // This point is right of the board area, which ends at x = 504, and below Label4, which ends at
  // y = 271, so it hits the bare client area.
  QTest::mouseClick(platform::QtOf(form->Client()), Qt::LeftButton, Qt::NoModifier,
                    QPoint(600, 400));
  // Taken as board coordinates, (5, 5) would be the movable tile at (0, 0), so the test would
  // notice if Label3 passed its presses on to the board.
  QTest::mouseClick(platform::QtOf(form->Label3), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_EQ(Unit1::Board, board);
}

// Width comes first here and free cells last, while SetParameters takes the free cells first.
struct FieldCase {
  int width, height, free_cells;
};

void PrintTo(const FieldCase& f, std::ostream* out) {
  *out << f.width << "x" << f.height << ", " << f.free_cells << " free";
}

class PlayFrame : public MainWindow, public testing::WithParamInterface<FieldCase> {};

// After a deal and a play frame: tiles silver with red numbers, free cells white, grid
// lines in (1, 0, 0), the frame black, and black hatch only outside the field.
TEST_P(PlayFrame, CellsGridFrameAndHatch) {
  const FieldCase p = GetParam();
  Unit1::SetParameters(p.free_cells, p.width, p.height);
  PressF2();
  form->Timer1Timer();
  // Position of the right border line, which belongs to the field: a 7 by 4 field has its lines at
  // x = 350 and y = 200.
  const int right = p.width * 50;
  const int bottom = p.height * 50;
  EXPECT_EQ(
      form->Label4->GetText(),
      "Идет игра \"Игра в "_ansi + platform::IntToStr(p.width * p.height - p.free_cells) + '"');

  int free_cells = 0;
  for (int c = 0; c < p.width; ++c) {
    for (int r = 0; r < p.height; ++r) {
      // Lines run at multiples of 50 and the interior is the 49 pixels between them. Cell (2, 1),
      // for example, covers x 101 to 149 and y 51 to 99.
      const QRect interior(c * 50 + 1, r * 50 + 1, 49, 49);
      if (Unit1::FieldCell(c, r) == 0) {
        ++free_cells;
        EXPECT_EQ(testsupport::CountPixels(Canvas(), kWhite, interior), 49 * 49) << c << "," << r;
      } else {
        EXPECT_EQ(Canvas().Pixel(c * 50 + 45, r * 50 + 45), kSilver);
        EXPECT_EQ(Canvas().Pixel(c * 50 + 1, r * 50 + 1), kSilver);
        EXPECT_GT(testsupport::CountPixels(Canvas(), kRed, QRect(c * 50 + 3, r * 50 + 3, 40, 30)),
                  10);
        // Red and silver together must fill all 2401 pixels, so digits with blended, antialiased
        // edges would fail here.
        EXPECT_EQ(testsupport::CountPixels(Canvas(), kRed, interior) +
                      testsupport::CountPixels(Canvas(), kSilver, interior),
                  49 * 49);
      }
      // Inner grid lines keep the grid colour; a cell's interior never covers them.
      if (c > 0) {
        // The line at x = 0 is part of the black frame, hence c > 0. The sample is taken halfway
        // down the cell, away from the line crossings.
        EXPECT_EQ(Canvas().Pixel(c * 50, r * 50 + 25), kGrid);
      }
      if (r > 0) {
        EXPECT_EQ(Canvas().Pixel(c * 50 + 25, r * 50), kGrid);
      }
    }
  }
  EXPECT_EQ(free_cells, p.free_cells);

  // The frame: black all round, corners included.
  for (int x = 0; x <= right; ++x) {
    // ASSERT stops at the first wrong pixel, where EXPECT could report hundreds of failures for
    // one missing line.
    ASSERT_EQ(Canvas().Pixel(x, 0), kBlack) << x;
    ASSERT_EQ(Canvas().Pixel(x, bottom), kBlack) << x;
  }
  for (int y = 0; y <= bottom; ++y) {
    ASSERT_EQ(Canvas().Pixel(0, y), kBlack) << y;
    ASSERT_EQ(Canvas().Pixel(right, y), kBlack) << y;
  }
  // No black inside the frame; outside it a cross-hatch of black on white.
  EXPECT_EQ(testsupport::CountPixels(Canvas(), kBlack, QRect(1, 1, right - 1, bottom - 1)), 0);
  int outside_black = 0;
  int outside_other = 0;
  for (int y = 0; y < 505; ++y) {
    for (int x = 0; x < 505; ++x) {
      // Skips the field with its frame. For 8 by 8 that is 401 * 401 pixels, which leaves 94224 of
      // the 255025 to be either black or white.
      if (x <= right && y <= bottom) continue;
      const QRgb pixel = Canvas().Pixel(x, y);
      if (pixel == kBlack) {
        ++outside_black;
      } else {
        ++outside_other;
        ASSERT_EQ(pixel, kWhite) << x << "," << y;
      }
    }
  }
  EXPECT_GT(outside_black, 0);
  EXPECT_GT(outside_other, outside_black);
}

INSTANTIATE_TEST_SUITE_P(Fields, PlayFrame,
                         testing::Values(FieldCase{8, 8, 1}, FieldCase{3, 3, 3},
                                         FieldCase{10, 10, 1}, FieldCase{7, 4, 2}),
                         [](const auto& p) {
                           // Test names allow no spaces or commas, so the text from PrintTo cannot
                           // serve here. The first case becomes "8x8Free1".
                           const FieldCase& f = p.param;
                           return std::to_string(f.width) + "x" + std::to_string(f.height) +
                                  "Free" + std::to_string(f.free_cells);
                         });

TEST_F(MainWindow, TenByTenHatchesOnlyTheFourPixelStrips) {
  Unit1::SetParameters(1, 10, 10);
  PressF2();
  form->Timer1Timer();
  EXPECT_GT(testsupport::CountPixels(Canvas(), kBlack, QRect(501, 0, 4, 505)), 0);
  EXPECT_GT(testsupport::CountPixels(Canvas(), kBlack, QRect(0, 501, 505, 4)), 0);
  // The number 99, drawn into the last cell, stays inside its interior with room to spare
  // before the grid line; outside the interior only the grid is drawn again.
  const QImage before = Canvas().Image().copy();
  form->DrawCell(9, 9, Unit1::Silver, 99);
  const QImage after = Canvas().Image();
  const QRect interior(451, 451, 49, 49);
  // Starts empty and grows to enclose each red pixel found, so it stays empty if no digit was
  // drawn.
  QRect red;
  int changed_outside = 0;
  for (int y = 0; y < 505; ++y) {
    for (int x = 0; x < 505; ++x) {
      // The bounds matter: a row such as y = 450 carries on past x = 500 into the hatched strip,
      // where no grid line belongs. Those pixels are still compared with the earlier picture.
      const bool grid = x <= 500 && y <= 500 && (x % 50 == 0 || y % 50 == 0);
      if (grid) continue;
      if (!interior.contains(x, y)) {
        changed_outside += after.pixel(x, y) != before.pixel(x, y) ? 1 : 0;
      } else if (after.pixel(x, y) == kRed) {
        red |= QRect(x, y, 1, 1);
      }
    }
  }
  EXPECT_EQ(changed_outside, 0);
  ASSERT_FALSE(red.isEmpty()) << "99 is drawn";
  EXPECT_GE(red.left(), 453);
  // right() is the last column inside the rectangle, so the digits must end by column 498, leaving
  // column 499 free before the line at 500.
  EXPECT_LT(red.right(), 499);
  EXPECT_LT(red.bottom(), 499);
}

TEST_F(MainWindow, IdleTicksRepaintNothing) {
  PaintCounter counter;
  for (QWidget* w : {static_cast<QWidget*>(platform::QtOf(form->Label1)),
                     static_cast<QWidget*>(platform::QtOf(form->Label3)),
                     static_cast<QWidget*>(platform::QtOf(form->Label4))}) {
    // The counter goes out of scope before TearDown destroys the window. Qt drops a destroyed
    // filter object by itself, so nothing has to be removed.
    w->installEventFilter(&counter);
  }
  for (bool playing : {false, true}) {
    if (playing) PressF2();
    form->Timer1Timer();
    // Qt queues repaints and delivers them from the event loop, so without this call the counter
    // could stay at zero whatever the tick did.
    QCoreApplication::processEvents();
    // Guards the zero check below, which would prove nothing if paint events never reached the
    // counter.
    EXPECT_GT(counter.paints, 0);  // a tick that draws something is shown
    counter.paints = 0;
    form->Timer1Timer();
    form->Timer1Timer();
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 0) << (playing ? "playing" : "stopped");
  }
}

// The mended fault: a repaint the window system asks for shows the picture as it is;
// only the explicit Repaint turns the board area white.
TEST_F(MainWindow, SystemRepaintKeepsTilesButRepaintWipesThem) {
  PressF2();
  form->Timer1Timer();
  const QImage before = Canvas().Image().copy();
  // Asks for a paint event the way an uncovered window would get one, without going through the
  // form's own Repaint.
  platform::QtOf(form->Label1)->update();
  platform::QtOf(form)->update();
  QCoreApplication::processEvents();
  const QImage shown =
      platform::QtOf(form->Label1)->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(Canvas().Image(), before);
  // QImage equality also requires equal formats, hence the conversion of the grabbed picture
  // above.
  EXPECT_EQ(shown, before);
  EXPECT_GT(testsupport::CountPixels(Canvas(), kSilver, QRect(0, 0, 400, 400)), 60 * 2000);

  form->Repaint();
  EXPECT_TRUE(AllWhite());
  // The play frame comes back at the next tick; the tiles do not.
  form->Timer1Timer();
  EXPECT_EQ(Canvas().Pixel(0, 0), kBlack);
  // Ticks redraw the frame and hatch but not the tiles, which are drawn by a deal or a move, so
  // wiped tiles stay missing until one of those happens.
  EXPECT_EQ(testsupport::CountPixels(Canvas(), kSilver, QRect(0, 0, 505, 505)), 0);
}

// The parameters keep the field's limits: 1 to 3 free cells, 3 to 10 cells a side. What
// breaks them is refused and the parameters in force stay.
TEST(GameParameters, OnlyFieldsWithinTheLimitsAreStored) {
  struct Case {
    std::int32_t free_cells, width, height;
    bool stored;
  };
  // Accepted rows sit on the limits and refused rows mostly one step beyond a single limit, so a
  // comparison that is off by one fails on a row of its own.
  const Case cases[] = {
      {1, 3, 3, true},  {3, 3, 3, true},   {1, 10, 10, true}, {3, 10, 3, true},
      {0, 8, 8, false}, {4, 8, 8, false},  {1, 2, 8, false},  {1, 11, 8, false},
      {1, 8, 2, false}, {1, 8, 11, false}, {-1, 8, 8, false}, {1, 200, 200, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.free_cells << " " << c.width << "*" << c.height);
    // No row uses two free cells, so these values show whether a row was stored or refused. The
    // last row is refused, which leaves the globals at 2, 5, 6; a test that needs the defaults
    // must reset them, as the fixture does.
    ASSERT_TRUE(Unit1::SetParameters(2, 5, 6));
    EXPECT_EQ(Unit1::SetParameters(c.free_cells, c.width, c.height), c.stored);
    const Case in_force{Unit1::FreeCells, Unit1::FieldWidth, Unit1::FieldHeight, c.stored};
    const Case expected = c.stored ? c : Case{2, 5, 6, false};
    EXPECT_EQ(in_force.free_cells, expected.free_cells);
    EXPECT_EQ(in_force.width, expected.width);
    EXPECT_EQ(in_force.height, expected.height);
  }
}

}  // namespace
