// The four alert pictures, drawn by the compiler: every picture is a pure white ground
// with its symbol; the light strokes of the symbols are near-white so that they stay
// when the white ground is made transparent.
#include <array>
#include <cstdint>
#include <vector>

#include "utils/alertdialog.h"

namespace Utils {
namespace {

struct Rgb {
  int r, g, b;
};

constexpr platform::Color Value(Rgb c) { return platform::RGB(c.r, c.g, c.b); }

constexpr Rgb kWhite{255, 255, 255};

// Linear blend from a (row 0) to b (row `rows`), by whole steps.
constexpr Rgb Shade(Rgb a, Rgb b, int row, int rows) {
  return {a.r + (b.r - a.r) * row / rows, a.g + (b.g - a.g) * row / rows,
          a.b + (b.b - a.b) * row / rows};
}

constexpr double Abs(double v) { return v < 0 ? -v : v; }

// The symbols are shapes on a square of 32 units, centred on 16; a pixel takes the colour
// of the shape at its centre. The 32 x 32 pictures sample at (x + 0.5, y + 0.5); finer
// ones, for screens of 200 and 300 %, at more points of the same shapes. Where a shape is
// given in whole units (In: units from..to), the small picture has exactly those pixels.

// Whether v lies in the units from..to, both included.
constexpr bool In(double v, int from, int to) { return v >= from && v < to + 1; }
// The unit v lies in.
constexpr int Unit(double v) { return static_cast<int>(v); }

constexpr Rgb ErrorPixel(double px, double py) {
  double dx = px - 16.0;
  double dy = py - 16.0;
  double d2 = dx * dx + dy * dy;
  if (d2 > 15.6 * 15.6) return kWhite;
  // Two diagonal bars, three pixels wide on the small picture.
  bool cross =
      In(px, 9, 22) && In(py, 9, 22) && (Abs(px - py) <= 1.5 || Abs(px + py - 32.0) <= 1.5);
  if (cross) return {254, 255, 255};
  const int row = Unit(py);
  if (d2 > 14.0 * 14.0) return Shade({254, 83, 83}, {150, 0, 0}, row, 31);  // the rim
  return Shade({255, 120, 120}, {210, 12, 12}, row, 31);
}

constexpr double TriangleHalfWidth(double py) { return 1.6 + py * 0.5; }

constexpr Rgb WarningPixel(double px, double py) {
  double dx = px - 16.0;
  constexpr Rgb kMark{68, 49, 78};
  if (In(py, 0, 27)) {
    double half = TriangleHalfWidth(py);
    if (Abs(dx) <= half) {
      // The exclamation mark: a stroke narrowing downwards, then a dot.
      bool stroke = In(py, 8, 19) && (In(px, 15, 16) || (In(py, 8, 14) && In(px, 14, 17)));
      bool dot = In(py, 22, 24) && (In(px, 15, 16) || (In(py, 23, 23) && In(px, 14, 17)));
      if (stroke || dot) return kMark;
      // A near-white light along the upper left edge.
      if (dx < 0 && half + dx < 1.2 && In(py, 4, 20)) return {254, 254, 236};
      return Shade({254, 254, 22}, {236, 196, 0}, Unit(py), 27);
    }
    // The shadow along the right side.
    if (py >= 2 && dx > half && dx <= half + 1.7) return {40, 40, 110};
  }
  return kWhite;
}

// The speech bubble: a nearly circular body and a tail at the bottom.
constexpr double BubbleBody(double px, double py) {
  double dx = (px - 16.0) / 14.6;
  double dy = (py - 14.0) / 12.6;
  return dx * dx + dy * dy;
}

// Signed side of point p against the edge a -> b (positive inside a clockwise triangle).
constexpr double Side(double ax, double ay, double bx, double by, double px, double py) {
  return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

constexpr bool InTail(double px, double py, double margin) {
  // Corners: on the body's rim, on the body's rim further right, and the tip.
  constexpr double ax = 8.0, ay = 22.5, bx = 15.5, by = 25.5, cx = 6.0, cy = 30.0;
  auto inside = [&](double s, double len) { return s / len >= margin; };
  constexpr double lab = 8.08, lbc = 10.5, lca = 7.78;  // edge lengths
  return inside(Side(ax, ay, bx, by, px, py), lab) && inside(Side(bx, by, cx, cy, px, py), lbc) &&
         inside(Side(cx, cy, ax, ay, px, py), lca);
}

enum class BubbleSign { Info, Question };

constexpr bool InfoStroke(double px, double py) {
  bool dot = (In(py, 6, 8) && In(px, 15, 16)) || (In(py, 7, 7) && In(px, 14, 17));
  bool stem = In(py, 11, 21) && In(px, 15, 16);
  bool flag = In(py, 11, 11) && In(px, 13, 14);
  bool foot = In(py, 21, 21) && In(px, 13, 18);
  return dot || stem || flag || foot;
}

constexpr bool QuestionStroke(double px, double py) {
  double dx = px - 16.0;
  double dy = py - 9.5;
  double d2 = dx * dx + dy * dy;
  bool ring = d2 >= 2.6 * 2.6 && d2 <= 5.4 * 5.4;
  bool arc = ring && (dy <= 0.0 || (dx > 0.0 && dy <= 3.0));
  bool bend = In(py, 12, 13) && In(px, 15, 19);
  bool stem = In(py, 13, 18) && In(px, 15, 16);
  bool dot = In(py, 21, 23) && In(px, 15, 16);
  return arc || bend || stem || dot;
}

constexpr Rgb BubblePixel(double px, double py, BubbleSign sign) {
  double body = BubbleBody(px, py);
  bool in_body = body <= 1.0;
  bool in_tail = InTail(px, py, 0.0);
  if (!in_body && !in_tail) return kWhite;
  constexpr Rgb kOutline{70, 110, 190};
  bool rim = in_body ? (body > 0.86 && !InTail(px, py, 1.0)) : !InTail(px, py, 1.0);
  if (in_tail && body <= 0.86) rim = false;
  if (rim) return kOutline;
  if (sign == BubbleSign::Info && InfoStroke(px, py)) return {0, 51, 154};
  if (sign == BubbleSign::Question && QuestionStroke(px, py)) return {32, 78, 166};
  if (sign == BubbleSign::Question &&
      ((In(py, 6, 6) && In(px, 8, 9)) || (In(py, 7, 7) && In(px, 7, 7)) ||
       (In(py, 5, 5) && In(px, 10, 10)))) {
    return kWhite;  // the highlight, through which the form's colour shows
  }
  // A near-white gleam on the upper left, then the pale blue body.
  double gx = px - 10.0;
  double gy = py - 8.0;
  if (gx * gx + gy * gy <= 6.0) return {244, 248, 254};
  return Shade({222, 234, 254}, {176, 202, 244}, Unit(py), 31);
}

// The colour of picture `kind` at the point (px, py) of its 32-unit square.
constexpr Rgb PictureAt(int kind, double px, double py) {
  return kind == 0   ? ErrorPixel(px, py)
         : kind == 1 ? WarningPixel(px, py)
         : kind == 2 ? BubblePixel(px, py, BubbleSign::Info)
                     : BubblePixel(px, py, BubbleSign::Question);
}

constexpr AlertPicture Draw(int kind) {
  AlertPicture picture{};
  for (int i = 0; i < 32; ++i) {
    for (int j = 0; j < 32; ++j) {
      picture[static_cast<std::size_t>(i * 32 + j)] = Value(PictureAt(kind, i + 0.5, j + 0.5));
    }
  }
  return picture;
}

}  // namespace

constexpr std::array<AlertPicture, 4> AlertPictures = {Draw(0), Draw(1), Draw(2), Draw(3)};

std::vector<platform::Color> FinerAlertPicture(int kind, int scale) {
  const int side = 32 * scale;
  std::vector<platform::Color> picture(static_cast<std::size_t>(side) *
                                       static_cast<std::size_t>(side));
  for (int i = 0; i < side; ++i) {
    for (int j = 0; j < side; ++j) {
      picture[static_cast<std::size_t>(i * side + j)] =
          Value(PictureAt(kind, (i + 0.5) / scale, (j + 0.5) / scale));
    }
  }
  return picture;
}

}  // namespace Utils
