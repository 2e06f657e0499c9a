// Pictures of the resources on a screen of 200 % (the suite runs with QT_SCALE_FACTOR=2):
// a control given a picture by its name reads the drawings for finer screens when it is
// first painted there, and shows what it shows when given them all at once.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include "widgets/controls.h"
#include "widgets/qtaccess.h"

namespace {

QImage Grabbed(QWidget& control) {
  return control.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

TEST(PicturesOnAFinerScreen, ByNameTheyShowTheirFinerDrawings) {
  QWidget window;
  ASSERT_EQ(window.devicePixelRatioF(), 2.0);
  for (const char* name : {"help_field.png", "help_close.png"}) {
    SCOPED_TRACE(name);
    const platform::Picture picture = platform::ResourcePicture(name);
    ASSERT_FALSE(picture.IsNull());
    platform::qt::Image by_name(&window), all_given(&window), small_only(&window);
    for (platform::qt::Image* image : {&by_name, &all_given, &small_only}) {
      image->resize(platform::ImageOf(picture).size());
    }
    by_name.SetResourcePicture(name);
    all_given.SetPicture(platform::ImageOf(picture), platform::qt::FinerResourceImages(name));
    small_only.SetPicture(platform::ImageOf(picture));
    const QImage shown = Grabbed(by_name);
    EXPECT_EQ(shown.size(), platform::ImageOf(picture).size() * 2);
    EXPECT_EQ(shown, Grabbed(all_given));
    EXPECT_NE(shown, Grabbed(small_only)) << "the small picture enlarged";
  }
}

TEST(PicturesOnAFinerScreen, ByNameAGlyphShowsItsFinerDrawings) {
  QWidget window;
  const char* name = "help_close.png";
  const QImage glyph = platform::qt::ResourceImage(name);
  platform::qt::BitBtn by_name(&window), all_given(&window), small_only(&window);
  for (platform::qt::BitBtn* button : {&by_name, &all_given, &small_only}) {
    button->setGeometry(0, 0, 105, 33);
    button->SetCaption(platform::Text());
  }
  by_name.SetResourceGlyph(name);
  all_given.SetGlyph(glyph, platform::qt::FinerResourceImages(name));
  small_only.SetGlyph(glyph);
  EXPECT_EQ(by_name.Glyph(), glyph);
  const QImage shown = Grabbed(by_name);
  EXPECT_EQ(shown, Grabbed(all_given));
  EXPECT_NE(shown, Grabbed(small_only)) << "the small glyph enlarged";
}

}  // namespace
