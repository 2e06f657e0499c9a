#include <gtest/gtest.h>

#include <QBackingStore>
#include <QCoreApplication>
#include <QImage>
#include <QTest>
#include <vector>

#include "dialogs/splashwindow.h"
#include "support/fresh_application.h"
#include "support/modal_scripts.h"
#include "widgets/application.h"
#include "widgets/controls.h"
#include "widgets/form.h"
#include "widgets/qtaccess.h"

using namespace platform::literals;

using platform::Form;

namespace {

bool Yellow(QRgb c) { return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) < 100; }
bool White(QRgb c) { return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200; }

}  // namespace

TEST(Splash, ShowsItselfModallyFromItsCreationAndClosesOnItsTimer) {
  bool seen = false;
  testsupport::PushModalScript([&](Form& form) {
    seen = true;
    auto* splash = dynamic_cast<Unit4::TForm4*>(&form);
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(Unit4::Form4, splash);
    EXPECT_TRUE(platform::QtOf(splash)->isVisible());
    EXPECT_EQ(splash->Style(), platform::BorderStyle::None);
    EXPECT_EQ(splash->ClientWidth(), 400);
    EXPECT_EQ(splash->ClientHeight(), 300);
    EXPECT_EQ(splash->OuterWidth(), 400);
    EXPECT_EQ(splash->Caption(), "Form4"_ansi);
    EXPECT_EQ(platform::QtOf(splash->Image1)->geometry(), QRect(0, 0, 400, 300));
    EXPECT_EQ(splash->Timer1->Interval(), 3000);
    EXPECT_TRUE(splash->Timer1->Enabled());
    splash->Timer1->Fire();  // the three seconds have passed
    EXPECT_FALSE(splash->Timer1->Enabled());
  });
  Unit4::TForm4 splash;  // returns when the splash has closed
  EXPECT_TRUE(seen);
  EXPECT_FALSE(platform::QtOf(splash)->isVisible());
  EXPECT_FALSE(splash.Timer1->Enabled());
  EXPECT_EQ(testsupport::PendingModalScripts(), 0u);
  // Shown once: its pictures and the window system's copy of its pixels are let go.
  EXPECT_TRUE(platform::QtOf(splash.Image1)->Picture().isNull());
  ASSERT_NE(platform::QtOf(splash)->backingStore(), nullptr);
  EXPECT_LE(platform::QtOf(splash)->backingStore()->size().width(), 1);

  // It never shows again: the timer is stopped, and a stray tick only closes it again.
  splash.Timer1->Fire();
  QCoreApplication::processEvents();
  EXPECT_FALSE(platform::QtOf(splash)->isVisible());
  EXPECT_FALSE(splash.Timer1->Enabled());
}

TEST(Splash, StartUpGoesOnWhenTheShowingEndsBecauseTheProgramIsEnding) {
  testsupport::FreshApplication app;
  app->Terminate();
  Unit4::TForm4 splash;  // no script: the showing ends at once
  EXPECT_FALSE(platform::QtOf(splash)->isVisible());
}

TEST(SplashPicture, BrownGroundYellowTitleWhiteCredit) {
  QImage picture = platform::ImageOf(Unit4::SplashPicture());
  ASSERT_EQ(picture.size(), QSize(400, 300));
  EXPECT_FALSE(picture.hasAlphaChannel());
  for (QPoint p : {QPoint(0, 0), QPoint(399, 0), QPoint(0, 299), QPoint(200, 20)}) {
    EXPECT_EQ(picture.pixel(p), qRgb(128, 64, 0));
  }
  QRect title, credit;
  for (int y = 0; y < 300; ++y) {
    for (int x = 0; x < 400; ++x) {
      QRgb c = picture.pixel(x, y);
      if (Yellow(c) && !White(c)) title |= QRect(x, y, 1, 1);
      if (White(c)) credit |= QRect(x, y, 1, 1);
    }
  }
  // The title fills the band 56..342 across and 47..223 down.
  EXPECT_NEAR(title.left(), 56, 4);
  EXPECT_NEAR(title.right(), 342, 4);
  EXPECT_NEAR(title.top(), 47, 4);
  EXPECT_NEAR(title.bottom(), 223, 4);
  // The credit: one small line at the bottom right.
  EXPECT_GE(credit.left(), 195);
  EXPECT_LE(credit.right(), 399);
  EXPECT_GE(credit.top(), 280);
  EXPECT_LE(credit.height(), 12);
}

// The splash and the help window's pictures come drawn for screens of 200 and 300 % as well,
// each with its device pixel ratio, so that the control shows the one that fits.
TEST(PicturesForFinerScreens, TwiceAndThreeTimesTheSize) {
  for (const char* name :
       {"splash.png", "help_field.png", "help_close.png", "help_back.png", "help_next.png"}) {
    SCOPED_TRACE(name);
    const QImage small = platform::qt::ResourceImage(name);
    ASSERT_FALSE(small.isNull());
    const std::vector<QImage> finer = platform::qt::FinerResourceImages(name);
    ASSERT_EQ(finer.size(), 2u);
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(finer[static_cast<std::size_t>(k)].size(), small.size() * (k + 2));
      EXPECT_EQ(finer[static_cast<std::size_t>(k)].devicePixelRatio(), k + 2);
    }
    // The ground's colour, which a transparent picture leaves out, is the same.
    EXPECT_EQ(finer[1].pixel(0, finer[1].height() - 1), small.pixel(0, small.height() - 1));
  }
}

TEST(ApplicationIcon, TwoByTwoFieldWithThreeTilesAndAFreeCell) {
  QImage icon(QStringLiteral(":/images/kletograd.png"));
  ASSERT_EQ(icon.size(), QSize(48, 48));
  // The cell centres: three light tiles and one dark free cell at the bottom right.
  auto light = [&](int x, int y) {
    QRgb c = icon.pixel(x, y);
    return qRed(c) + qGreen(c) + qBlue(c);
  };
  EXPECT_GT(light(6, 6), 500);    // tile 1, away from its number
  EXPECT_GT(light(27, 6), 500);   // tile 2
  EXPECT_GT(light(6, 27), 500);   // tile 3
  EXPECT_LT(light(35, 35), 350);  // the free cell
}
