// Pictures: images of 32-bit pixels, as the program's resources and its drawn pictures
// hold them. Copies share their pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "widgets/color.h"

namespace platform {

class Picture {
 public:
  // The null picture: no pixels.
  Picture();
  // A width x height picture from colours, stored column by column: element x * height + y
  // is pixel (x, y).
  Picture(std::span<const Color> columns, int width, int height);

  bool IsNull() const;
  // In the picture's own pixels.
  int Width() const;
  int Height() const;
  Color Pixel(int x, int y) const;
  // Screen pixels to a pixel of the program's layout: 2 or 3 for a drawing made for finer
  // screens, 1 otherwise.
  double Scale() const;
  void SetScale(double scale);

 private:
  friend class Native;
  struct Pixels;
  std::shared_ptr<const Pixels> pixels_;
};

// A picture of the program's resources, by file name ("splash.png"); null if missing.
Picture ResourcePicture(const char* name);
// The same picture drawn for finer screens, at 2 and 3 screen pixels to its pixel
// ("splash@2x.png", "splash@3x.png"), each with that scale; those the resources have.
std::vector<Picture> FinerResourcePictures(const char* name);

}  // namespace platform
