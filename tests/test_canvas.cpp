// Pixel rules of the drawing surface, checked on its image, and the board-area control.
#include <gtest/gtest.h>

#include <QPoint>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <deque>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "game/boarddrawing.h"
#include "support/pixels.h"
#include "text/text.h"
#include "widgets/canvas.h"
#include "widgets/canvaslabel.h"
#include "widgets/fonts.h"
#include "widgets/form.h"
#include "widgets/qtaccess.h"

using namespace platform::literals;

namespace {

using platform::BrushStyle;
using platform::Canvas;

constexpr QRgb kWhite = 0xFFFFFFFFu;
const QRgb kBlack = qRgb(0, 0, 0);
// One step from black: invisible as a difference to the eye, but a different value, so a fill
// bounded by exact black runs across it.
const QRgb kGrid = qRgb(1, 0, 0);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kLime = qRgb(0, 255, 0);
const QRgb kSilver = qRgb(192, 192, 192);

constexpr int kSide = 505;  // the board area

// The diagonal hatch: two families of lines, each repeating every 8 pixels and anchored at the
// surface's origin, not at the filled region. (3, 5) is on it because the sum is 8 and (9, 1)
// because the difference is 8, while (1, 2) is off. Masking with 7 also works for a negative
// difference.
bool OnHatch(int x, int y) { return ((x + y) & 7) == 0 || ((x - y) & 7) == 0; }

// The end point is left undrawn, so callers that want a full row or column pass the coordinate one
// past its last pixel.
void Line(Canvas& c, int x0, int y0, int x1, int y1) {
  c.MoveTo(x0, y0);
  c.LineTo(x1, y1);
}

// Black closed rectangle from (0, 0) to (w, h).
void Frame(Canvas& c, int w, int h) {
  // Each side leaves its end point to the next side, which starts there, and the last one ends on
  // the first pixel drawn. The outline therefore closes with 2 * w + 2 * h pixels and no gap at a
  // corner.
  c.SetPenColor(kBlack);
  c.MoveTo(0, 0);
  c.LineTo(w, 0);
  c.LineTo(w, h);
  c.LineTo(0, h);
  c.LineTo(0, 0);
}

// --- Lines -----------------------------------------------------------------------------

struct LineCase {
  int x0, y0, x1, y1;
};

// GoogleTest finds this overload by the argument's type and uses it to print the parameter when a
// case fails.
void PrintTo(const LineCase& l, std::ostream* out) {
  *out << "(" << l.x0 << ", " << l.y0 << ") to (" << l.x1 << ", " << l.y1 << ")";
}

// "From10_20To30_20": the case's name in the test's.
std::string LineName(const testing::TestParamInfo<LineCase>& info) {
  // GoogleTest accepts letters, digits and underscores in such a name and requires it to be
  // unique. A negative coordinate would bring in a minus sign and break that.
  const LineCase& l = info.param;
  return "From" + std::to_string(l.x0) + "_" + std::to_string(l.y0) + "To" + std::to_string(l.x1) +
         "_" + std::to_string(l.y1);
}

class LineTest : public testing::TestWithParam<LineCase> {};

// A line covers its start and max(|dx|, |dy|) pixels in all, one per step along the major
// axis, all inside the bounding box, and never the end point.
TEST_P(LineTest, CoversStartButNotEndPoint) {
  const LineCase l = GetParam();
  Canvas c(100, 100);
  c.SetPenColor(kBlack);
  Line(c, l.x0, l.y0, l.x1, l.y1);
  const int dx = std::abs(l.x1 - l.x0);
  const int dy = std::abs(l.y1 - l.y0);
  EXPECT_EQ(c.Pixel(l.x0, l.y0), kBlack);
  EXPECT_EQ(c.Pixel(l.x1, l.y1), kWhite);
  // Counted over the whole surface first. The equal count inside the bounding box then proves that
  // no pixel strayed outside it.
  EXPECT_EQ(testsupport::CountPixels(c, kBlack, QRect(0, 0, 100, 100)), std::max(dx, dy));
  const QRect box(QPoint(std::min(l.x0, l.x1), std::min(l.y0, l.y1)),
                  QPoint(std::max(l.x0, l.x1), std::max(l.y0, l.y1)));
  EXPECT_EQ(testsupport::CountPixels(c, kBlack, box), std::max(dx, dy));
  // One pixel in every column (shallow lines) or row (steep lines) on the way.
  const bool steep = dy > dx;
  // From (50, 50) to (47, 90) dy = 40 exceeds dx = 3, so the line is steep and each of the rows 50
  // to 89 must hold one black pixel. Exact diagonals count as shallow and are checked by columns.
  for (int i = 0; i < std::max(dx, dy); ++i) {
    // The sign follows the direction along the major axis, so a line drawn backwards is walked
    // from its own start and the missing pixel is again the end point.
    const int step = (steep ? (l.y1 > l.y0) : (l.x1 > l.x0)) ? i : -i;
    const QRect strip = steep ? QRect(0, l.y0 + step, 100, 1) : QRect(l.x0 + step, 0, 1, 100);
    EXPECT_EQ(testsupport::CountPixels(c, kBlack, strip), 1) << "step " << i;
  }
}

// Both directions of the axes and diagonals, then a shallow and a steep slope, and last the
// shortest diagonal, which consists of its start pixel alone.
INSTANTIATE_TEST_SUITE_P(AllDirections, LineTest,
                         testing::Values(LineCase{10, 20, 30, 20}, LineCase{30, 20, 10, 20},
                                         LineCase{20, 10, 20, 60}, LineCase{20, 60, 20, 10},
                                         LineCase{10, 10, 20, 20}, LineCase{20, 20, 10, 10},
                                         LineCase{10, 20, 20, 10}, LineCase{20, 10, 10, 20},
                                         LineCase{0, 0, 10, 3}, LineCase{50, 50, 47, 90},
                                         LineCase{0, 1, 1, 0}),
                         LineName);

TEST(CanvasLines, ZeroLengthDrawsNothingAndClippingIsSafe) {
  Canvas c(40, 40);
  c.SetPenColor(kBlack);
  Line(c, 5, 5, 5, 5);
  // A new surface has no changes pending, so an empty result here means the zero-length line
  // touched nothing.
  EXPECT_TRUE(c.TakeChanged().isEmpty());
  // These lines start and end outside the surface. The part inside must be drawn in full, 40
  // pixels across and 40 down, with nothing written beyond the edge.
  Line(c, -100, 10, 100, 10);  // across the whole surface
  Line(c, 20, -50, 20, 200);
  Line(c, -30, -30, 70, 70);
  EXPECT_EQ(testsupport::CountPixels(c, kBlack, QRect(0, 10, 40, 1)), 40);
  EXPECT_EQ(testsupport::CountPixels(c, kBlack, QRect(20, 0, 1, 40)), 40);
  // The diagonal from (-30, -30) passes through the last corner, so clipping must not shift it or
  // stop it early.
  EXPECT_EQ(c.Pixel(39, 39), kBlack);
}

TEST(CanvasLines, PolylineClosesTheRectangleAndKeepsPosition) {
  Canvas c(60, 60);
  Frame(c, 50, 30);
  for (QPoint corner : {QPoint(0, 0), QPoint(50, 0), QPoint(50, 30), QPoint(0, 30)})
    EXPECT_EQ(c.Pixel(corner.x(), corner.y()), kBlack);
  // 100 + 60 = 160 pixels: each corner counts once, as the start of one side and the undrawn end
  // of another.
  EXPECT_EQ(testsupport::CountPixels(c, kBlack, QRect(0, 0, 60, 60)), 2 * 50 + 2 * 30);
  EXPECT_EQ(c.Pixel(51, 30), kWhite);
}

// --- Text -------------------------------------------------------------------------------

struct TextCase {
  const char* name;
  BrushStyle style;
  // Whether the text's whole rectangle takes the brush colour; false means the ground shows
  // between the glyphs.
  bool box_filled;
};

void PrintTo(const TextCase& t, std::ostream* out) { *out << t.name; }

class TextBrushTest : public testing::TestWithParam<TextCase> {};

// Text with a solid brush fills its whole box with the brush colour; otherwise only the
// glyphs change pixels and the ground (silver here) stays.
TEST_P(TextBrushTest, BoxOnlyWithSolidBrush) {
  const TextCase t = GetParam();
  Canvas c(200, 100);
  c.SetPenColor(kSilver);
  // Builds the silver ground row by row; x = 200 is the undrawn end point, so each line fills
  // columns 0 to 199.
  for (int y = 0; y < 100; ++y) Line(c, 0, y, 200, y);
  // Colour before style: giving a colour to a hollow brush makes it solid, so the other order
  // would lose the Clear case.
  c.SetBrushColor(kLime);
  c.SetBrushStyle(t.style);
  c.SetFontColor(kRed);
  c.SetFontSize(16);
  const platform::Text text = "99 Игра"_ansi;
  c.TextOut(20, 30, text);

  // Measured with the font size set above, so this is the same rectangle that TextOut used.
  const QSize box = c.TextExtent(text);
  EXPECT_GE(box.height(), platform::PointsToPixels(16));
  const QRect r(QPoint(20, 30), box);
  const int glyphs = testsupport::CountPixels(c, kRed, r);
  const int lime = testsupport::CountPixels(c, kLime, r);
  EXPECT_GT(glyphs, 20);
  // Glyph pixels and ground pixels together make up the entire box. That holds only if no pixel
  // has a blended colour, so this also proves that the text is drawn without smoothing.
  EXPECT_EQ(glyphs + (t.box_filled ? lime : testsupport::CountPixels(c, kSilver, r)),
            r.width() * r.height());
  EXPECT_EQ(lime > 0, t.box_filled);
  // Nothing outside the box.
  const QRect all(0, 0, 200, 100);
  // The silver left outside the box must equal the area outside it, which catches stray pixels on
  // any side.
  EXPECT_EQ(testsupport::CountPixels(c, kSilver, all) - testsupport::CountPixels(c, kSilver, r),
            all.width() * all.height() - r.width() * r.height());
  // The top-left corner of the box is the given point: the box starts there.
  if (t.box_filled) {
    EXPECT_NE(c.Pixel(20, 30), kSilver);
  }
  EXPECT_EQ(c.Pixel(19, 30), kSilver);
  EXPECT_EQ(c.Pixel(20, 29), kSilver);
}

// The hatched brush belongs with the hollow one here: it leaves the text's ground alone and does
// not hatch the box.
INSTANTIATE_TEST_SUITE_P(Brushes, TextBrushTest,
                         testing::Values(TextCase{"solid", BrushStyle::Solid, true},
                                         TextCase{"hollow", BrushStyle::Clear, false},
                                         TextCase{"hatched", BrushStyle::DiagCross, false}),
                         [](const auto& p) { return p.param.name; });

TEST(CanvasText, SizeInPointsAndRepeatedDrawChangesNothing) {
  Canvas c(kSide, kSide);
  c.SetFontSize(16);
  const QSize small = c.TextExtent("63"_ansi);
  c.SetFontSize(48);
  const QSize big = c.TextExtent("63"_ansi);
  EXPECT_GE(big.height(), platform::PointsToPixels(48));
  EXPECT_GT(big.width(), 2 * small.width());

  c.SetFontColor(kRed);
  c.SetBrushColor(kLime);
  c.TextOut(110, 200, "63"_ansi);
  // The solid brush changes each pixel of the box on the white surface, so the reported area is
  // the box itself and not just the extent of the glyphs.
  EXPECT_EQ(c.TakeChanged(), QRect(QPoint(110, 200), big));
  c.TextOut(110, 200, "63"_ansi);
  // The same text over itself rewrites equal values. Changes are counted by value, not by drawing
  // call, so none are reported.
  EXPECT_TRUE(c.TakeChanged().isEmpty());
  c.TextOut(500, 500, "63"_ansi);  // clipped at the edge
  // The surface ends at 504, which leaves 505 - 500 = 5 columns and rows of the box visible.
  EXPECT_EQ(c.TakeChanged(), QRect(500, 500, 5, 5));
}

// Setting a colour switches a hollow brush to solid but leaves a hatched one hatched. Code that
// wants a coloured hatch may use either order; code that wants a hollow brush must set the style
// last.
TEST(CanvasBrush, ColourMakesHollowBrushSolid) {
  Canvas c(10, 10);
  c.SetBrushStyle(BrushStyle::Clear);
  c.SetBrushColor(kLime);
  EXPECT_EQ(c.GetBrushStyle(), BrushStyle::Solid);
  c.SetBrushStyle(BrushStyle::DiagCross);
  c.SetBrushColor(kBlack);
  EXPECT_EQ(c.GetBrushStyle(), BrushStyle::DiagCross);
}

// --- Flood fill ---------------------------------------------------------------------------

// The fill by the book: a per-pixel search, then the brush over the region found.
void ReferenceFill(QImage& image, int x, int y, QRgb border, BrushStyle style, QRgb colour) {
  if (image.pixel(x, y) == border) return;
  std::vector<char> seen(static_cast<size_t>(image.width() * image.height()), 0);
  std::vector<QPoint> region;
  std::deque<QPoint> todo{QPoint(x, y)};
  while (!todo.empty()) {
    QPoint p = todo.front();
    todo.pop_front();
    // The bounds test stands first because neighbours are queued unchecked and may lie outside the
    // image, where a pixel must not be read.
    if (!image.rect().contains(p) || image.pixel(p) == border) continue;
    char& s = seen[static_cast<size_t>(p.y() * image.width() + p.x())];
    // A pixel can be queued by up to four neighbours; the mark keeps it from being expanded twice
    // and lets the search end.
    if (s) continue;
    s = 1;
    region.push_back(p);
    for (QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)})
      todo.push_back(p + d);
  }
  // Painting waits until the region is complete, so the brush colour cannot influence the search,
  // even if it equals the border colour.
  for (QPoint p : region)
    if (style == BrushStyle::Solid || OnHatch(p.x(), p.y())) image.setPixel(p, colour);
}

// Random black and (1, 0, 0) specks make a maze of pockets, holes and dead ends.
TEST(CanvasFloodFill, MatchesPerPixelFillOnMazes) {
  // A fixed seed, so a failing round can be repeated with the same maze.
  std::mt19937 random(12345);
  for (int round = 0; round < 12; ++round) {
    Canvas c(97, 61);
    std::uniform_int_distribution<int> percent(0, 99);
    for (int y = 0; y < c.Height(); ++y)
      for (int x = 0; x < c.Width(); ++x) {
        const int p = percent(random);
        // In round 0 about 35 % of the pixels become black and 10 % near-black; by round 11 black
        // has grown to 46 %, which closes more passages.
        if (p < 35 + round) {
          c.SetPenColor(kBlack);
          // A line one step long draws exactly one pixel, its start, so this serves as setting a
          // single pixel through the surface's own interface.
          Line(c, x, y, x + 1, y);
        } else if (p < 45 + round) {
          c.SetPenColor(kGrid);
          Line(c, x, y, x + 1, y);
        }
      }
    const BrushStyle style = round % 2 ? BrushStyle::DiagCross : BrushStyle::Solid;
    // A deep copy, so the reference fill and the surface's fill start from the same maze and
    // cannot write into each other's pixels.
    QImage expected = c.Image().copy();
    // The start moves with the round, up to (77, 55) in round 11. If it lands on a black speck,
    // both fills must leave the picture alone.
    const int sx = round * 7 % c.Width();
    const int sy = round * 5 % c.Height();
    ReferenceFill(expected, sx, sy, kBlack, style, kRed);
    // Colour first, then style, because a colour set on a hollow brush would turn it solid.
    c.SetBrushColor(kRed);
    c.SetBrushStyle(style);
    c.FloodFill(sx, sy, kBlack);
    ASSERT_EQ(c.Image(), expected) << "round " << round;
  }
}

TEST(CanvasFloodFill, BoundedByExactBlackOnly) {
  Canvas c(100, 100);
  c.SetPenColor(kGrid);
  Line(c, 30, 0, 30, 100);  // runs on under the frame and beyond it
  // Drawn after the grid line so that the frame is black where they cross. With the opposite order
  // the near-black pixels at (30, 0) and (30, 60) would open the frame, and the fill would leak
  // out.
  Frame(c, 60, 60);
  c.SetBrushColor(kLime);
  c.FloodFill(10, 10, kBlack);
  EXPECT_EQ(c.Pixel(59, 59), kLime);  // beyond the (1, 0, 0) line
  EXPECT_EQ(c.Pixel(30, 30), kLime);  // the grid line itself is filled over
  EXPECT_EQ(c.Pixel(60, 30), kBlack);
  EXPECT_EQ(c.Pixel(70, 30), kWhite);
  EXPECT_EQ(c.Pixel(30, 80), kGrid);
}

TEST(CanvasFloodFill, NothingFromBorderColourHollowBrushOrOutside) {
  Canvas c(50, 50);
  Frame(c, 20, 20);
  // Discards the changes made by the frame, so the final check sees those of the fills alone.
  c.TakeChanged();
  c.SetBrushColor(kRed);
  c.FloodFill(20, 5, kBlack);  // starts on the border colour
  c.FloodFill(-1, 5, kBlack);
  // y = 50 is the first row below the surface, and x = -1 above is the first column to its left: a
  // start just outside draws nothing.
  c.FloodFill(5, 50, kBlack);
  // Set after the other attempts, which need a solid brush to prove that their start point, and
  // not the brush, is what stopped them.
  c.SetBrushStyle(BrushStyle::Clear);
  c.FloodFill(5, 5, kBlack);
  EXPECT_TRUE(c.TakeChanged().isEmpty());
  EXPECT_EQ(c.Pixel(5, 5), kWhite);
}

TEST(CanvasFloodFill, SolidFillCoversTheWholeArea) {
  Canvas c(kSide, kSide);
  c.SetBrushColor(kSilver);
  // There is no black on the new surface, so the edges alone bound the fill and it must reach all
  // 505 * 505 pixels from a corner region.
  c.FloodFill(kSide - 1, 1, kBlack);
  EXPECT_EQ(testsupport::CountPixels(c, kSilver, QRect(0, 0, kSide, kSide)), kSide * kSide);
  EXPECT_EQ(c.TakeChanged(), QRect(0, 0, kSide, kSide));
}

// The game's play frame on a 3 x 3 field: hatch outside, untouched inside (the grid's
// near-black does not stop the fill), white between the hatch lines.
TEST(CanvasFloodFill, HatchOutsideTheFrameLeavesWhiteBetweenLines) {
  Canvas c(kSide, kSide);
  c.SetPenColor(kGrid);
  // A grid line inside the field, at x = 50 and y from 0 to 149. It must survive, which shows that
  // the hatch does not enter the frame.
  Line(c, 50, 0, 50, 150);
  Unit1::DrawPlayFrame(c, 3, 3);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      QRgb expected = OnHatch(x, y) ? kBlack : kWhite;
      // Three cells of 50 put the frame's far sides at 150. Inside, including the frame itself,
      // the expected picture replaces the hatch: black border, the one grid line, white elsewhere.
      if (x <= 150 && y <= 150) {
        const bool frame = x == 0 || y == 0 || x == 150 || y == 150;
        expected = frame ? kBlack : x == 50 ? kGrid : kWhite;
      }
      ASSERT_EQ(c.Pixel(x, y), expected) << x << "," << y;
    }
  // The next tick draws the same frame and fill: nothing changes.
  c.TakeChanged();
  Unit1::DrawPlayFrame(c, 3, 3);
  EXPECT_TRUE(c.TakeChanged().isEmpty());
}

// --- Repaint and change tracking -----------------------------------------------------------

TEST(CanvasRepaint, ResetsBrushAndFontButNotPen) {
  Canvas c(100, 100);
  c.SetPenColor(kGrid);
  c.SetBrushColor(kBlack);
  c.SetBrushStyle(BrushStyle::DiagCross);
  c.SetFontSize(48);
  c.SetFontColor(kRed);
  // With a hatched brush the colour does not alter the style, so the fill below draws a hatch and
  // leaves white between its lines.
  c.SetBrushColor(kBlack);
  c.FloodFill(0, 0, kBlack);
  // Empties the record of changes, so the next call reports the repaint alone.
  c.TakeChanged();

  c.ControlRepaint(QRect(10, 10, 30, 20));
  // The hatch touches all four sides of the rectangle, so the bounds of the changed pixels
  // coincide with the whole of it even though the white gaps did not change.
  EXPECT_EQ(c.TakeChanged(), QRect(10, 10, 30, 20));
  EXPECT_EQ(testsupport::CountPixels(c, kWhite, QRect(10, 10, 30, 20)), 30 * 20);
  // A pixel of the hatch outside the repainted rectangle keeps its colour: the repaint clears an
  // area but resets the tools as a whole.
  EXPECT_EQ(c.Pixel(0, 0), kBlack);
  // The pen is the one tool that survives. Drawing code must set brush and font again after a
  // repaint, while a pen colour set earlier still applies.
  EXPECT_EQ(c.PenColor(), kGrid);
  EXPECT_EQ(c.BrushColor(), kWhite);
  EXPECT_EQ(c.GetBrushStyle(), BrushStyle::Clear);
  EXPECT_EQ(c.Font().pixelSize(), platform::PointsToPixels(8));
  EXPECT_EQ(c.FontColor(), kBlack);

  c.ControlRepaint(QRect(-10, -10, 1000, 1000));  // clipped
  EXPECT_EQ(testsupport::CountPixels(c, kWhite, QRect(0, 0, 100, 100)), 100 * 100);
  c.TakeChanged();
  c.ControlRepaint(QRect(0, 0, 100, 100));  // already white
  EXPECT_TRUE(c.TakeChanged().isEmpty());
}

TEST(CanvasChanges, BoundsOnlyPixelsThatChangedValue) {
  Canvas c(kSide, kSide);
  // White on white: the line is drawn, yet no value changes, so nothing is reported.
  c.SetPenColor(kWhite);
  Line(c, 0, 0, 504, 504);
  EXPECT_TRUE(c.TakeChanged().isEmpty());
  c.SetPenColor(kSilver);
  // 49 columns from x = 51 to 99, each with rows 51 to 99, make a filled square.
  for (int x = 51; x < 100; ++x) Line(c, x, 51, x, 100);
  c.SetPenColor(kGrid);
  Line(c, 0, 200, 150, 200);
  // The bounds of both shapes together: the row at y = 200 gives the left and right ends, 0 and
  // 149, and the bottom, and the square gives the top at 51.
  EXPECT_EQ(c.TakeChanged(), QRect(QPoint(0, 51), QPoint(149, 200)));
  c.SetPenColor(kSilver);
  for (int x = 51; x < 100; ++x) Line(c, x, 51, x, 100);
  EXPECT_TRUE(c.TakeChanged().isEmpty());
}

// Lines drawn again after something else painted over them come back whole, whatever
// did the overdrawing (the surface skips rewriting a row or column it knows to be intact).
TEST(CanvasChanges, RedrawnLinesComeBackAfterOverdraw) {
  // Each entry damages the two crossing lines by a different drawing operation. A surface that
  // remembers intact rows and columns has to forget them in each of these operations, or the
  // redraw would be skipped and the damage would stay.
  const std::vector<std::function<void(Canvas&)>> overdraws = {
      [](Canvas& c) {
        c.SetPenColor(kRed);
        Line(c, 0, 50, 100, 50);
        Line(c, 50, 0, 50, 100);
      },
      [](Canvas& c) {
        c.SetPenColor(kRed);
        Line(c, 0, 0, 100, 100);
      },
      [](Canvas& c) {
        c.SetBrushColor(kLime);
        c.SetFontSize(48);
        c.TextOut(30, 30, "88"_ansi);
      },
      [](Canvas& c) {
        c.SetBrushColor(kLime);
        // The lines are near-black, not black, so the fill runs over them and they vanish
        // completely.
        c.FloodFill(1, 1, kBlack);
      },
      [](Canvas& c) {
        c.SetBrushColor(kRed);
        c.SetBrushStyle(BrushStyle::DiagCross);
        c.FloodFill(1, 1, kBlack);
      },
      [](Canvas& c) { c.ControlRepaint(QRect(45, 45, 10, 10)); },
  };
  for (size_t i = 0; i < overdraws.size(); ++i) {
    Canvas c(100, 100);
    c.SetPenColor(kGrid);
    Line(c, 0, 50, 100, 50);
    Line(c, 50, 0, 50, 100);
    overdraws[i](c);
    c.SetPenColor(kGrid);
    Line(c, 0, 50, 100, 50);
    Line(c, 50, 0, 50, 100);
    // The crossing at (50, 50) belongs to both lines, so each of them must count its full 100
    // pixels.
    EXPECT_EQ(testsupport::CountPixels(c, kGrid, QRect(0, 50, 100, 1)), 100) << "overdraw " << i;
    EXPECT_EQ(testsupport::CountPixels(c, kGrid, QRect(50, 0, 1, 100)), 100) << "overdraw " << i;
  }
}

// A line drawn again over a row that holds its colour but one pixel finds that pixel
// wherever it lies: at either end, inside or at the edge of a block of eight that the row
// is compared by, for lines starting at every place in such a block.
TEST(CanvasChanges, ALineDrawnAgainFindsTheOnePixelThatDiffers) {
  // Starts 0 to 8 cover each offset within a block of eight and the first one of the next, and
  // lengths up to 26 span several blocks. The furthest line ends at 34, inside the 40 columns.
  for (double scale : {1.0, 2.0}) {
    for (int start = 0; start < 9; ++start) {
      for (int length = 1; length <= 26; ++length) {
        for (int odd = 0; odd < length; ++odd) {
          SCOPED_TRACE(testing::Message() << "scale " << scale << ", line " << start << " to "
                                          << start + length << ", pixel " << start + odd);
          Canvas c(40, 3, scale);
          c.SetPenColor(kGrid);
          Line(c, start, 1, start + length, 1);
          c.SetPenColor(kRed);
          // A vertical stroke through all three rows damages just one pixel of row 1, the row
          // under test.
          Line(c, start + odd, 0, start + odd, 3);
          c.TakeChanged();
          c.SetPenColor(kGrid);
          Line(c, start, 1, start + length, 1);
          // The change must be that single pixel. A wider rectangle would mean intact pixels were
          // reported, and an empty one that the odd pixel was missed. At scale 2 the result is
          // still in unscaled coordinates.
          ASSERT_EQ(c.TakeChanged(), QRect(start + odd, 1, 1, 1));
          ASSERT_EQ(testsupport::CountPixels(c, kGrid, QRect(0, 1, 40, 1)), length);
        }
      }
    }
  }
}

TEST(CanvasChanges, CopiesOfTheImageKeepTheirPixels) {
  Canvas c(20, 20);
  // QImage copies share their pixels until one is written through Qt. The surface must therefore
  // detach before drawing, or this earlier picture would change with it.
  const QImage before = c.Image();
  c.SetPenColor(kBlack);
  Line(c, 0, 5, 20, 5);
  EXPECT_EQ(before.pixel(3, 5), kWhite);
  EXPECT_EQ(c.Pixel(3, 5), kBlack);
}

// --- The board-area control ------------------------------------------------------------------

class CanvasLabelTest : public testing::Test {
 protected:
  void SetUp() override {
    parent.resize(600, 600);
    // The parent owns the label and deletes it, so the fixture holds a plain pointer. Made before
    // the parent is shown, the label still starts hidden, and each test calls show itself.
    label = new platform::qt::CanvasLabel(&parent, kSide, kSide);
    parent.show();
  }
  // Takes the picture through the widget's own painting, and converts it to RGB32 so that it
  // compares equal to the canvas image pixel by pixel.
  QImage Shown() { return label->grab().toImage().convertToFormat(QImage::Format_RGB32); }

  QWidget parent;
  platform::qt::CanvasLabel* label = nullptr;
};

TEST_F(CanvasLabelTest, SystemRepaintKeepsThePictureExplicitRepaintWipesIt) {
  EXPECT_TRUE(label->isHidden());
  EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(label->size(), QSize(kSide, kSide));
  label->show();
  platform::Canvas& c = label->GetCanvas();
  c.SetBrushColor(kSilver);
  c.FloodFill(1, 1, kBlack);
  c.SetBrushStyle(BrushStyle::DiagCross);
  c.SetFontColor(kRed);
  c.SetFontSize(16);
  c.TextOut(3, 3, "42"_ansi);
  // Hands the pending changes to the widget; the check below shows that they are used up by it.
  label->Flush();
  EXPECT_TRUE(c.TakeChanged().isEmpty());
  // A separate copy, because the wipe further down alters the canvas image.
  const QImage picture = c.Image().copy();

  // Hiding, showing and Qt's own repaint, with a small r, redraw from the stored image and lose
  // nothing.
  label->hide();
  label->show();
  label->repaint();
  EXPECT_EQ(Shown(), picture);

  // With a capital R this is the control's own method: it clears the canvas to white and resets
  // the brush, so the picture cannot be recovered from it afterwards.
  label->Repaint();
  EXPECT_EQ(testsupport::CountPixels(c, kWhite, QRect(0, 0, kSide, kSide)), kSide * kSide);
  EXPECT_EQ(c.GetBrushStyle(), BrushStyle::Clear);
  QImage white(kSide, kSide, QImage::Format_RGB32);
  white.fill(kWhite);
  EXPECT_EQ(Shown(), white);
}

// A control over part of the board, as the main window's fourth label lies over its last
// column: the board is painted in several rectangles, and every one of them shows it.
TEST_F(CanvasLabelTest, AControlOverPartOfTheBoardLeavesTheRestShown) {
  label->show();
  platform::Canvas& c = label->GetCanvas();
  c.SetBrushColor(kSilver);
  c.FloodFill(1, 1, kBlack);
  c.SetFontColor(kRed);
  c.TextOut(kSide - 30, kSide - 20, "42"_ansi);
  label->Flush();
  QWidget over(&parent);
  over.setAutoFillBackground(true);
  // Starts at x = 504, the board's last column, and covers rows 200 to 271 of it; the rest of the
  // control lies beside the board.
  over.setGeometry(kSide - 1, 200, 60, 72);
  over.show();

  QImage shown(parent.size(), QImage::Format_RGB32);
  // Black stands for "not painted": it appears nowhere in the silver and red board, so a skipped
  // rectangle shows up as differing pixels.
  shown.fill(kBlack);
  parent.render(&shown);
  const QImage board = c.Image();
  int differing = 0;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      // The label sits at the parent's origin, so the same coordinates serve for both pictures;
      // pixels under the covering control are left out.
      if (over.geometry().contains(x, y)) continue;
      if (shown.pixel(x, y) != board.pixel(x, y)) ++differing;
    }
  }
  EXPECT_EQ(differing, 0);
  EXPECT_NE(shown.pixel(kSide - 1, 230), board.pixel(kSide - 1, 230)) << "the control is on top";
}

TEST_F(CanvasLabelTest, MousePressesReachTheHandler) {
  label->show();
  struct Press {
    platform::MouseButton button;
    unsigned shift;
    QPoint at;
  };
  std::vector<Press> presses;
  // Stores each press with its modifiers and position, relative to the label, in order of arrival.
  // The handler captures the local vector, so it must not be called after this test ends.
  label->on_mouse_down = [&](platform::MouseButton b, unsigned shift, int x, int y) {
    presses.push_back({b, shift, QPoint(x, y)});
  };
  QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(10, 20));
  QTest::mouseClick(label, Qt::RightButton, Qt::ShiftModifier, QPoint(504, 0));
  QTest::mouseClick(label, Qt::MiddleButton, Qt::ControlModifier, QPoint(0, 504));
  // A double click: press, release, double-click press, release.
  QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(120, 75));
  // The second press of a double click arrives from Qt as a different event. It must reach the
  // handler as an ordinary press, or quick clicking would lose every other click.
  QTest::mouseDClick(label, Qt::LeftButton, {}, QPoint(120, 75));
  QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(120, 75));

  // Three single clicks and the two presses of the double click make five. The ASSERT protects the
  // indexing below.
  ASSERT_EQ(presses.size(), 5u);
  EXPECT_EQ(presses[0].button, platform::MouseButton::Left);
  EXPECT_EQ(presses[0].at, QPoint(10, 20));
  EXPECT_EQ(presses[0].shift, platform::ssNone);
  EXPECT_EQ(presses[1].button, platform::MouseButton::Right);
  EXPECT_EQ(presses[1].at, QPoint(504, 0));
  EXPECT_EQ(presses[1].shift, platform::ssShift);
  EXPECT_EQ(presses[2].button, platform::MouseButton::Middle);
  EXPECT_EQ(presses[2].at, QPoint(0, 504));
  EXPECT_EQ(presses[2].shift, platform::ssCtrl);
  for (size_t i : {3u, 4u}) {
    EXPECT_EQ(presses[i].button, platform::MouseButton::Left);
    EXPECT_EQ(presses[i].at, QPoint(120, 75));
  }
}

}  // namespace
