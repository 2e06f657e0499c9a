/*
 * Drives the modal alert from scripts and checks what it shows, plays and answers, down to the
 * pixels of its four pictures. The fixture puts drive C: in a temporary folder, records sound
 * calls and offers Run, which queues a script, calls AlertDialog and returns its answer. The
 * script stands in for the modal loop: it inspects the alert through the Utils globals and leaves
 * by a button or the close box. Sound calls and the script's start share one event list, so their
 * order can be compared. The last tests swap the recorder for the real sound system or one whose
 * module is absent.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sound/sound.h"
#include "support/message_recorder.h"
#include "support/modal_scripts.h"
#include "support/scoped_drive_c.h"
#include "support/scoped_override.h"
#include "support/sound_recorder.h"
#include "support/temp_dir.h"
#include "text/errors.h"
#include "utils/alertdialog.h"
#include "widgets/application.h"
#include "widgets/controls.h"
#include "widgets/errorreport.h"
#include "widgets/form.h"
#include "widgets/messagebox.h"
#include "widgets/qtaccess.h"
#include "widgets/qtext.h"
#include "winpaths/winpath.h"

using namespace platform::literals;

using platform::Ansi;
using platform::Form;
using platform::Text;

namespace {

constexpr platform::Color Rgb(int r, int g, int b) { return platform::RGB(r, g, b); }

// Drive C: in a temporary folder, holding the four sound files (any bytes will do while
// the recording sound system is installed).
class Alert : public testing::Test {
 protected:
  // The order matters: the drive must be in place before WriteSound runs, because that helper
  // turns a C: path into a host path, and the Media folder must exist before a file can be opened
  // in it.
  void SetUp() override {
    saved_dir_ = QDir::currentPath();
    ASSERT_TRUE(drive_.isValid());
    drive_c_.emplace(drive_.path().toStdString());
    ASSERT_TRUE(QDir(drive_.path()).mkpath(QStringLiteral("WINDOWS/Media")));
    for (std::uint8_t kind = 0; kind < 4; ++kind) WriteSound(kind, QByteArray("sound"));
  }
  // The temporary folder itself goes later, with the members, so neither the working directory nor
  // the drive mapping points into it by the time it is removed.
  void TearDown() override {
    QDir::setCurrent(saved_dir_);
    drive_c_.reset();
  }

  // Dereferences the result of ToHostPath unchecked, so it may be called only while drive C: is
  // mapped and for a kind that has a sound path; the tests pass 0 to 3.
  QString SoundFile(std::uint8_t kind) const {
    return QString::fromStdString(*platform::ToHostPath(Utils::AlertSoundPath(kind)));
  }
  // Opening with WriteOnly truncates, so a test can call this again to replace the bytes SetUp
  // wrote. A failed ASSERT leaves this helper alone and does not stop the calling test.
  void WriteSound(std::uint8_t kind, const QByteArray& bytes) {
    QFile file(SoundFile(kind));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

  // Shows an alert whose modal loop is replaced by the script; the recorder's event list
  // gets "shown" when the script starts.
  int Run(const Text& message, std::uint8_t kind, const std::function<void()>& script) {
    // The lambda captures by reference, which holds because the script is meant to run inside the
    // AlertDialog call below, while the arguments of Run are still alive.
    testsupport::PushModalScript([&](Form& form) {
      EXPECT_EQ(&form, Utils::AlertForm);
      EXPECT_TRUE(platform::QtOf(form)->isVisible());
      // Written into the sound recorder's own list, so that "open" and "play" before it and "stop"
      // after it prove when the sound runs relative to the window.
      sound_.events.push_back("shown"_ansi);
      script();
    });
    return Utils::AlertDialog("Заголовок"_ansi, message, kind);
  }

  testsupport::SoundRecorder sound_;
  // Declared before drive_c_ and so destroyed after it: even without TearDown the mapping would go
  // before the folder it points to.
  testsupport::TempDir drive_;
  std::optional<testsupport::ScopedDriveC> drive_c_;
  QString saved_dir_;
};

// The sound of kind 2, the kind most tests here use; the events expected of the recorder are built
// from it.
const Text kNotify = "C:\\WINDOWS\\Media\\notify.wav"_ansi;

}  // namespace

TEST(AlertPictures, TellingEntries) {
  struct Case {
    int picture;
    // Index into the picture's 1024 pixels, i * 32 + j: 495 is 15 * 32 + 15 and 448 is 14 * 32 +
    // 0.
    int entry;
    platform::Color value;
  };
  // The first value is one step short of pure white in its red part. That difference keeps it
  // apart from the ground colour, which becomes transparent when the picture is shown.
  std::vector<Case> cases = {
      {0, 495, Rgb(254, 255, 255)}, {0, 448, Rgb(254, 83, 83)}, {1, 448, Rgb(254, 254, 22)},
      {1, 495, Rgb(68, 49, 78)},    {2, 495, Rgb(0, 51, 154)},  {3, 495, Rgb(32, 78, 166)},
  };
  for (int picture = 0; picture < 4; ++picture) {
    // The four corners of a 32 x 32 picture: 0, 31, 31 * 32 = 992 and 31 * 32 + 31 = 1023. Each
    // must hold the pure white of the ground.
    for (int corner : {0, 31, 992, 1023}) cases.push_back({picture, corner, Rgb(255, 255, 255)});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "picture " << c.picture << " entry " << c.entry);
    EXPECT_EQ(Utils::AlertPictures[static_cast<std::size_t>(c.picture)]
                                  [static_cast<std::size_t>(c.entry)],
              c.value);
  }
}

// For finer screens the pictures come drawn from the same shapes: at 300 % the middle pixel
// of every 3 x 3 block is the small picture's pixel (the same point of the shapes), and the
// ground is pure white there too.
TEST(AlertPictures, FinerOnesAreDrawnFromTheSameShapes) {
  for (int picture = 0; picture < 4; ++picture) {
    SCOPED_TRACE(picture);
    const auto& small = Utils::AlertPictures[static_cast<std::size_t>(picture)];
    const std::vector<platform::Color> fine = Utils::FinerAlertPicture(picture, 3);
    // An ASSERT, since the loops below index up to (3 * 31 + 1) * 96 + 3 * 31 + 1 = 9118 and would
    // read past a shorter vector.
    ASSERT_EQ(fine.size(), 96u * 96u);
    // For i = 2 and j = 5 the middle of the block is row 7, column 16, entry 7 * 96 + 16 = 688,
    // compared with entry 2 * 32 + 5 = 69 of the small picture.
    for (int i = 0; i < 32; ++i)
      for (int j = 0; j < 32; ++j)
        ASSERT_EQ(fine[static_cast<std::size_t>((3 * i + 1) * 96 + 3 * j + 1)],
                  small[static_cast<std::size_t>(i * 32 + j)])
            << i << "," << j;
    // A 2 x 2 block has no middle pixel to compare with the small picture, so at 200 % the test
    // settles for the size and the four corners.
    const std::vector<platform::Color> twice = Utils::FinerAlertPicture(picture, 2);
    ASSERT_EQ(twice.size(), 64u * 64u);
    for (std::size_t corner : {0u, 63u, 63u * 64u, 64u * 64u - 1u}) {
      EXPECT_EQ(twice[corner], Rgb(255, 255, 255));
    }
  }
}

// Pure white is the ground: in pictures 0 to 2 every pure white pixel is reachable from
// the edge through pure white ones, so only the ground becomes transparent. Picture 3
// alone has pure white highlights inside its bubble.
TEST(AlertPictures, PureWhiteIsTheGroundExceptTheQuestionHighlights) {
  constexpr platform::Color kWhite = platform::RGB(255, 255, 255);
  for (std::size_t picture = 0; picture < 4; ++picture) {
    const auto& p = Utils::AlertPictures[picture];
    // Marks the pure white entries reached from the edge. Whatever white stays unmarked after the
    // search is enclosed by the symbol.
    std::vector<bool> seen(1024, false);
    std::vector<int> stack;
    // Seeds the search with each white pixel on the border, not just the corners, because the
    // symbol may touch the edge and cut the ground into separate parts.
    for (int i = 0; i < 32; ++i) {
      for (int j = 0; j < 32; ++j) {
        bool edge = i == 0 || j == 0 || i == 31 || j == 31;
        if (edge && p[static_cast<std::size_t>(i * 32 + j)] == kWhite) stack.push_back(i * 32 + j);
      }
    }
    while (!stack.empty()) {
      int at = stack.back();
      stack.pop_back();
      // An entry can be pushed several times, once by each neighbour that reaches it, before it is
      // first popped. Skipping the repeats is also what makes the loop end.
      if (seen[static_cast<std::size_t>(at)]) continue;
      seen[static_cast<std::size_t>(at)] = true;
      int i = at / 32, j = at % 32;
      // Four neighbours, no diagonals: white that meets the outer ground at a corner point alone
      // counts as enclosed.
      const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
      for (const auto& s : steps) {
        int ni = i + s[0], nj = j + s[1];
        // Checked on the pair before it becomes an index. Otherwise (5, 32) would turn into 5 * 32
        // + 32 = 192, which is the entry of (6, 0) on the opposite edge.
        if (ni < 0 || nj < 0 || ni > 31 || nj > 31) continue;
        int next = ni * 32 + nj;
        if (p[static_cast<std::size_t>(next)] == kWhite) stack.push_back(next);
      }
    }
    int inner_white = 0, symbol = 0;
    for (std::size_t e = 0; e < 1024; ++e) {
      if (p[e] == kWhite && !seen[e]) ++inner_white;
      if (p[e] != kWhite) ++symbol;
      // The top byte is alpha. The stored pictures are fully opaque, ground included; transparency
      // appears in the image the control shows.
      EXPECT_EQ(p[e] >> 24, 0xFFu) << "opaque: picture " << picture << " entry " << e;
    }
    SCOPED_TRACE(testing::Message() << "picture " << picture);
    if (picture == 3) {
      EXPECT_GT(inner_white, 0);
    } else {
      EXPECT_EQ(inner_white, 0);
    }
    EXPECT_GT(symbol, 300);  // a real symbol, not a few dots
  }
}

// Compares the alert's image after its ground has been made transparent. qRgb carries alpha 255,
// so the two equalities below prove both the colour and that those pixels stayed opaque.
TEST_F(Alert, WhiteCrossStaysWhileTheWhiteCornersTakeTheFormColour) {
  Run("Ошибка"_ansi, 0, [] {
    const QImage& shown = platform::QtOf(Utils::AlertImage)->Shown();
    ASSERT_EQ(shown.size(), QSize(32, 32));
    EXPECT_EQ(platform::QtOf(Utils::AlertImage)->geometry(), QRect(10, 10, 32, 32));
    EXPECT_TRUE(Utils::AlertImage->Transparent());
    for (QPoint corner : {QPoint(0, 0), QPoint(0, 31), QPoint(31, 0), QPoint(31, 31)}) {
      // Only alpha is compared: with alpha 0 the colour stored in the pixel has no effect, and the
      // form behind shows through.
      EXPECT_EQ(qAlpha(shown.pixel(corner)), 0);
    }
    EXPECT_EQ(shown.pixel(15, 15), qRgb(254, 255, 255));
    EXPECT_EQ(shown.pixel(14, 0), qRgb(254, 83, 83));
    QTest::mouseClick(platform::QtOf(Utils::AlertYesButton), Qt::LeftButton);
  });
}

// Takes the label's real size, which depends on the installed font, and derives the rest of the
// layout from it. Each case also states which side of the limits its message must fall on, so a
// font that moved it elsewhere would be noticed.
TEST_F(Alert, LayoutFollowsTheMeasuredMessage) {
  struct Case {
    const char* what;
    Text message;
    // The limits follow from the formulas below: 210 + 70 = 280 is where the form starts to widen,
    // and 42 + 20 = 62 is where the buttons start to move down.
    std::function<bool(int lw, int lh)> holds;  // which branch of the formulas it takes
  };
  const Text long_text =
      "Невозможно сыграть в игру \"Клетоград\", так как Вы не ввели свое имя. При нажатии "
      "любой кнопки программа закроется"_ansi;
  const Case cases[] = {
      {"short: narrow form, buttons at top 62", "Да?"_ansi,
       [](int lw, int lh) { return lw <= 210 && lh <= 42; }},
      {"empty message", Text(), [](int lw, int lh) { return lw <= 210 && lh <= 42; }},
      {"wider than 210", "Сообщение средней длины, шире двухсот десяти точек"_ansi,
       [](int lw, int lh) { return lw > 210 && lw <= 600 && lh <= 42; }},
      {"wraps at 600", long_text, [](int lw, int lh) { return lw > 210 && lw <= 600 && lh > 13; }},
      {"many lines: buttons below the text", "1\r2\r3\r4\r5\r6"_ansi,
       [](int lw, int lh) { return lw <= 210 && lh > 42; }},
      {"one word longer than 600 pixels", Text(150, 'W'),
       [](int lw, int lh) { return lw > 600 && lh <= 42; }},
      {"long and many lines", long_text + "\r"_ansi + long_text + "\r"_ansi + long_text,
       [](int lw, int lh) { return lw > 210 && lh > 42; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Run(c.message, 2, [&] {
      platform::Label* label = Utils::AlertLabel;
      const int lw = platform::QtOf(label)->width();
      const int lh = platform::QtOf(label)->height();
      EXPECT_TRUE(c.holds(lw, lh)) << "LW " << lw << " LH " << lh;
      // The picture occupies x from 10 up to 42, and a gap of 10 puts the text at 52.
      EXPECT_EQ(platform::QtOf(label)->pos(), QPoint(52, 10));
      // A label 300 wide and 80 high gives w = 370, t = 100, yes = 185 - 130 = 55 and an outer
      // height of 170. One of 100 by 13 stays at the minimum: 280, 62, 10 and 132.
      const int w = std::max(280, lw + 70);
      const int t = std::max(62, lh + 20);
      const int yes = w > 280 ? w / 2 - 130 : 10;
      Form* form = Utils::AlertForm;
      EXPECT_EQ(form->OuterWidth(), w);
      EXPECT_EQ(form->OuterHeight(), t + 70);
      EXPECT_EQ(platform::QtOf(Utils::AlertYesButton)->geometry(), QRect(yes, t, 75, 25));
      // Buttons are 75 wide with gaps of 10, hence the step of 85. The row is 245 long, so with
      // yes = 10 it ends at 255 within the narrowest form of 280.
      EXPECT_EQ(platform::QtOf(Utils::AlertNoButton)->geometry(), QRect(yes + 85, t, 75, 25));
      EXPECT_EQ(platform::QtOf(Utils::AlertCancelButton)->geometry(), QRect(yes + 170, t, 75, 25));
      EXPECT_EQ(form->Caption(), "Заголовок"_ansi);
      EXPECT_EQ(form->Style(), platform::BorderStyle::Dialog);
      QTest::mouseClick(platform::QtOf(Utils::AlertCancelButton), Qt::LeftButton);
    });
  }
}

TEST_F(Alert, TheLongMessageWrapsOntoSeveralLines) {
  Text words;
  for (int i = 0; i < 40; ++i) words += "слово "_ansi;
  Run(words, 2, [] {
    QFontMetrics metrics(platform::QtOf(Utils::AlertLabel)->font());
    // Establishes that the text would not fit on one line of 600; without this the two checks that
    // follow could pass with no wrapping at all.
    EXPECT_GT(metrics.horizontalAdvance(platform::ToQString(Utils::AlertLabel->GetText())), 600);
    EXPECT_LE(platform::QtOf(Utils::AlertLabel)->width(), 600);
    EXPECT_GE(platform::QtOf(Utils::AlertLabel)->height(), 2 * metrics.height());
    QTest::mouseClick(platform::QtOf(Utils::AlertYesButton), Qt::LeftButton);
  });
}

TEST_F(Alert, EveryWayOutAnswersAndStopsTheSound) {
  struct Case {
    const char* what;
    std::function<void()> act;
    int answer;
    // Whether on_close is still set after the call. The rows expect it gone after Да and Нет, and
    // kept after Отмена and the close box.
    bool close_handler_kept;
  };
  // Looks the focus up at the moment of the call, because each Run builds a new form and a widget
  // remembered earlier would belong to an old one.
  auto focused = [] { return platform::QtOf(Utils::AlertForm)->focusWidget(); };
  const Case cases[] = {
      {"click Да", [] { QTest::mouseClick(platform::QtOf(Utils::AlertYesButton), Qt::LeftButton); },
       6, false},
      {"Enter on the focused Да",
       [&] {
         ASSERT_EQ(focused(), platform::QtOf(Utils::AlertYesButton));
         QTest::keyClick(focused(), Qt::Key_Return);
       },
       6, false},
      {"Space on Да", [] { QTest::keyClick(platform::QtOf(Utils::AlertYesButton), Qt::Key_Space); },
       6, false},
      {"click Нет", [] { QTest::mouseClick(platform::QtOf(Utils::AlertNoButton), Qt::LeftButton); },
       7, false},
      {"Tab to Нет, then Enter",
       [&] {
         QTest::keyClick(focused(), Qt::Key_Tab);
         // Confirms that Tab moved the focus before Enter is sent; otherwise Enter could press Да
         // and the failure would appear merely as a wrong answer.
         ASSERT_EQ(focused(), platform::QtOf(Utils::AlertNoButton));
         QTest::keyClick(focused(), Qt::Key_Return);
       },
       7, false},
      {"click Отмена",
       [] { QTest::mouseClick(platform::QtOf(Utils::AlertCancelButton), Qt::LeftButton); }, 2,
       true},
      {"close box", [] { platform::QtOf(Utils::AlertForm)->close(); }, 2, true},
      {"Esc does nothing, then the close box",
       [this] {
         // Esc goes first to the focused button and then to the form itself, so neither route may
         // close the window.
         QTest::keyClick(platform::QtOf(Utils::AlertForm)->focusWidget(), Qt::Key_Escape);
         QTest::keyClick(platform::QtOf(Utils::AlertForm), Qt::Key_Escape);
         EXPECT_TRUE(platform::QtOf(Utils::AlertForm)->isVisible());
         EXPECT_EQ(sound_.events.back(), "shown"_ansi);  // still playing
         platform::QtOf(Utils::AlertForm)->close();
       },
       2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sound_.events.clear();
    // Cleared because the global outlives a call: a path that forgot to set it could otherwise
    // pass with the previous case's answer.
    Utils::AlertResult = 0;
    int answer = Run("Сообщение"_ansi, 2, c.act);
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(Utils::AlertResult, c.answer);
    // The whole sequence is compared: the sound is opened and started before the window appears,
    // and stopped exactly once whichever way out is taken.
    EXPECT_EQ(sound_.events, (std::vector<Text>{"open "_ansi + kNotify, "play "_ansi + kNotify,
                                                "shown"_ansi, "stop "_ansi + kNotify}));
    EXPECT_FALSE(platform::QtOf(Utils::AlertForm)->isVisible());
    EXPECT_FALSE(Utils::AlertPlayer->IsOpen());
    EXPECT_EQ(static_cast<bool>(Utils::AlertForm->on_close), c.close_handler_kept);
  }
}

TEST_F(Alert, EachCallBuildsANewWindowAndKeepsTheOldOne) {
  Run("Первое"_ansi, 2,
      [] { QTest::mouseClick(platform::QtOf(Utils::AlertYesButton), Qt::LeftButton); });
  // A QPointer turns null when its widget is deleted, so the check below can tell a hidden window
  // from a destroyed one without touching freed memory.
  QPointer<QWidget> first = platform::QtOf(Utils::AlertForm);
  Run("Второе"_ansi, 2,
      [] { QTest::mouseClick(platform::QtOf(Utils::AlertNoButton), Qt::LeftButton); });
  EXPECT_NE(platform::QtOf(Utils::AlertForm), first.data());
  ASSERT_FALSE(first.isNull());  // never freed
  EXPECT_FALSE(first->isVisible());
}

TEST_F(Alert, EachKindPlaysItsOwnSound) {
  for (std::uint8_t kind = 0; kind < 4; ++kind) {
    SCOPED_TRACE(kind);
    sound_.events.clear();
    Run("Звук"_ansi, kind,
        [] { QTest::mouseClick(platform::QtOf(Utils::AlertYesButton), Qt::LeftButton); });
    ASSERT_FALSE(sound_.events.empty());
    EXPECT_EQ(sound_.events.front(), "open "_ansi + Utils::AlertSoundPath(kind));
    EXPECT_FALSE(platform::QtOf(Utils::AlertImage)->Picture().isNull());
  }
  EXPECT_EQ(Utils::AlertSoundPath(0),
            "C:\\WINDOWS\\Media\\Windows XP - критическая ошибка.wav"_ansi);
  EXPECT_EQ(Utils::AlertSoundPath(1), "C:\\WINDOWS\\Media\\Windows XP - ошибка.wav"_ansi);
  EXPECT_EQ(Utils::AlertSoundPath(2), kNotify);
  EXPECT_EQ(Utils::AlertSoundPath(3), "C:\\WINDOWS\\Media\\Windows XP - восклицание.wav"_ansi);
}

TEST_F(Alert, KindsFromFourShowNoPictureAndPlayNothing) {
  // 4 is the first value past the known kinds and 255 the largest that fits the parameter's type.
  for (int kind : {4, 5, 100, 255}) {
    SCOPED_TRACE(kind);
    sound_.events.clear();
    int answer = Run("Без картинки"_ansi, static_cast<std::uint8_t>(kind), [] {
      EXPECT_TRUE(platform::QtOf(Utils::AlertImage)->Picture().isNull());
      QTest::mouseClick(platform::QtOf(Utils::AlertNoButton), Qt::LeftButton);
    });
    EXPECT_EQ(answer, 7);
    // The sole event is the script's own: no file was opened, so nothing had to be stopped either.
    EXPECT_EQ(sound_.events, std::vector<platform::Text>{"shown"_ansi});
  }
}

TEST_F(Alert, MissingSoundFileShowsTheSameWindowInSilence) {
  // With the file gone no "open" event is expected, unlike a file that exists but fails to open.
  // The picture and the answer do not depend on the sound.
  ASSERT_TRUE(QFile::remove(SoundFile(2)));
  int answer = Run("Тишина"_ansi, 2, [] {
    EXPECT_FALSE(platform::QtOf(Utils::AlertImage)->Picture().isNull());
    QTest::mouseClick(platform::QtOf(Utils::AlertCancelButton), Qt::LeftButton);
  });
  EXPECT_EQ(answer, 2);
  EXPECT_EQ(sound_.events, std::vector<platform::Text>{"shown"_ansi});
}

TEST_F(Alert, SoundThatCannotBeOpenedStopsTheCallBeforeTheWindowIsShown) {
  sound_.open_error = "device says no"_ansi;
  // A value that no button gives, so its survival shows that the call left before storing a
  // result.
  Utils::AlertResult = 42;
  // Calls AlertDialog directly and not through Run: the modal loop is not reached, so a script
  // queued by Run would stay behind for the next test.
  EXPECT_THROW(Utils::AlertDialog("Заголовок"_ansi, "Текст"_ansi, 2), platform::EMCIDeviceError);
  EXPECT_EQ(Utils::AlertResult, 42);
  EXPECT_FALSE(platform::QtOf(Utils::AlertForm)->isVisible());
  EXPECT_EQ(sound_.events, std::vector<Text>{"open "_ansi + kNotify});
}

// With the real sound system a damaged file reaches the general error report.
TEST_F(Alert, CorruptWaveGivesTheErrorReportAndNoWindow) {
  // The length is given explicitly because the bytes contain zeros, which would end a plain C
  // string early. The data stops right after the WAVE mark, with no chunks behind it.
  WriteSound(2, QByteArray("RIFF\x04\0\0\0WAVE", 12));
  platform::Application::Instance().SetTitle("Игра в 15"_ansi);
  testsupport::MessageRecorder boxes;
  // Compared again after the call: an unchanged count means no modal form ran and took a script.
  // The error report is caught by the message recorder instead.
  const std::size_t scripts = testsupport::PendingModalScripts();
  {
    // Replaces the fixture's recorder for this block alone, so the file is really parsed. Guarded
    // then turns the exception into the message box checked below.
    ScopedOverride<platform::SoundSystem> real_sound(kRealService);
    platform::Guarded([] { Utils::AlertDialog("Игра в "_ansi, "Текст"_ansi, 2); });
  }
  EXPECT_EQ(testsupport::PendingModalScripts(), scripts);
  EXPECT_FALSE(platform::QtOf(Utils::AlertForm)->isVisible());
  ASSERT_EQ(boxes.calls.size(), 1u);
  EXPECT_EQ(boxes.calls[0].caption, "Игра в 15"_ansi);
  EXPECT_EQ(boxes.calls[0].text, platform::SoundFileInvalidText() + "."_ansi);
  EXPECT_EQ(boxes.calls[0].type, platform::MB_OK | platform::MB_ICONSTOP);
}

// Without the sound module (or a library it needs) the alert is the same window, silent,
// and nothing is reported but the one line on standard error.
TEST_F(Alert, WithoutTheSoundModuleTheWindowShowsInSilence) {
  // Kept as an array so that sizeof gives its length in spite of the embedded zeros; the - 1 drops
  // the terminating zero. The size after RIFF counts what follows it: 4 + 24 + 10 = 38, or 0x26.
  const char fmt[] = "fmt \x10\0\0\0\x01\0\x01\0\x40\x1f\0\0\x40\x1f\0\0\x01\0\x08\0";
  QByteArray wave = QByteArray("RIFF\x26\0\0\0WAVE", 12) + QByteArray(fmt, sizeof fmt - 1) +
                    QByteArray("data\x02\0\0\0\x80\x80", 10);
  WriteSound(2, wave);
  std::unique_ptr<platform::SoundSystem> no_module =
      platform::SoundSystemOfModule(drive_.filePath(QStringLiteral("no-module.so")).toStdString());
  // Declared after no_module and so destroyed before it: the override is lifted while the object
  // it refers to still exists.
  ScopedOverride<platform::SoundSystem> silent(*no_module);
  testsupport::MessageRecorder boxes;
  testing::internal::CaptureStderr();
  int answer = Run("Тишина"_ansi, 2, [] {
    EXPECT_FALSE(platform::QtOf(Utils::AlertImage)->Picture().isNull());
    // The player counts as open although nothing sounds, so the alert takes its normal path and
    // needs no special case for a silent system.
    EXPECT_TRUE(Utils::AlertPlayer->IsOpen());
    EXPECT_FALSE(Utils::AlertPlayer->IsSounding());
    QTest::mouseClick(platform::QtOf(Utils::AlertCancelButton), Qt::LeftButton);
  });
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(answer, 2);
  EXPECT_TRUE(boxes.calls.empty());
  // rfind with position 0 can match at the very start alone, so this tests the prefix and leaves
  // the rest of the line, the reason, free.
  EXPECT_EQ(said.rfind("kletograd: no sound: ", 0), 0u) << said;
}
