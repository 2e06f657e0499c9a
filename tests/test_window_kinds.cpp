// Windows say what they are to the desktop: the splash is a splash window, the windows
// the main window opens are transient for it (kept above it and grouped with it) and keep
// their frame, size and caption, and every window offers the icon in all its sizes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QTest>
#include <QWindow>
#include <set>

#include "dialogs/helpwindow.h"
#include "dialogs/paramsdialog.h"
#include "dialogs/splashwindow.h"
#include "support/fresh_application.h"
#include "support/modal_scripts.h"
#include "widgets/application.h"
#include "widgets/form.h"
#include "widgets/qtaccess.h"

using namespace platform::literals;

namespace {

using platform::Form;

TEST(WindowKinds, TheSplashIsASplashWindowWithoutAFrame) {
  bool seen = false;
  testsupport::PushModalScript([&](Form& form) {
    seen = true;
    EXPECT_EQ(platform::QtOf(form)->windowType(), Qt::SplashScreen);
    EXPECT_TRUE(platform::QtOf(form)->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(platform::QtOf(form)->windowHandle()->transientParent(), nullptr);
    EXPECT_EQ(platform::QtOf(form)->size(), QSize(400, 300));
    form.Close();
  });
  Unit4::TForm4 splash;
  EXPECT_TRUE(seen);
}

class OwnedWindows : public testing::Test {
 protected:
  testsupport::FreshApplication app_;

  void SetUp() override {
    auto& app = *app_;
    app.Adopt(&main_);
    main_.SetOuterSize(835, 563);
  }
  void TearDown() override { app_.Restart(); }

  Form main_;
};

// Shown over the visible main window: transient for it, with the frame as designed (both
// keep their system menu and their minimise and maximise boxes), the same size and caption.
TEST_F(OwnedWindows, DialogsShownOverTheMainWindowAreTransientForIt) {
  platform::QtOf(main_)->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(platform::QtOf(&main_)));
  Unit3::TForm3 help;
  Unit2::TForm2 params;
  for (Form* dialog : std::initializer_list<Form*>{&help, &params}) {
    const QSize outer(dialog->OuterWidth(), dialog->OuterHeight());
    const platform::Text caption = dialog->Caption();
    bool seen = false;
    testsupport::PushModalScript([&](Form& form) {
      seen = true;
      EXPECT_EQ(platform::QtOf(form)->windowHandle()->transientParent(),
                platform::QtOf(main_)->windowHandle());
      EXPECT_EQ(platform::QtOf(form)->windowType(), Qt::Dialog);
      EXPECT_EQ(QSize(form.OuterWidth(), form.OuterHeight()), outer);
      EXPECT_EQ(form.Caption(), caption);
      form.Close();
    });
    dialog->ShowModal();
    EXPECT_TRUE(seen);
  }
  for (Form* dialog : std::initializer_list<Form*>{&help, &params}) {
    EXPECT_TRUE(platform::QtOf(dialog)->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(platform::QtOf(dialog)->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(platform::QtOf(dialog)->windowFlags() & Qt::WindowSystemMenuHint);
  }
  // Shown again, they are the same windows with the same owner.
  testsupport::PushModalScript([&](Form& form) {
    EXPECT_EQ(platform::QtOf(form)->windowHandle()->transientParent(),
              platform::QtOf(main_)->windowHandle());
    form.Close();
  });
  help.ShowModal();
}

// Before the main window is on the screen (the name prompt at start-up) there is no owner.
TEST_F(OwnedWindows, NoOwnerBeforeTheMainWindowShows) {
  Form prompt(platform::BorderStyle::Dialog);
  testsupport::PushModalScript([&](Form& form) {
    EXPECT_EQ(platform::QtOf(form)->windowHandle()->transientParent(), nullptr);
    form.Close();
  });
  prompt.ShowModal();
}

// The sizes window managers and task bars draw a window's icon at; larger ones come from
// the installed icon theme.
TEST(WindowKinds, EveryWindowOffersTheIconInTheSizesOfWindowIcons) {
  const QIcon icon = QApplication::windowIcon();
  std::set<int> sizes;
  for (const QSize& size : icon.availableSizes()) {
    EXPECT_EQ(size.width(), size.height());
    sizes.insert(size.width());
  }
  EXPECT_EQ(sizes, (std::set<int>{16, 22, 24, 32, 48, 64}));
  // The one at 48 is the application icon picture itself.
  const QImage picture =
      QImage(QStringLiteral(":/images/kletograd.png")).convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(icon.pixmap(QSize(48, 48)).toImage().convertToFormat(QImage::Format_ARGB32), picture);
}

}  // namespace
