/*
 * Wraps QImage behind a shared pointer to constant pixels, so copying a Picture is cheap and no
 * copy can alter another. Native converts between the two types, and the resource functions go
 * through it.
 */
#include "widgets/picture.h"

#include "widgets/qtwidgets.h"

namespace platform {

struct Picture::Pixels {
  QImage image;
};

Picture::Picture() = default;

Picture::Picture(std::span<const Color> columns, int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int x = 0; x < width; ++x) {
    for (int y = 0; y < height; ++y) {
      // Columns lie one after another: with height 3, pixel (2, 1) is element 2 * 3 + 1 = 7.
      image.setPixel(x, y, columns[static_cast<std::size_t>(x * height + y)]);
    }
  }
  pixels_ = std::make_shared<const Pixels>(Pixels{image});
}

// Both tests are needed: SetScale on a null picture leaves a Pixels object that holds a null
// image.
bool Picture::IsNull() const { return pixels_ == nullptr || pixels_->image.isNull(); }
int Picture::Width() const { return pixels_ != nullptr ? pixels_->image.width() : 0; }
int Picture::Height() const { return pixels_ != nullptr ? pixels_->image.height() : 0; }
// Needs a picture with pixels and a point inside it.
Color Picture::Pixel(int x, int y) const { return pixels_->image.pixel(x, y); }
double Picture::Scale() const {
  return pixels_ != nullptr ? pixels_->image.devicePixelRatio() : 1.0;
}

void Picture::SetScale(double scale) {
  // Changes a copy and then swaps the pointer, so pictures that shared the old pixels keep their
  // scale.
  QImage image = Native::ImageOf(*this);
  image.setDevicePixelRatio(scale);
  pixels_ = std::make_shared<const Pixels>(Pixels{image});
}

QImage Native::ImageOf(const Picture& picture) {
  return picture.pixels_ != nullptr ? picture.pixels_->image : QImage();
}

Picture Native::PictureOf(const QImage& image) {
  Picture picture;
  if (!image.isNull())
    picture.pixels_ = std::make_shared<const Picture::Pixels>(Picture::Pixels{image});
  return picture;
}

Picture ResourcePicture(const char* name) { return Native::PictureOf(qt::ResourceImage(name)); }

std::vector<Picture> FinerResourcePictures(const char* name) {
  std::vector<Picture> pictures;
  for (const QImage& image : qt::FinerResourceImages(name)) {
    pictures.push_back(Native::PictureOf(image));
  }
  return pictures;
}

}  // namespace platform
