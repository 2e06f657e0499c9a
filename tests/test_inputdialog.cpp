/*
 * Drives the name entry dialog and the masked edit inside it, checking how typed and pasted text
 * is cased, cut and padded, how the dialog is laid out and left, and what is written to the log.
 * The dialog tests push a script first and then call the dialog, and the script works on the open
 * form through the Utils globals. The answer lives in Utils::InputText, which outlasts a dialog,
 * so the fixture empties it before each test. The log tests build on the same fixture, adding a
 * temporary log file and a fixed clock so that whole lines can be compared.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QTest>
#include <functional>
#include <stdexcept>

#include "base/clock.h"
#include "support/fixed_clock.h"
#include "support/message_recorder.h"
#include "support/modal_scripts.h"
#include "support/temp_dir.h"
#include "support/textfiles.h"
#include "support/type_text.h"
#include "text/errors.h"
#include "utils/inputdialog.h"
#include "widgets/controls.h"
#include "widgets/form.h"
#include "widgets/maskedit.h"
#include "widgets/messagebox.h"
#include "widgets/qtaccess.h"
#include "winpaths/winpath.h"

using namespace platform::literals;

using platform::Ansi;
using platform::Form;
using platform::Text;

namespace {

// The switches > and < take no position themselves: one upper-case c and seventeen lower-case ones
// make the 18 positions.
const Text kNameMask = ">c<ccccccccccccccccc"_ansi;

// Gives the form in which the masked edit reports its text, with unused positions as trailing
// spaces: "Иван" becomes those four characters and 14 spaces. A longer text would be cut to 18.
Text Padded(const Text& text) {
  Text t = text;
  t.resize(18, ' ');
  return t;
}

// Runs InputDialog with a script in place of its modal loop.
Text Ask(const std::function<void()>& script, const Text& prompt = "Имя:"_ansi,
         const Text& mask = kNameMask) {
  // The script has to be queued before InputDialog is called, because that call returns only after
  // the form has closed. Capturing by reference works because the script runs within this call.
  testsupport::PushModalScript([&](Form& form) {
    EXPECT_EQ(&form, Utils::InputForm);
    EXPECT_TRUE(platform::QtOf(form)->isVisible());
    script();
  });
  return Utils::InputDialog("Ввод"_ansi, prompt, mask);
}

void Type(const char* utf8) { testsupport::TypeText(platform::QtOf(Utils::InputEdit), utf8); }
void ClickOk() { QTest::mouseClick(platform::QtOf(Utils::InputOkButton), Qt::LeftButton); }
void ClickCancel() { QTest::mouseClick(platform::QtOf(Utils::InputCancelButton), Qt::LeftButton); }

class InputBox : public testing::Test {
 protected:
  void SetUp() override { Utils::InputText.clear(); }  // as at program start
  // Records the message boxes shown during one test. Each test gets a new fixture object, so none
  // carry over from another test.
  testsupport::MessageRecorder boxes_;
};

}  // namespace

TEST(MaskEdit, NameMaskCasesByPositionAndPadsTo18) {
  platform::MaskEdit edit(nullptr);
  edit.SetEditMask(kNameMask);
  EXPECT_EQ(edit.Positions(), 18);
  struct Case {
    const char* typed;
    const char* text;  // what the edit reports, before padding
  };
  // Case goes by position, not by word: in "  иВАН" a space takes the capital position, so the
  // name stays lower case. A rejected character takes no position: without the emoji the second
  // "Жук" starts at position 4 and is lowered.
  const Case cases[] = {
      {"иВАН", "Иван"},
      {"  иВАН", "  иван"},
      {"ёЖ", "Ёж"},
      {"mARY aNN", "Mary ann"},
      {"7ЯКОВ", "7яков"},
      {"о'НИЛ \"К\": 1", "О'нил \"к\": 1"},
      {"абвгдеёжзийклмнопрст", "Абвгдеёжзийклмнопр"},  // no 19th character
      {"Жук😀Жук", "Жукжук"},                           // no character outside Windows-1251
      {"№€ÆØ", "№€"},
      {"Ив\x7fан\x1b", "Иван"},  // no control character
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    platform::QtOf(edit)->clear();
    testsupport::TypeText(platform::QtOf(&edit), c.typed);
    EXPECT_EQ(edit.GetText(), Padded(Ansi(c.text)));
    // Text holds one byte for each Windows-1251 character, so Cyrillic entries measure 18 just as
    // Latin ones do.
    EXPECT_EQ(edit.GetText().size(), 18u);
  }
}

TEST(MaskEdit, PastedTextIsCutTo18PositionsAndToOneLine) {
  platform::MaskEdit edit(nullptr);
  edit.SetEditMask(kNameMask);
  // "александр " fills ten positions, which leaves eight for "сергееви". A leading tab is dropped
  // before positions are counted, so the letter after it still gets the capital.
  const std::pair<const char*, const char*> cases[] = {
      {"александр сергеевич пушкин", "Александр сергееви"},
      {"анна\r\nмария", "Анна"},
      {"\tтаб", "Таб"},
      {"\x01и\x7fв\x1fан\x7f", "Иван"},  // no control character
      {"", ""},
  };
  for (const auto& [pasted, text] : cases) {
    SCOPED_TRACE(pasted);
    platform::QtOf(edit)->clear();
    QApplication::clipboard()->setText(QString::fromUtf8(pasted));
    platform::QtOf(edit)->paste();
    EXPECT_EQ(edit.GetText(), Padded(Ansi(text)));
  }
  // Pasting into a full edit adds nothing.
  edit.SetText("абвгдеёжзийклмнопр"_ansi);
  QApplication::clipboard()->setText(QStringLiteral("xyz"));
  platform::QtOf(edit)->paste();
  // The text was set in lower case and reads back with a capital, so SetText applies the mask as
  // typing does.
  EXPECT_EQ(edit.GetText(), "Абвгдеёжзийклмнопр"_ansi);
}

TEST(MaskEdit, EditingRecasesByPosition) {
  platform::MaskEdit edit(nullptr);
  edit.SetEditMask(kNameMask);
  testsupport::TypeText(platform::QtOf(&edit), "иван");
  platform::QtOf(edit)->setCursorPosition(0);
  QTest::keyClick(platform::QtOf(&edit), Qt::Key_Delete);  // "ван" moves to position 1
  EXPECT_EQ(edit.GetText(), Padded("Ван"_ansi));
  testsupport::TypeText(platform::QtOf(&edit), "и");  // typed in front
  EXPECT_EQ(edit.GetText(), Padded("Иван"_ansi));
}

// In "<>cc>c" the pair <> switches casing off, so "aB" stays as typed, and the later > raises the
// "c" to "C". Mask characters other than c, < and > must be refused with an exception.
TEST(MaskEdit, SupportsOnlyCaseSwitchesAndAnyCharacterPositions) {
  platform::MaskEdit edit(nullptr);
  edit.SetEditMask("<>cc>c"_ansi);
  QTest::keyClicks(platform::QtOf(&edit), QStringLiteral("aBc"));
  EXPECT_EQ(edit.GetText(), "aBC"_ansi);
  for (const Text& mask : {"999"_ansi, "c;0;_"_ansi, "LLL"_ansi, "!c"_ansi, "cc\\c"_ansi}) {
    SCOPED_TRACE(mask);
    EXPECT_THROW(edit.SetEditMask(mask), std::invalid_argument);
  }
  edit.SetEditMask(""_ansi);  // a plain edit
  QTest::keyClicks(platform::QtOf(&edit), QStringLiteral("Any Length At All, 25 ch"));
  EXPECT_EQ(edit.GetText(), "Any Length At All, 25 ch"_ansi);
}

TEST_F(InputBox, LayoutFollowsTheMeasuredPrompt) {
  struct Case {
    const char* what;
    Text prompt;
    // The label's size depends on the host's fonts, so each case states only a range for it. The
    // exact checks below are then worked out from the measured size.
    std::function<bool(int lw, int lh)> holds;
  };
  Text words;
  // Ten characters repeated 40 times, far too long for one line within 700 pixels.
  for (int i = 0; i < 40; ++i) words += "подсказка "_ansi;
  const Case cases[] = {
      {"short: form 200 wide", "Имя:"_ansi, [](int lw, int) { return lw <= 175; }},
      {"one line wider than 175", "В поле ввода введите, пожалуйста, Ваше полное имя:"_ansi,
       [](int lw, int) { return lw > 175; }},
      {"wraps at 700", words,
       [](int lw, int lh) {
         return lw > 175 && lw <= 700 &&
                lh >= 2 * QFontMetrics(platform::QtOf(Utils::InputLabel)->font()).height();
       }},
      {"several lines", "один\rдва\rтри"_ansi, [](int lw, int lh) { return lw <= 175 && lh > 30; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ask(
        [&] {
          const int lw = platform::QtOf(Utils::InputLabel)->width();
          const int lh = platform::QtOf(Utils::InputLabel)->height();
          EXPECT_TRUE(c.holds(lw, lh)) << "LW " << lw << " LH " << lh;
          EXPECT_EQ(platform::QtOf(Utils::InputLabel)->pos(), QPoint(10, 10));
          // The form is 25 wider than the label but at least 200, so 175 is the widest label that
          // keeps the minimum: 175 gives 200, and 300 gives 325.
          const int w = std::max(200, lw + 25);
          Form* form = Utils::InputForm;
          EXPECT_EQ(form->OuterWidth(), w);
          EXPECT_EQ(form->OuterHeight(), lh + 120);
          EXPECT_EQ(platform::QtOf(Utils::InputOkButton)->geometry(),
                    QRect(w / 2 - 85, lh + 50, 75, 25));
          EXPECT_EQ(platform::QtOf(Utils::InputCancelButton)->geometry(),
                    QRect(w / 2 + 5, lh + 50, 75, 25));
          EXPECT_EQ(platform::QtOf(Utils::InputEdit)->pos(), QPoint(w / 2 - 60, lh + 20));
          EXPECT_EQ(platform::QtOf(Utils::InputEdit)->width(), 121);
          EXPECT_EQ(form->Caption(), "Ввод"_ansi);
          EXPECT_EQ(form->Style(), platform::BorderStyle::Dialog);
          // Leaves by Cancel because OK on an empty entry would bring up the refusal message.
          ClickCancel();
        },
        c.prompt);
  }
}

// Plain numbers check the layout apart from the formulas used above: with a width of 200, OK is at
// 100 - 85 = 15, Cancel at 100 + 5 = 105 and the edit at 100 - 60 = 40.
TEST_F(InputBox, ShortPromptGivesTheEdgeCasePositions) {
  Ask([] {
    EXPECT_EQ(Utils::InputForm->OuterWidth(), 200);
    EXPECT_EQ(platform::QtOf(Utils::InputOkButton)->x(), 15);
    EXPECT_EQ(platform::QtOf(Utils::InputCancelButton)->x(), 105);
    EXPECT_EQ(platform::QtOf(Utils::InputEdit)->x(), 40);
    ClickCancel();
  });
}

TEST_F(InputBox, TheEditHasTheFocusThenOkThenCancel) {
  Ask([] {
    QWidget* edit = platform::QtOf(Utils::InputEdit);
    // Asks the form for its focus widget, which does not depend on the window being the active one
    // on the host.
    EXPECT_EQ(platform::QtOf(Utils::InputForm)->focusWidget(), edit);
    EXPECT_EQ(edit->nextInFocusChain(), platform::QtOf(Utils::InputOkButton));
    EXPECT_EQ(platform::QtOf(Utils::InputOkButton)->nextInFocusChain(),
              platform::QtOf(Utils::InputCancelButton));
    ClickCancel();
  });
}

TEST_F(InputBox, WaysOut) {
  struct Case {
    const char* what;
    std::function<void()> act;
    Text result;
  };
  // The returned answer has the spaces at both ends removed, unlike the edit's own padded text.
  // Casing comes first, so "  иВАН" returns "иван" and not "Иван".
  const Case cases[] = {
      {"OK returns the entry",
       [] {
         Type("иВАН");
         ClickOk();
       },
       "Иван"_ansi},
      {"Enter in the edit presses OK",
       [] {
         Type("пЁТР");
         QTest::keyClick(platform::QtOf(Utils::InputEdit), Qt::Key_Return);
       },
       "Пётр"_ansi},
      {"two leading spaces keep the lower case",
       [] {
         Type("  иВАН");
         ClickOk();
       },
       "иван"_ansi},
      {"spaces between words stay",
       [] {
         Type("анна  мАРИЯ ");
         ClickOk();
       },
       "Анна  мария"_ansi},
      {"\":\" and quotes as typed",
       [] {
         Type("д'АРТАНЬЯН: \"Х\"");
         ClickOk();
       },
       "Д'артаньян: \"х\""_ansi},
      {"Отмена returns the unchanged answer",
       [] {
         Type("иван");
         ClickCancel();
       },
       ""_ansi},
      {"the close box likewise",
       [] {
         Type("иван");
         platform::QtOf(Utils::InputForm)->close();
       },
       ""_ansi},
      {"Esc does nothing",
       [] {
         Type("иван");
         // A plain QDialog closes on Esc, so this checks that the form stays open and keeps the
         // entry for the OK press that follows.
         QTest::keyClick(platform::QtOf(Utils::InputEdit), Qt::Key_Escape);
         EXPECT_TRUE(platform::QtOf(Utils::InputForm)->isVisible());
         ClickOk();
       },
       "Иван"_ansi},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, the cancelling cases would return the name accepted by the case before them.
    Utils::InputText.clear();
    EXPECT_EQ(Ask(c.act), c.result);
    EXPECT_EQ(Utils::InputText, c.result);
    // The form is hidden but still exists after the dialog returns, so the global pointer can be
    // used here.
    EXPECT_FALSE(platform::QtOf(Utils::InputForm)->isVisible());
  }
  EXPECT_TRUE(boxes_.calls.empty());
}

TEST_F(InputBox, BlankEntryIsRefusedWithAMessageAndTheBoxStaysOpen) {
  for (const char* typed : {"", "   ", "                  "}) {
    SCOPED_TRACE(std::string("\"") + typed + "\"");
    boxes_.calls.clear();
    Text result = Ask([&] {
      Type(typed);
      ClickOk();
      // A failed ASSERT leaves only the script, not the test. It has to come before calls[0] is
      // read, which needs an entry to be there.
      ASSERT_EQ(boxes_.calls.size(), 1u);
      EXPECT_EQ(boxes_.calls[0].text, "Пожалуйста, введите требуемые данные"_ansi);
      EXPECT_EQ(boxes_.calls[0].caption, "Ввод"_ansi);
      EXPECT_EQ(boxes_.calls[0].type, platform::MB_OK);
      EXPECT_TRUE(platform::QtOf(Utils::InputForm)->isVisible());
      EXPECT_EQ(Utils::InputEdit->GetText(), Padded(Ansi(typed)));  // unchanged
      ClickCancel();
    });
    EXPECT_EQ(result, Text());
  }
}

// InputText is deliberately not cleared between these dialogs. The second one returns "Иван"
// although "пётр" was typed, because only an OK press stores the entry.
TEST_F(InputBox, CancelReturnsWhatTheLatestOkPressLeft) {
  EXPECT_EQ(Ask([] {
              Type("иван");
              ClickOk();
            }),
            "Иван"_ansi);
  EXPECT_EQ(Ask([] {
              Type("пётр");
              ClickCancel();
            }),
            "Иван"_ansi);
  // A blank OK press in between empties the answer.
  EXPECT_EQ(Ask([] {
              ClickOk();
              ClickCancel();
            }),
            Text());
}

class AskName : public InputBox {
 protected:
  // The log starts with one line, so the tests can tell appending from overwriting. The file is
  // closed before the dialog runs, so that line is already written out.
  void SetUp() override {
    InputBox::SetUp();
    ASSERT_TRUE(dir_.isValid());
    host_ = dir_.filePath(QStringLiteral("log.txt"));
    QFile file(host_);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old line\r\n");
    file.close();
    // The same file under two names: the tests read it by its host path, while AskPlayerName is
    // given the Windows form.
    log_ = *platform::ToWindowsPath(host_.toStdString());
  }
  Text Log() const {
    std::optional<Text> text = testsupport::ReadText(host_.toStdString());
    EXPECT_TRUE(text.has_value());
    return text.value_or(Text());
  }
  testsupport::TempDir dir_;
  QString host_;
  Text log_;
  // Day, month, hour, minute and second are all single digits, so the expected lines also prove
  // the zero padding, and day and month differ to prove their order.
  testsupport::FixedClock clock_{platform::DateTime{2026, 3, 8, 9, 5, 7}};
};

TEST_F(AskName, AsksWithItsPromptAndWritesTheSignInLine) {
  testsupport::PushModalScript([](Form&) {
    EXPECT_EQ(Utils::InputForm->Caption(), "Ввод имени"_ansi);
    EXPECT_EQ(Utils::InputLabel->GetText(), "В поле ввода введите Ваше имя:"_ansi);
    EXPECT_EQ(Utils::InputEdit->EditMask(), kNameMask);
    Type("иВАН");
    ClickOk();
  });
  EXPECT_EQ(Utils::AskPlayerName(log_), "Иван"_ansi);
  EXPECT_EQ(Log(), "old line\r\n"_ansi + "Иван: 08.03.2026 09:05:07"_ansi + "\r\n"_ansi);
}

TEST_F(AskName, NameWithColonAndQuotesIsWrittenAsTypedOnOneLine) {
  testsupport::PushModalScript([](Form&) {
    // The line break in the pasted text would split the log entry in two, but the edit keeps only
    // the first line. The colon and quotes belong to the name and are written unescaped.
    QApplication::clipboard()->setText(QString::fromUtf8("о'НИЛ: \"а\"\r\nвторая"));
    platform::QtOf(Utils::InputEdit)->paste();
    ClickOk();
  });
  EXPECT_EQ(Utils::AskPlayerName(log_), "О'нил: \"а\""_ansi);
  EXPECT_EQ(Log(), "old line\r\n"_ansi + "О'нил: \"а\": 08.03.2026 09:05:07"_ansi + "\r\n"_ansi);
}

TEST_F(AskName, CancelWritesTheNoNameLineAndReturnsNothing) {
  for (auto close : {std::function<void()>(ClickCancel),
                     std::function<void()>([] { platform::QtOf(Utils::InputForm)->close(); })}) {
    testsupport::PushModalScript([&](Form&) {
      // A name is typed before closing to show that an entry not confirmed with OK reaches neither
      // the result nor the log.
      Type("иван");
      close();
    });
    EXPECT_EQ(Utils::AskPlayerName(log_), Text());
  }
  const Text line = "ДАННЫЕ НЕ ВВЕДЕНЫ! - 08.03.2026 09:05:07"_ansi + "\r\n"_ansi;
  // Both ways of closing ran against the same log, so the line appears twice after the old one.
  EXPECT_EQ(Log(), "old line\r\n"_ansi + line + line);
}

TEST_F(AskName, LogThatCannotBeWrittenPassesTheErrorOn) {
  testsupport::PushModalScript([](Form&) {
    Type("иван");
    ClickOk();
  });
  // The log has to exist already: a missing file raises the open error instead of being created.
  EXPECT_THROW(Utils::AskPlayerName(log_ + "-missing"_ansi), platform::EFOpenError);
  // OK stored the name before the log was opened, so it survives the failed write.
  EXPECT_EQ(Utils::InputText, "Иван"_ansi);
}
