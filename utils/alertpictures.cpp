// The four alert pictures, drawn by the compiler: every picture is a pure white ground
// with its symbol; the light strokes of the symbols are near-white so that they stay
// when the white ground is made transparent.
#include <array>
#include <cstdint>

#include "utils/alertdialog.h"

namespace Utils {
namespace {

struct Rgb {
  int r, g, b;
};

constexpr std::uint32_t Value(Rgb c) {
  return static_cast<std::uint32_t>(c.r) | (static_cast<std::uint32_t>(c.g) << 8) |
         (static_cast<std::uint32_t>(c.b) << 16);
}

constexpr Rgb kWhite{255, 255, 255};

// Linear blend from a (row 0) to b (row `rows`), by whole steps.
constexpr Rgb Shade(Rgb a, Rgb b, int row, int rows) {
  return {a.r + (b.r - a.r) * row / rows, a.g + (b.g - a.g) * row / rows,
          a.b + (b.b - a.b) * row / rows};
}

constexpr double Abs(double v) { return v < 0 ? -v : v; }

// Pixel (x, y) has its centre at (x + 0.5, y + 0.5); the symbols are centred on 16.

constexpr Rgb ErrorPixel(int x, int y) {
  double dx = x + 0.5 - 16.0;
  double dy = y + 0.5 - 16.0;
  double d2 = dx * dx + dy * dy;
  if (d2 > 15.6 * 15.6) return kWhite;
  bool cross = x >= 9 && x <= 22 && y >= 9 && y <= 22 &&
               ((x - y >= -1 && x - y <= 1) || (x + y - 31 >= -1 && x + y - 31 <= 1));
  if (cross) return {254, 255, 255};
  if (d2 > 14.0 * 14.0) return Shade({254, 83, 83}, {150, 0, 0}, y, 31);  // the rim
  return Shade({255, 120, 120}, {210, 12, 12}, y, 31);
}

constexpr double TriangleHalfWidth(double py) { return 1.6 + py * 0.5; }

constexpr Rgb WarningPixel(int x, int y) {
  double px = x + 0.5;
  double py = y + 0.5;
  double dx = px - 16.0;
  constexpr Rgb kMark{68, 49, 78};
  if (y <= 27) {
    double half = TriangleHalfWidth(py);
    if (Abs(dx) <= half) {
      // The exclamation mark: a stroke narrowing downwards, then a dot.
      bool stroke =
          y >= 8 && y <= 19 && ((x >= 15 && x <= 16) || (y <= 14 && (x == 14 || x == 17)));
      bool dot = y >= 22 && y <= 24 && ((x >= 15 && x <= 16) || (y == 23 && (x == 14 || x == 17)));
      if (stroke || dot) return kMark;
      // A near-white light along the upper left edge.
      if (dx < 0 && half + dx < 1.2 && y >= 4 && y <= 20) return {254, 254, 236};
      return Shade({254, 254, 22}, {236, 196, 0}, y, 27);
    }
    // The shadow along the right side.
    if (y >= 2 && dx > half && dx <= half + 1.7) return {40, 40, 110};
  }
  return kWhite;
}

// The speech bubble: a nearly circular body and a tail at the bottom.
constexpr double BubbleBody(int x, int y) {
  double dx = (x + 0.5 - 16.0) / 14.6;
  double dy = (y + 0.5 - 14.0) / 12.6;
  return dx * dx + dy * dy;
}

// Signed side of point p against the edge a -> b (positive inside a clockwise triangle).
constexpr double Side(double ax, double ay, double bx, double by, double px, double py) {
  return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

constexpr bool InTail(int x, int y, double margin) {
  double px = x + 0.5;
  double py = y + 0.5;
  // Corners: on the body's rim, on the body's rim further right, and the tip.
  constexpr double ax = 8.0, ay = 22.5, bx = 15.5, by = 25.5, cx = 6.0, cy = 30.0;
  auto inside = [&](double s, double len) { return s / len >= margin; };
  constexpr double lab = 8.08, lbc = 10.5, lca = 7.78;  // edge lengths
  return inside(Side(ax, ay, bx, by, px, py), lab) && inside(Side(bx, by, cx, cy, px, py), lbc) &&
         inside(Side(cx, cy, ax, ay, px, py), lca);
}

enum class BubbleSign { Info, Question };

constexpr bool InfoStroke(int x, int y) {
  bool dot = (y >= 6 && y <= 8 && x >= 15 && x <= 16) || (y == 7 && (x == 14 || x == 17));
  bool stem = y >= 11 && y <= 21 && x >= 15 && x <= 16;
  bool flag = y == 11 && x >= 13 && x <= 14;
  bool foot = y == 21 && x >= 13 && x <= 18;
  return dot || stem || flag || foot;
}

constexpr bool QuestionStroke(int x, int y) {
  double dx = x + 0.5 - 16.0;
  double dy = y + 0.5 - 9.5;
  double d2 = dx * dx + dy * dy;
  bool ring = d2 >= 2.6 * 2.6 && d2 <= 5.4 * 5.4;
  bool arc = ring && (dy <= 0.0 || (dx > 0.0 && dy <= 3.0));
  bool bend = y >= 12 && y <= 13 && x >= 15 && x <= 19;
  bool stem = y >= 13 && y <= 18 && x >= 15 && x <= 16;
  bool dot = y >= 21 && y <= 23 && x >= 15 && x <= 16;
  return arc || bend || stem || dot;
}

constexpr Rgb BubblePixel(int x, int y, BubbleSign sign) {
  double body = BubbleBody(x, y);
  bool in_body = body <= 1.0;
  bool in_tail = InTail(x, y, 0.0);
  if (!in_body && !in_tail) return kWhite;
  constexpr Rgb kOutline{70, 110, 190};
  bool rim = in_body ? (body > 0.86 && !InTail(x, y, 1.0)) : !InTail(x, y, 1.0);
  if (in_tail && body <= 0.86) rim = false;
  if (rim) return kOutline;
  if (sign == BubbleSign::Info && InfoStroke(x, y)) return {0, 51, 154};
  if (sign == BubbleSign::Question && QuestionStroke(x, y)) return {32, 78, 166};
  if (sign == BubbleSign::Question &&
      ((y == 6 && (x == 8 || x == 9)) || (y == 7 && x == 7) || (y == 5 && x == 10))) {
    return kWhite;  // the highlight, through which the form's colour shows
  }
  // A near-white gleam on the upper left, then the pale blue body.
  double gx = x + 0.5 - 10.0;
  double gy = y + 0.5 - 8.0;
  if (gx * gx + gy * gy <= 6.0) return {244, 248, 254};
  return Shade({222, 234, 254}, {176, 202, 244}, y, 31);
}

constexpr AlertPicture Draw(int kind) {
  AlertPicture picture{};
  for (int i = 0; i < 32; ++i) {
    for (int j = 0; j < 32; ++j) {
      Rgb c = kind == 0   ? ErrorPixel(i, j)
              : kind == 1 ? WarningPixel(i, j)
              : kind == 2 ? BubblePixel(i, j, BubbleSign::Info)
                          : BubblePixel(i, j, BubbleSign::Question);
      picture[static_cast<std::size_t>(i * 32 + j)] = Value(c);
    }
  }
  return picture;
}

}  // namespace

constexpr std::array<AlertPicture, 4> AlertPictures = {Draw(0), Draw(1), Draw(2), Draw(3)};

}  // namespace Utils
