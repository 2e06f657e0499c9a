// The help window: caption fixed at creation, the two pages and their buttons, the
// editable memo, the pictures and the layout.
#include <gtest/gtest.h>

#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <memory>
#include <string>
#include <vector>

#include "core/board.h"
#include "dialogs/helpwindow.h"
#include "dialogs/paramsdialog.h"
#include "game/mainwindow.h"
#include "support/message_recorder.h"
#include "support/modal_scripts.h"
#include "support/temp_dir.h"
#include "utils/gamelog.h"
#include "widgets/qtaccess.h"
#include "winpaths/winpath.h"

using namespace platform::literals;

namespace {

using platform::Ansi;
using platform::Form;
using platform::Text;
using Unit3::TForm3;

// What the memo must hold for page 0, one entry per line with no line breaks inside. The last
// entry is a single long line built from adjacent literals: wrapping on screen must not split it,
// and the edit test appends to it.
const std::vector<Text> kRules = {
    "Игра \"Клетоград\""_ansi,
    ""_ansi,
    "Цель игры: расположить квадраты в порядке возрастания."_ansi,
    ""_ansi,
    "Правила игры:"_ansi,
    "Щелкнув кнопкой мыши по клетке, ее можно сдвинуть на новое свободное место. В "
    "диалоговом окне \"Параметры\" Вы можете изменить количество свободных клеток, "
    "размер поля."_ansi,
};

// Gives each test a newly built help window over a default game. The parameters and the page index
// live outside the window, in Unit1 and Unit3, so a test that changes them affects whatever runs
// later in the same process unless SetUp puts them back.
class HelpWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    Unit1::ResetGameState();
    // One free cell on an 8 by 8 field leaves 8*8 - 1 = 63 tiles, the number the caption tests
    // expect. This has to come before the window is built, because the caption takes the count at
    // construction.
    Unit1::SetParameters(1, 8, 8);
    form_ = std::make_unique<TForm3>();
  }

  // Lines of the memo as Memo1 holds them.
  std::vector<Text> Shown() const { return form_->Memo1->Lines(); }

  // Owned by the fixture and kept across several ShowModal calls within one test, which is what
  // lets tests check what survives a close.
  std::unique_ptr<TForm3> form_;
};

TEST_F(HelpWindow, OpensOnTheRulesPageWithTheDefaultTileCount) {
  EXPECT_EQ(form_->Caption(), "Справка по программе \"Игра в 63\""_ansi);
  // An earlier test in the same process may leave this index at 1, as ThePageShownLastIsShownAgain
  // does, so the check also covers starting over at page 0.
  EXPECT_EQ(Unit3::HelpPageIndex, 0);
  EXPECT_EQ(Shown(), kRules);
}

TEST_F(HelpWindow, PagesAreLinesSeparatedByBareCarriageReturns) {
  // The stored form of a page uses '\r' alone between lines. A trailing '\r' would show as an
  // extra empty line at the end of the memo. The back() call needs every page to be non-empty.
  for (const Text& page : Unit3::HelpPages) {
    EXPECT_EQ(page.find('\n'), Text::npos);
    EXPECT_NE(page.back(), '\r');
  }
  const std::vector<Text> about = {
      "Автор этой программы:"_ansi,
      "Команда разработчиков игры «Клетоград»"_ansi,
      ""_ansi,
      "Свойства этой программы:"_ansi,
      "Дата создания: 21.08.2008"_ansi,
      "Дата изменения: 10.09.2008"_ansi,
  };
  // Calls the handler directly, so this test depends neither on the window being shown nor on
  // mouse events being delivered.
  form_->BitBtn3Click();
  EXPECT_EQ(Shown(), about);
}

TEST_F(HelpWindow, CaptionStaysAfterTheParametersChange) {
  testsupport::TempDir dir;
  ASSERT_TRUE(dir.isValid());
  // The log is set up before the dialog runs: Utils::AppendLine throws when its file does not
  // exist. The name must be a Windows path, so the host path is converted first.
  Unit1::LogFileName =
      platform::ToWindowsPath(dir.filePath(QStringLiteral("log.txt")).toStdString()).value();
  Utils::CreateEmptyFile(Unit1::LogFileName);
  Unit2::TForm2 params;
  // Scripts are queued before ShowModal because that call blocks; the script then acts on the open
  // window and must also end it, or ShowModal would not return.
  testsupport::PushModalScript([&](Form&) {
    // Only the first element names std::pair; it fixes the list's element type, and the braced
    // pairs after it convert to that. The values are 3 free cells on a 10 by 10 field.
    for (auto [edit, text] :
         {std::pair{params.Edit1, "3"}, {params.Edit2, "10"}, {params.Edit3, "10"}}) {
      // Selecting the old text first makes the typed digits replace it instead of being inserted
      // into it.
      platform::QtOf(edit)->selectAll();
      QTest::keyClicks(platform::QtOf(edit), text);
    }
    QTest::mouseClick(platform::QtOf(params.Button1), Qt::LeftButton);
  });
  params.ShowModal();
  // 10*10 - 3 = 97. An assertion, since the caption checks below prove nothing if the new
  // parameters were not taken.
  ASSERT_EQ(Unit1::TileCount(), 97);
  // This window was built in SetUp while the count was 63, and showing it now must not recompute
  // the caption.
  testsupport::PushModalScript([&](Form&) {
    EXPECT_EQ(form_->Caption(), "Справка по программе \"Игра в 63\""_ansi);
    platform::QtOf(form_)->close();
  });
  form_->ShowModal();
  // A window created now would name the new count: the caption is computed only once.
  TForm3 later;
  EXPECT_EQ(later.Caption(), "Справка по программе \"Игра в 97\""_ansi);
}

// With two pages, going forward and going back both amount to a switch, so neither button stops at
// an end. The six steps press each button from each page at least once.
TEST_F(HelpWindow, EachPageButtonSwitchesToTheOtherPage) {
  struct Step {
    platform::BitBtn* button;
    int page;
  } steps[] = {{form_->BitBtn3, 1}, {form_->BitBtn3, 0}, {form_->BitBtn2, 1},
               {form_->BitBtn2, 0}, {form_->BitBtn2, 1}, {form_->BitBtn3, 0}};
  for (const Step& s : steps) {
    QTest::mouseClick(platform::QtOf(s.button), Qt::LeftButton);
    EXPECT_EQ(Unit3::HelpPageIndex, s.page);
    // The memo returns "\r\n" where the page holds a bare '\r', so the expected text is converted
    // first. Each '\n' goes in right after its '\r' and the search resumes at p + 2, past both:
    // "a\rb" is found at 1, becomes "a\r\nb", and the search goes on from 3. Two '\r' in a row, an
    // empty line, are both converted.
    EXPECT_EQ(form_->Memo1->GetText(), [&] {
      Text t = Unit3::HelpPages[static_cast<size_t>(s.page)];
      for (size_t p = t.find('\r'); p != Text::npos; p = t.find('\r', p + 2))
        t.insert(p + 1, "\n"_ansi);
      return t;
    }());
  }
}

TEST_F(HelpWindow, MemoEditsSurviveACloseAndGoOnAPageChange) {
  testsupport::PushModalScript([&](Form&) {
    platform::QtOf(form_->Memo1)->setFocus();
    // Ctrl+End puts the caret after the last character, so the typed text lands at the end of the
    // long rules line.
    QTest::keyClick(platform::QtOf(form_->Memo1), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(platform::QtOf(form_->Memo1), " xyz");
    QTest::mouseClick(platform::QtOf(form_->BitBtn1), Qt::LeftButton);  // "Закрыть"
  });
  form_->ShowModal();
  EXPECT_FALSE(platform::QtOf(form_)->isVisible());
  // The second showing uses the same window object, so the edited text must still be there with
  // the page index unchanged.
  testsupport::PushModalScript([&](Form&) {
    std::vector<Text> edited = kRules;
    edited.back() += " xyz"_ansi;
    EXPECT_EQ(Shown(), edited);
    EXPECT_EQ(Unit3::HelpPageIndex, 0);
    // Going to the other page and back loads the page text afresh, which discards the edit.
    QTest::mouseClick(platform::QtOf(form_->BitBtn3), Qt::LeftButton);
    QTest::mouseClick(platform::QtOf(form_->BitBtn2), Qt::LeftButton);
    EXPECT_EQ(Shown(), kRules);
    platform::QtOf(form_)->close();  // through the frame
  });
  form_->ShowModal();
}

// Closing leaves the page index alone: the second showing opens on page 1 with its text, not on
// the rules.
TEST_F(HelpWindow, ThePageShownLastIsShownAgain) {
  testsupport::PushModalScript([&](Form&) {
    QTest::mouseClick(platform::QtOf(form_->BitBtn3), Qt::LeftButton);
    platform::QtOf(form_)->close();
  });
  form_->ShowModal();
  testsupport::PushModalScript([&](Form&) {
    EXPECT_EQ(Unit3::HelpPageIndex, 1);
    EXPECT_EQ(Shown().front(), "Автор этой программы:"_ansi);
    QTest::mouseClick(platform::QtOf(form_->BitBtn1), Qt::LeftButton);
  });
  form_->ShowModal();
}

TEST_F(HelpWindow, MemoRefusesForeignCharacters) {
  form_->Memo1->SetText(""_ansi);
  // The character is passed as the event's text with an unknown key code, since neither letter has
  // an ASCII key for keyClicks to press. The Cyrillic letter must be kept and the CJK one dropped
  // without a substitute, while Return still gives "\r\n".
  QTest::sendKeyEvent(QTest::Click, platform::QtOf(form_->Memo1), Qt::Key_unknown,
                      QStringLiteral("ж"), Qt::NoModifier);
  QTest::sendKeyEvent(QTest::Click, platform::QtOf(form_->Memo1), Qt::Key_unknown,
                      QStringLiteral("日"), Qt::NoModifier);
  QTest::keyClick(platform::QtOf(form_->Memo1), Qt::Key_Return);
  QTest::keyClicks(platform::QtOf(form_->Memo1), "a");
  EXPECT_EQ(form_->Memo1->GetText(), "ж\r\na"_ansi);
}

TEST_F(HelpWindow, LayoutFollowsTheDesign) {
  EXPECT_EQ(form_->OuterWidth(), 411);
  EXPECT_EQ(form_->OuterHeight(), 302);
  EXPECT_EQ(form_->Style(), platform::BorderStyle::Sizeable);
  struct Placed {
    QWidget* widget;
    QRect bounds;
  } placed[] = {
      {platform::QtOf(form_->Image1), {8, 8, 101, 101}},
      {platform::QtOf(form_->BitBtn1), {8, 128, 105, 33}},
      {platform::QtOf(form_->Memo1), {120, 8, 273, 249}},
      {platform::QtOf(form_->BitBtn2), {8, 192, 105, 25}},
      {platform::QtOf(form_->BitBtn3), {8, 232, 105, 25}},
  };
  for (const Placed& p : placed) {
    // Geometry is relative to the parent, so the bounds below mean client area coordinates only if
    // the parent is the client widget.
    EXPECT_EQ(p.widget->parentWidget(), platform::QtOf(form_->Client()));
    EXPECT_EQ(p.widget->geometry(), p.bounds) << p.widget->metaObject()->className();
  }
  EXPECT_EQ(form_->BitBtn1->Caption(), "Закрыть"_ansi);
  EXPECT_EQ(form_->BitBtn2->Caption(), "Назад"_ansi);
  EXPECT_EQ(form_->BitBtn3->Caption(), "Далее"_ansi);
  EXPECT_FALSE(platform::QtOf(form_->Memo1)->isReadOnly());
  EXPECT_EQ(platform::QtOf(form_->Memo1)->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(platform::QtOf(form_->Memo1)->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  // Qt reports -1 here for a font sized in points, so this also requires the size to be set in
  // pixels.
  EXPECT_EQ(platform::QtOf(form_->Memo1)->font().pixelSize(), 16);
}

TEST_F(HelpWindow, TabOrderIsCloseMemoBackNext) {
  testsupport::PushModalScript([&](Form&) {
    platform::QtOf(form_->BitBtn1)->setFocus();
    std::vector<QWidget*> visited{platform::QtOf(form_)->focusWidget()};
    // Four Tab presses over three buttons and the memo give five entries, the last being the first
    // button again. A memo that took Tab as text would keep the focus and appear twice in a row.
    for (int i = 0; i < 4; ++i) {
      QTest::keyClick(platform::QtOf(form_)->focusWidget(), Qt::Key_Tab);
      visited.push_back(platform::QtOf(form_)->focusWidget());
    }
    EXPECT_EQ(visited,
              (std::vector<QWidget*>{platform::QtOf(form_->BitBtn1), platform::QtOf(form_->Memo1),
                                     platform::QtOf(form_->BitBtn2), platform::QtOf(form_->BitBtn3),
                                     platform::QtOf(form_->BitBtn1)}));
    platform::QtOf(form_)->close();
  });
  form_->ShowModal();
}

TEST_F(HelpWindow, LongRulesLineWrapsAndTheCaretReachesTheEnd) {
  // The text is laid out at the memo's real width once the window is shown; the line count below
  // depends on that.
  platform::QtOf(form_)->show();
  QPlainTextEdit* memo = platform::QtOf(form_->Memo1);
  QTextBlock last = memo->document()->lastBlock();
  EXPECT_GT(last.layout()->lineCount(), 3) << "the long rules line wraps at the memo's width";
  // Without scroll bars the caret still brings every line into view.
  memo->setFocus();
  QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
  // A separate cursor placed at the document's end tells where that end lies, whatever the memo's
  // own caret did. Its rectangle is in viewport coordinates, so it falls between 0 and the
  // viewport height only if the memo has scrolled there.
  QTextCursor end(memo->document());
  end.movePosition(QTextCursor::End);
  EXPECT_LE(memo->cursorRect(end).bottom(), memo->viewport()->height());
  EXPECT_GE(memo->cursorRect(end).top(), 0);
}

// The numerals of the help pictures, 14 pixels tall ('#' is red).
const std::vector<std::string> kNumeralOne = {"....##", "...###", "..####", ".##.##", "##..##",
                                              "....##", "....##", "....##", "....##", "....##",
                                              "....##", "....##", "....##", "....##"};
const std::vector<std::string> kNumeralTwo = {
    "..#####..", ".##...##.", "##.....##", ".......##", ".......##", "......##.", ".....##..",
    "....##...", "...##....", "..##.....", ".##......", "##.......", "#########", "#########"};
const std::vector<std::string> kNumeralThree = {
    ".#######.", "##.....##", ".......##", ".......##", ".......##", "......##.", "...####..",
    "...####..", "......##.", ".......##", ".......##", ".......##", "##.....##", ".#######."};

// The red pixels of the picture inside the rectangle, as rows of '#' and '.'.
std::vector<std::string> RedIn(const QImage& picture, const QRect& area) {
  std::vector<std::string> rows;
  // QRect's bottom() and right() are the last row and column inside the rectangle, hence <= in
  // both loops.
  for (int y = area.top(); y <= area.bottom(); ++y) {
    std::string row;
    for (int x = area.left(); x <= area.right(); ++x) {
      // Only the exact opaque red counts; a blended shade at an edge would read as '.' and fail
      // the comparison.
      row += picture.pixel(x, y) == qRgb(255, 0, 0) ? '#' : '.';
    }
    rows.push_back(row);
  }
  return rows;
}

// Where the numeral's own rows put red into a rectangle of the given size.
std::vector<std::string> Placed(const std::vector<std::string>& numeral, QSize size, QPoint at) {
  std::vector<std::string> rows(static_cast<size_t>(size.height()),
                                std::string(static_cast<size_t>(size.width()), '.'));
  for (size_t y = 0; y < numeral.size(); ++y) {
    for (size_t x = 0; x < numeral[y].size(); ++x) {
      // There is no bounds check: offset plus numeral must fit the given size. The 6 by 14 numeral
      // one at (4, 5) fills columns 4 to 9 and rows 5 to 18 of the 16 by 25 glyph.
      rows[y + static_cast<size_t>(at.y())][x + static_cast<size_t>(at.x())] = numeral[y][x];
    }
  }
  return rows;
}

TEST_F(HelpWindow, TheSampleFieldShows3And2Over1AndTheCloseButtonARed1) {
  // A 2 x 2 field: 3 top left, 2 top right, 1 bottom left, each numeral 4 pixels in from
  // the cell's left line and 8 down from its top line; the free cell bottom right.
  const QImage field = platform::QtOf(form_->Image1)->Picture();
  ASSERT_EQ(field.size(), QSize(101, 101));
  struct Cell {
    QPoint corner;
    const std::vector<std::string>* numeral;
  } cells[] = {{{0, 0}, &kNumeralThree},
               {{50, 0}, &kNumeralTwo},
               {{0, 50}, &kNumeralOne},
               {{50, 50}, nullptr}};
  for (const Cell& c : cells) {
    SCOPED_TRACE(testing::Message() << c.corner.x() << "," << c.corner.y());
    // Starts one pixel past the cell's top and left lines and stops before the next ones: the cell
    // at (50, 0) covers x 51 to 99 and y 1 to 49.
    const QRect interior(c.corner + QPoint(1, 1), QSize(49, 49));
    const std::vector<std::string> none = Placed({}, interior.size(), {});
    // The offset (3, 7) is the 4 and 8 pixels from the cell's lines, less the one pixel by which
    // the interior starts later. Comparing the whole interior also catches stray red outside the
    // numeral.
    EXPECT_EQ(RedIn(field, interior),
              c.numeral ? Placed(*c.numeral, interior.size(), {3, 7}) : none);
  }
  // The close button: a red 1 on the transparent silver ground, 4 in and 5 down.
  const QImage close = platform::QtOf(form_->BitBtn1)->Glyph();
  ASSERT_EQ(close.size(), QSize(16, 25));
  EXPECT_EQ(RedIn(close, close.rect()), Placed(kNumeralOne, close.size(), {4, 5}));
}

TEST_F(HelpWindow, PicturesAreDrawnToTheirDescriptions) {
  const QRgb red = qRgb(255, 0, 0), silver = qRgb(192, 192, 192), white = qRgb(255, 255, 255),
             black = qRgb(0, 0, 0);
  const QImage field = platform::QtOf(form_->Image1)->Picture();
  ASSERT_EQ(field.size(), QSize(101, 101));
  // Two cells of 50 pixels and a closing line make 101, so the grid lines lie at 0, 50 and 100.
  // Each is sampled every 5 pixels, down and across.
  for (int k : {0, 50, 100}) {
    for (int t = 0; t <= 100; t += 5) {
      EXPECT_EQ(field.pixel(k, t), black);
      EXPECT_EQ(field.pixel(t, k), black);
    }
  }
  EXPECT_EQ(field.pixel(75, 75), white);  // the free cell
  struct Tile {
    int x, y;
  } tiles[] = {{0, 0}, {50, 0}, {0, 50}};
  for (const Tile& t : tiles) {
    // The point 40 in and 40 down is well clear of the numeral, which ends by column 12 and row 21
    // of its cell, so it shows the tile's ground.
    EXPECT_EQ(field.pixel(t.x + 40, t.y + 40), silver);
    int reds = 0;
    for (int y = t.y + 1; y < t.y + 50; ++y) {
      for (int x = t.x + 1; x < t.x + 50; ++x) reds += field.pixel(x, y) == red ? 1 : 0;
    }
    EXPECT_GT(reds, 20) << "a red number on the tile";
  }

  struct Glyph {
    const platform::BitBtn* button;
    QSize size;
    QRgb transparent, ink;
  } glyphs[] = {{form_->BitBtn1, {16, 25}, silver, red},
                {form_->BitBtn2, {15, 15}, white, qRgb(0, 128, 0)},
                {form_->BitBtn3, {15, 15}, white, qRgb(0, 0, 255)}};
  for (const Glyph& g : glyphs) {
    const QImage glyph = platform::QtOf(g.button)->Glyph();
    EXPECT_EQ(glyph.size(), g.size);
    EXPECT_EQ(platform::QtOf(g.button)->TransparentColour(), g.transparent);
    // The corner pixel belongs to the ground, so it must be fully transparent in the glyph as
    // shown, though the source glyph holds an opaque colour there.
    EXPECT_EQ(qAlpha(platform::QtOf(g.button)->ShownGlyph().pixel(0, 0)), 0);
    // Drawn in its ink on its transparent ground, nothing else.
    int ink = 0, other = 0;
    for (int y = 0; y < glyph.height(); ++y) {
      for (int x = 0; x < glyph.width(); ++x) {
        const QRgb pixel = glyph.pixel(x, y);
        ink += pixel == g.ink ? 1 : 0;
        other += pixel != g.ink && pixel != g.transparent ? 1 : 0;
      }
    }
    EXPECT_GT(ink, 0);
    EXPECT_EQ(other, 0);
  }
  // The arrows: head 1 to 15 pixels wide over 8 rows, shaft 9 wide over 7 rows.
  const QImage up = platform::QtOf(form_->BitBtn2)->Glyph();
  const QImage down = platform::QtOf(form_->BitBtn3)->Glyph();
  for (int row = 0; row < 15; ++row) {
    int up_width = 0, down_width = 0;
    for (int x = 0; x < 15; ++x) {
      up_width += up.pixel(x, row) == qRgb(0, 128, 0) ? 1 : 0;
      // The down arrow is read from its bottom row up, so row 0 is the tip of both arrows and one
      // expected width serves the two.
      down_width += down.pixel(x, 14 - row) == qRgb(0, 0, 255) ? 1 : 0;
    }
    // The head widens by two pixels a row, from 1 at row 0 to 1 + 2*7 = 15 at row 7; rows 8 to 14
    // are the shaft.
    int expected = row < 8 ? 1 + 2 * row : 9;
    EXPECT_EQ(up_width, expected) << row;
    EXPECT_EQ(down_width, expected) << row;
  }
}

}  // namespace
