// The parameters dialog driven through its real controls: typed entries, the order of
// the tests and their messages, storing, the log line, the arrows and the layout.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QImage>
#include <QInputMethodEvent>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <memory>
#include <string>

#include "core/board.h"
#include "dialogs/paramsdialog.h"
#include "game/mainwindow.h"
#include "support/message_recorder.h"
#include "support/modal_scripts.h"
#include "support/temp_dir.h"
#include "support/textfiles.h"
#include "text/convert.h"
#include "text/errors.h"
#include "utils/gamelog.h"
#include "widgets/application.h"
#include "widgets/qtaccess.h"
#include "widgets/qtext.h"
#include "winpaths/winpath.h"

using namespace platform::literals;

namespace {

using platform::Ansi;
using platform::Form;
using platform::Text;
using Unit2::TForm2;

// Types text key by key; characters outside Latin-1 arrive as key events that carry only
// their text, as from a national keyboard layout.
void KeyClicks(QWidget* widget, const QString& text) {
  for (QChar c : text) {
    // keyClick takes a char, so characters from 0x80 on go the other way: "1日0" becomes a click, a
    // text event and a click.
    if (c.unicode() < 0x80) {
      QTest::keyClick(widget, static_cast<char>(c.unicode()));
    } else {
      QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
  }
}

// Builds the dialog without the main window or its menu, over a log file of its own. A test either
// works on the controls directly or queues a script and calls ShowModal, which returns once the
// script has had the dialog closed. Stored values are read from the globals in Unit1. form_ is the
// last member and so is destroyed first.
class ParamsDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    Unit1::ResetGameState();
    ASSERT_TRUE(dir_.isValid());
    log_host_ = dir_.filePath(QStringLiteral("game.txt")).toStdString();
    Unit1::LogFileName = platform::ToWindowsPath(log_host_).value();
    // Writing a log line needs the file to exist; LogFailureAfterStoringKeepsTheDialogOpen points
    // to a missing one to make it fail.
    Utils::CreateEmptyFile(Unit1::LogFileName);
    // The error report for oversized numbers carries this title as its caption. It is fixed here
    // and does not follow the 8 by 8 field set below.
    platform::Application::Instance().SetTitle("Игра в 15"_ansi);
    Unit1::SetParameters(1, 8, 8);
    form_ = std::make_unique<TForm2>();
  }

  Text Log() const { return testsupport::ReadText(log_host_).value_or(Text()); }

  // Replaces an edit's text by typing: select all, erase, type.
  static void Type(platform::Edit* edit, const QString& text) {
    QTest::keyClick(platform::QtOf(edit), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(platform::QtOf(edit), Qt::Key_Backspace);
    // Ten thousand digits, for example, become 9990 pasted and 10 typed. An empty text types
    // nothing and leaves the edit erased.
    if (text.size() > 100) {
      // Long texts are pasted (typing them would redo the line layout per key), all but
      // the last characters, which are typed.
      QApplication::clipboard()->setText(text.left(text.size() - 10));
      QTest::keyClick(platform::QtOf(edit), Qt::Key_V, Qt::ControlModifier);
      KeyClicks(platform::QtOf(edit), text.right(10));
    } else {
      KeyClicks(platform::QtOf(edit), text);
    }
  }

  // Shows the dialog modally; the script types the three entries, then presses Enter
  // in the third edit. Answers whether the click asked the dialog to close. A dialog
  // left open is closed through its frame, as the player would.
  bool Confirm(const QString& e1, const QString& e2, const QString& e3) {
    bool closed = false;
    // Queued first because ShowModal does not return until the dialog closes; for the same reason
    // the references the script captures are still valid when it runs.
    testsupport::PushModalScript([&](Form& shown) {
      EXPECT_EQ(&shown, form_.get());
      Type(form_->Edit1, e1);
      Type(form_->Edit2, e2);
      Type(form_->Edit3, e3);
      QTest::keyClick(platform::QtOf(form_->Edit3), Qt::Key_Return);
      // A close request sets the modal result; a failed test leaves it unset.
      closed = form_->ModalResult() != platform::kNoModalResult;
      // The answer is taken before this close, so that closing by the frame cannot pass for a
      // confirmation. Without the close, ShowModal would not return after a refusal.
      if (!closed) platform::QtOf(form_)->close();
    });
    form_->ShowModal();
    return closed;
  }

  testsupport::TempDir dir_;
  std::string log_host_;
  std::unique_ptr<TForm2> form_;
};

// One refused input: what goes into the three edits, and the caption and text of the single
// message it must bring up.
struct BadInput {
  const char* name;
  QString e1, e2, e3;
  const char* caption;  // UTF-8
  const char* text;     // UTF-8
};

const char* const kFree = "Ввод количества свободных клеток";
const char* const kWidth = "Ввод ширины поля";
const char* const kHeight = "Ввод высоты поля";
// Each entry has three messages: 1 for an empty text, 2 for a character that is no digit, 3 for a
// number out of range. C, W and H go with free cells, width and height.
const char* const kC1 = "Пожалуйста, введите количество свободных клеток в диапазоне от 1 до 3";
const char* const kC2 =
    "Введенное Вами количество свободных клеток неверно: оно содержит другие символы";
const char* const kC3 = "Количество свободных клеток должно быть в диапазоне от 1 до 3";
const char* const kW1 = "Пожалуйста, введите ширину поля в диапазоне от 3 до 10";
const char* const kW2 = "Введенная Вами ширина поля неверна: она содержит другие символы";
const char* const kW3 = "Ширина поля должна быть в диапазоне от 3 до 10";
const char* const kH1 = "Пожалуйста, введите высоту поля в диапазоне от 3 до 10";
const char* const kH2 = "Введенная Вами высота поля неверна: она содержит другие символы";
const char* const kH3 = "Высота поля должна быть в диапазоне от 3 до 10";

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// The entries are tested from first to last, each in full before the next: empty, then other
// characters, then range. The first failure ends the testing with one message, so 4 with an empty
// width gives kC3 and not kW1. Nothing is stored until the last entry has passed.
TEST_F(ParamsDialog, EachBadEntryGivesItsMessageAndStoresNothing) {
  // Two rows differ by what the edit lets in: "б" is kept and gives kC2, while "日Ω" is dropped on
  // typing and leaves an empty text, so kC1. The largest 32-bit value still converts and ends at
  // the range message; one more is a case for the next test.
  const BadInput cases[] = {
      {"free empty", "", "8", "8", kFree, kC1},
      {"free empty wins over bad width and height", "", "x", "", kFree, kC1},
      {"free minus sign", "-1", "8", "8", kFree, kC2},
      {"free plus sign", "+1", "8", "8", kFree, kC2},
      {"free leading space", " 1", "8", "8", kFree, kC2},
      {"free trailing space", "1 ", "8", "8", kFree, kC2},
      {"free fraction", "1.5", "8", "8", kFree, kC2},
      {"free comma fraction", "1,5", "8", "8", kFree, kC2},
      {"free latin letter", "a", "8", "8", kFree, kC2},
      {"free cyrillic letter", U("б"), "8", "8", kFree, kC2},
      {"free zero", "0", "8", "8", kFree, kC3},
      {"free four", "4", "8", "8", kFree, kC3},
      {"free leading zeros above range", "0004", "8", "8", kFree, kC3},
      {"free out of range wins over bad width", "4", "", "8", kFree, kC3},
      {"only foreign characters typed leave it empty", U("日Ω"), "8", "8", kFree, kC1},
      {"width empty", "1", "", "8", kWidth, kW1},
      {"width letter", "1", "8a", "8", kWidth, kW2},
      {"width minus", "1", "-8", "8", kWidth, kW2},
      {"width two", "1", "2", "8", kWidth, kW3},
      {"width eleven", "1", "11", "8", kWidth, kW3},
      {"width largest 32-bit value", "1", "2147483647", "8", kWidth, kW3},
      {"width wins over bad height", "3", "0", "", kWidth, kW3},
      {"height empty", "1", "8", "", kHeight, kH1},
      {"height space", "1", "8", " ", kHeight, kH2},
      {"height fraction", "1", "8", "8.0", kHeight, kH2},
      {"height eleven", "1", "8", "11", kHeight, kH3},
      {"height two", "1", "8", "2", kHeight, kH3},
      {"height zeros", "1", "8", "000", kHeight, kH3},
  };
  for (const BadInput& c : cases) {
    SCOPED_TRACE(c.name);
    // These differ from the valid entries typed below, so a partial store would show: "height
    // eleven" types 1 and 8 first, and 2 and 5 must still be stored.
    Unit1::SetParameters(2, 5, 6);
    testsupport::MessageRecorder rec;
    EXPECT_FALSE(Confirm(c.e1, c.e2, c.e3)) << "the dialog must stay open";
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].caption, Ansi(c.caption));
    EXPECT_EQ(rec.calls[0].text, Ansi(c.text));
    EXPECT_EQ(rec.calls[0].type, 0u);
    EXPECT_EQ(Unit1::FreeCells, 2);
    EXPECT_EQ(Unit1::FieldWidth, 5);
    EXPECT_EQ(Unit1::FieldHeight, 6);
    EXPECT_EQ(Log(), ""_ansi);
  }
}

// Texts made of digits alone pass the character test and fail in the conversion, which raises an
// error in place of a range message. The limit is 2147483647, so 2147483648 is the first number
// that fails.
TEST_F(ParamsDialog, DigitStringsTooLargeFor32BitsGoToTheErrorReport) {
  const QString huge(10000, QLatin1Char('7'));
  struct Case {
    const char* name;
    QString e1, e2, e3;
    QString shown;  // the text the report names
  } cases[] = {
      {"eleven nines in free cells", "99999999999", "x", "", "99999999999"},
      {"ten nines in width", "1", "9999999999", "8", "9999999999"},
      {"just above the 32-bit range in height", "1", "8", "2147483648", "2147483648"},
      {"ten thousand digits in height", "1", "8", huge, huge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::MessageRecorder rec;
    EXPECT_FALSE(Confirm(c.e1, c.e2, c.e3));
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].caption, "Игра в 15"_ansi);
    // The report ends the error's message with a full stop; the error itself carries none, as the
    // StrToInt test at the end shows.
    EXPECT_EQ(rec.calls[0].text,
              '\'' + platform::FromQString(c.shown) + "' is not a valid integer value."_ansi);
    EXPECT_EQ(rec.calls[0].type, platform::MB_OK | platform::MB_ICONSTOP);
    EXPECT_EQ(Unit1::FreeCells, 1);
    EXPECT_EQ(Unit1::FieldWidth, 8);
    EXPECT_EQ(Unit1::FieldHeight, 8);
    EXPECT_EQ(Log(), ""_ansi);
  }
}

TEST_F(ParamsDialog, AcceptedEntriesAreStoredLoggedAndCloseTheDialog) {
  testsupport::MessageRecorder rec;
  EXPECT_TRUE(Confirm("03", "0010", "003"));
  EXPECT_TRUE(rec.calls.empty());
  EXPECT_EQ(Unit1::FreeCells, 3);
  EXPECT_EQ(Unit1::FieldWidth, 10);
  EXPECT_EQ(Unit1::FieldHeight, 3);
  EXPECT_EQ(Log(),
            "   Изменение параметров: Количество свободных клеток: 3; размер поля: "
            "10*3\r\n"_ansi);
  EXPECT_FALSE(platform::QtOf(form_)->isVisible());
  // The dialog is hidden, not destroyed: the typed texts are still there.
  EXPECT_EQ(form_->Edit1->GetText(), "03"_ansi);
}

// Confirming does not skip values equal to the stored ones, so the same line is written twice. One
// dialog object serves both showings.
TEST_F(ParamsDialog, UnchangedValuesStillAppendALineEveryTime) {
  const Text line =
      "   Изменение параметров: Количество свободных клеток: 1; размер поля: 8*8\r\n"_ansi;
  EXPECT_TRUE(Confirm("1", "8", "8"));
  EXPECT_TRUE(Confirm("1", "8", "8"));
  EXPECT_EQ(Log(), line + line);
}

TEST_F(ParamsDialog, ClickingTheButtonConfirmsLikeEnter) {
  testsupport::PushModalScript([&](Form&) {
    Type(form_->Edit2, "9");
    QTest::mouseClick(platform::QtOf(form_->Button1), Qt::LeftButton);
  });
  form_->ShowModal();
  EXPECT_EQ(Unit1::FieldWidth, 9);
  EXPECT_NE(Log(), ""_ansi);
}

TEST_F(ParamsDialog, EnterInAnyEditConfirms) {
  for (platform::Edit* edit : {form_->Edit1, form_->Edit2, form_->Edit3}) {
    // Key_Enter is the keypad's key, where other tests use Key_Return; both must confirm. edit is
    // captured by reference, which holds because ShowModal returns within the same round.
    testsupport::PushModalScript(
        [&](Form&) { QTest::keyClick(platform::QtOf(edit), Qt::Key_Enter); });
    form_->ShowModal();
    EXPECT_FALSE(platform::QtOf(form_)->isVisible());
  }
  const Text log = Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3);
}

TEST_F(ParamsDialog, ClosingThroughTheFrameStoresNothingAndEdit1KeepsItsText) {
  testsupport::MessageRecorder rec;
  testsupport::PushModalScript([&](Form&) {
    Type(form_->Edit1, "7");
    QTest::keyClick(platform::QtOf(form_->Edit1), Qt::Key_Return);  // C3
    // No modal result means that the dialog stays open, here after the refusal and below after
    // Escape.
    EXPECT_EQ(form_->ModalResult(), platform::kNoModalResult);
    QTest::keyClick(platform::QtOf(form_->Edit1), Qt::Key_Escape);  // does nothing
    EXPECT_EQ(form_->ModalResult(), platform::kNoModalResult);
    platform::QtOf(form_)->close();  // the frame's close box
  });
  form_->ShowModal();
  ASSERT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(rec.calls[0].text, Ansi(kC3));
  EXPECT_EQ(Unit1::FreeCells, 1);
  EXPECT_EQ(Log(), ""_ansi);
  testsupport::PushModalScript([&](Form&) {
    EXPECT_EQ(form_->Edit1->GetText(), "7"_ansi);
    platform::QtOf(form_)->close();
  });
  form_->ShowModal();
}

// The edits drop some characters on entry, in all three ways tried here, and keep the rest: from
// Ω0ж5 the Ω goes and ж stays, though ж is no digit. Refusing letters is left to the tests made on
// confirming.
TEST_F(ParamsDialog, ForeignAndControlCharactersAreRefusedWhenTypedOrPasted) {
  enum How { kKeys, kInputMethod, kPaste };
  const struct {
    How how;
    QString text;
    const char* kept;  // UTF-8
  } cases[] = {
      {kKeys, U("1日0"), "10"},
      {kInputMethod, U("1日0"), "10"},
      {kInputMethod, U("1\u007F0\u001B"), "10"},
      {kPaste, U("Ω0ж5"), "0ж5"},
      {kPaste, U("1\t0\r\n"), "10"},
      {kPaste, U("\u00011\u007F0\u001F"), "10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    SCOPED_TRACE(c.text.toStdString());
    testsupport::PushModalScript([&](Form&) {
      for (platform::Edit* edit : {form_->Edit1, form_->Edit2, form_->Edit3}) {
        Type(edit, "");
        if (c.how == kKeys) {
          KeyClicks(platform::QtOf(edit), c.text);
        } else if (c.how == kInputMethod) {
          // An input method delivers its text as one commit string and not as key events.
          QInputMethodEvent commit;
          commit.setCommitString(c.text);
          QCoreApplication::sendEvent(platform::QtOf(edit), &commit);
        } else {
          QApplication::clipboard()->setText(c.text);
          QTest::keyClick(platform::QtOf(edit), Qt::Key_V, Qt::ControlModifier);
        }
        EXPECT_EQ(edit->GetText(), Ansi(c.kept));
      }
      platform::QtOf(form_)->close();
    });
    form_->ShowModal();
  }
}

TEST_F(ParamsDialog, ArrowsStepWithinTheirRanges) {
  struct Case {
    platform::UpDown* up_down;
    platform::Edit* edit;
    int min, max, start;
  } cases[] = {
      {form_->UpDown1, form_->Edit1, 1, 3, 1},
      {form_->UpDown2, form_->Edit2, 3, 10, 8},
      {form_->UpDown3, form_->Edit3, 3, 10, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.min * 100 + c.max);
    EXPECT_EQ(c.up_down->Min(), c.min);
    EXPECT_EQ(c.up_down->Max(), c.max);
    EXPECT_EQ(c.up_down->Position(), c.start);
    EXPECT_EQ(c.edit->GetText(), platform::IntToStr(c.start));
    // Without focus of their own, the arrows leave the cursor in the edit when clicked, and Tab
    // passes them by.
    EXPECT_EQ(platform::QtOf(c.up_down)->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(platform::QtOf(c.up_down)->UpButton()->focusPolicy(), Qt::NoFocus);
    // Twelve steps are more than either range needs; the longest way, from 3 to 10, takes seven.
    for (int i = 0; i < 12; ++i)
      QTest::mouseClick(platform::QtOf(c.up_down)->UpButton(), Qt::LeftButton);
    EXPECT_EQ(c.edit->GetText(), platform::IntToStr(c.max)) << "no wrap-around at the top";
    QTest::keyClick(platform::QtOf(c.edit), Qt::Key_Down);
    EXPECT_EQ(c.edit->GetText(), platform::IntToStr(c.max - 1));
    for (int i = 0; i < 12; ++i) QTest::keyClick(platform::QtOf(c.edit), Qt::Key_Down);
    EXPECT_EQ(c.edit->GetText(), platform::IntToStr(c.min)) << "no wrap-around at the bottom";
    QTest::mouseClick(platform::QtOf(c.up_down)->DownButton(), Qt::LeftButton);
    EXPECT_EQ(c.edit->GetText(), platform::IntToStr(c.min));
    QTest::keyClick(platform::QtOf(c.edit), Qt::Key_Up);
    EXPECT_EQ(c.edit->GetText(), platform::IntToStr(c.min + 1));
  }
}

// The typed text is read again at the next step, and the result is written as a plain number: 05
// goes up to 6, not 06.
TEST_F(ParamsDialog, ArrowsStepFromATypedNumber) {
  Type(form_->Edit2, "05");
  QTest::mouseClick(platform::QtOf(form_->UpDown2)->UpButton(), Qt::LeftButton);
  EXPECT_EQ(form_->Edit2->GetText(), "6"_ansi);
  Type(form_->Edit2, "50");  // above the range: brought to 10, then stepped down
  QTest::keyClick(platform::QtOf(form_->Edit2), Qt::Key_Down);
  EXPECT_EQ(form_->Edit2->GetText(), "9"_ansi);
  Type(form_->Edit2, "abc");  // not a number: steps from the last position
  QTest::keyClick(platform::QtOf(form_->Edit2), Qt::Key_Up);
  EXPECT_EQ(form_->Edit2->GetText(), "10"_ansi);
  // Thirty nines do not fit in 32 bits, yet the step gives a number. The last position was 10, so
  // 9 comes out whether the text counts as above the range or as no number.
  Type(form_->Edit2, QString(30, QLatin1Char('9')));
  QTest::keyClick(platform::QtOf(form_->Edit2), Qt::Key_Down);
  EXPECT_EQ(form_->Edit2->GetText(), "9"_ansi);
}

TEST_F(ParamsDialog, TabVisitsTheEditsAndTheButtonOnly) {
  testsupport::PushModalScript([&](Form&) {
    platform::QtOf(form_->Edit1)->setFocus();
    // The list starts with the focused edit, so four Tab presses give five entries, the last being
    // the first edit again; the arrows must not appear.
    std::vector<QWidget*> visited{platform::QtOf(form_)->focusWidget()};
    for (int i = 0; i < 4; ++i) {
      QTest::keyClick(platform::QtOf(form_)->focusWidget(), Qt::Key_Tab);
      visited.push_back(platform::QtOf(form_)->focusWidget());
    }
    EXPECT_EQ(visited,
              (std::vector<QWidget*>{platform::QtOf(form_->Edit1), platform::QtOf(form_->Edit2),
                                     platform::QtOf(form_->Edit3), platform::QtOf(form_->Button1),
                                     platform::QtOf(form_->Edit1)}));
    platform::QtOf(form_)->close();
  });
  form_->ShowModal();
}

// Confirming stores first, then logs, then closes. When the log fails, the error skips the
// closing, and the new values 2, 9 and 7 stay in force.
TEST_F(ParamsDialog, LogFailureAfterStoringKeepsTheDialogOpen) {
  Unit1::LogFileName = platform::ToWindowsPath(log_host_ + ".missing").value();
  testsupport::MessageRecorder rec;
  EXPECT_FALSE(Confirm("2", "9", "7"));
  ASSERT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(rec.calls[0].type, platform::MB_OK | platform::MB_ICONSTOP);
  EXPECT_EQ(rec.calls[0].text.rfind("Cannot open file "_ansi, 0), 0u) << rec.calls[0].text;
  EXPECT_EQ(Unit1::FreeCells, 2);
  EXPECT_EQ(Unit1::FieldWidth, 9);
  EXPECT_EQ(Unit1::FieldHeight, 7);
}

TEST_F(ParamsDialog, LayoutFollowsTheDesign) {
  EXPECT_EQ(form_->OuterWidth(), 193);
  EXPECT_EQ(form_->OuterHeight(), 152);
  EXPECT_EQ(form_->Caption(), "Параметры"_ansi);
  EXPECT_EQ(form_->Style(), platform::BorderStyle::Sizeable);
  // Bounds are left, top, width and height in the client area. The arrows begin where their edits
  // end: 8 + 33 = 41, 72 + 33 = 105 and 128 + 33 = 161.
  struct Placed {
    QWidget* widget;
    QRect bounds;
  } placed[] = {
      {platform::QtOf(form_->Label3), {8, 8, 165, 39}},
      {platform::QtOf(form_->Edit1), {8, 56, 33, 21}},
      {platform::QtOf(form_->UpDown1), {41, 56, 16, 21}},
      {platform::QtOf(form_->Edit2), {72, 56, 33, 21}},
      {platform::QtOf(form_->UpDown2), {105, 56, 16, 21}},
      {platform::QtOf(form_->Edit3), {128, 56, 33, 21}},
      {platform::QtOf(form_->UpDown3), {161, 56, 16, 21}},
      {platform::QtOf(form_->Button1), {8, 88, 169, 25}},
  };
  for (const Placed& p : placed) {
    EXPECT_EQ(p.widget->parentWidget(), platform::QtOf(form_->Client()));
    EXPECT_EQ(p.widget->geometry(), p.bounds) << p.widget->metaObject()->className();
  }
  EXPECT_EQ(form_->Label3->GetText(),
            "Количество  Размер поля:   свободных   Ширина:     Высота: клеток:"_ansi);
  EXPECT_EQ(form_->Button1->Caption(), "Закрыть окно"_ansi);
  EXPECT_EQ(form_->DefaultButton(), form_->Button1);
}

// The heading's second line, "свободных   Ширина:     Высота:", puts "Ширина:" over the
// width edit and "Высота:" over the height edit: each begins at its edit's left edge,
// with no ink in the columns just before it.
TEST_F(ParamsDialog, HeadingPiecesStandOverTheWidthAndHeightEdits) {
  platform::QtOf(form_)->show();
  const QImage heading = platform::QtOf(form_->Label3)->grab().toImage();
  // One text line's height: the second line takes the pixel rows from line up to 2 * line - 1. The
  // check below keeps those rows inside the image.
  const int line = QFontMetrics(platform::QtOf(form_->Label3)->font()).height();
  ASSERT_GE(heading.height(), 2 * line);
  // Ink is a pixel darker than middle gray in any row of the second line, so faint edge smoothing
  // does not count.
  auto ink_in_column = [&](int x) {
    for (int y = line; y < 2 * line; ++y) {
      if (qGray(heading.pixel(x, y)) < 128) return true;
    }
    return false;
  };
  for (platform::Edit* edit : {form_->Edit2, form_->Edit3}) {
    SCOPED_TRACE(edit == form_->Edit2 ? "Edit2" : "Edit3");
    // The edge in the label's own coordinates, where the image starts: 72 - 8 = 64 for the width
    // and 128 - 8 = 120 for the height.
    const int edge = platform::QtOf(edit)->x() - platform::QtOf(form_->Label3)->x();
    // The search starts three columns early, so for the width edit ink at 61 to 63 would be found
    // and fail the lower check, while 64 to 66 pass. If no ink comes, first ends at the image's
    // width and fails the upper check.
    int first = edge - 3;
    while (first < heading.width() && !ink_in_column(first)) ++first;
    EXPECT_GE(first, edge);
    EXPECT_LE(first, edge + 2);
  }
}

TEST_F(ParamsDialog, EditsHaveNoLengthLimit) {
  // 40000 is more than 32767, the limit a QLineEdit has by default, so a limit left in place would
  // cut the text.
  const QString digits(40000, QLatin1Char('5'));
  QApplication::clipboard()->setText(digits);
  Type(form_->Edit1, "");
  QTest::keyClick(platform::QtOf(form_->Edit1), Qt::Key_V, Qt::ControlModifier);
  KeyClicks(platform::QtOf(form_->Edit1), "12");
  EXPECT_EQ(form_->Edit1->GetText(), platform::FromQString(digits) + "12"_ansi);
}

TEST(StrToInt, ConvertsDecimalTextsOrRaisesConvertError) {
  EXPECT_EQ(platform::StrToInt("0010"_ansi), 10);
  EXPECT_EQ(platform::StrToInt("2147483647"_ansi), 2147483647);
  EXPECT_EQ(platform::StrToInt("-2147483648"_ansi), -2147483647 - 1);
  EXPECT_EQ(platform::StrToInt("+7"_ansi), 7);
  // The whole text has to be a number: 1x is not read as 1, and the space in front of 1 is not
  // skipped.
  for (const Text& bad :
       {""_ansi, "-"_ansi, "+"_ansi, "2147483648"_ansi, "1x"_ansi, " 1"_ansi, "+-1"_ansi}) {
    SCOPED_TRACE(bad);
    try {
      platform::StrToInt(bad);
      ADD_FAILURE() << "no error";
    } catch (const platform::EConvertError& e) {
      EXPECT_EQ(e.Message(), '\'' + bad + "' is not a valid integer value"_ansi);
    }
  }
}

}  // namespace
