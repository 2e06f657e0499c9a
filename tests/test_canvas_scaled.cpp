// The drawing surface on screens with more pixels than logical ones (150 %, 200 %, 300 %):
// each logical pixel of a line or a fill is the block of screen pixels it covers, texts
// are drawn by the font at their real size, the hatch keeps its logical spacing, and
// nothing is smoothed. At 100 % the picture is the logical one (test_canvas.cpp).
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "core/board.h"
#include "game/boarddrawing.h"
#include "text/text.h"
#include "widgets/canvas.h"

using namespace platform::literals;

namespace {

using platform::Canvas;

constexpr QRgb kWhite = 0xFFFFFFFFu;
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kGrid = qRgb(1, 0, 0);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kSilver = qRgb(192, 192, 192);

constexpr int kSide = 505;  // the board area
constexpr int kField = 8;   // cells across and down
constexpr int kFieldSide = kField * Unit1::CellSize;

// Screen pixels where logical coordinate v starts.
int At(int v, double scale) { return static_cast<int>(std::floor(v * scale)); }

// All screen pixels of the block that logical pixel (x, y) covers.
std::set<QRgb> BlockColours(const Canvas& c, int x, int y) {
  const double s = c.Scale();
  std::set<QRgb> colours;
  for (int py = At(y, s); py < At(y + 1, s); ++py)
    for (int px = At(x, s); px < At(x + 1, s); ++px) colours.insert(c.Image().pixel(px, py));
  return colours;
}

// An 8 x 8 game in play: dealt (tile 63 in the last cell but one, free cell last), then a tick.
void GameInPlay(Canvas& c) {
  c.ControlRepaint(QRect(0, 0, kSide, kSide));
  for (int col = 0; col < kField; ++col)
    for (int row = 0; row < kField; ++row) {
      const int value = col == kField - 1 && row == kField - 1 ? 0 : row * kField + col + 1;
      Unit1::DrawBoardCell(c, kField, kField, col, row, Unit1::Silver, value);
    }
  Unit1::DrawPlayFrame(c, kField, kField);
}

// Whether the picture holds a 2 x 2 block, aligned to the image's even pixels, of two
// colours within the area (screen pixels): a picture enlarged from the logical one has none.
bool HasMixedBlock(const QImage& image, const QRect& area) {
  for (int y = area.top() & ~1; y + 1 <= area.bottom(); y += 2)
    for (int x = area.left() & ~1; x + 1 <= area.right(); x += 2) {
      const QRgb c = image.pixel(x, y);
      if (image.pixel(x + 1, y) != c || image.pixel(x, y + 1) != c ||
          image.pixel(x + 1, y + 1) != c)
        return true;
    }
  return false;
}

class ScaledBoard : public testing::TestWithParam<double> {};

TEST_P(ScaledBoard, LinesAndFillsCoverTheirLogicalPixelsHatchKeepsItsSpacing) {
  const double s = GetParam();
  Canvas c(kSide, kSide, s);
  ASSERT_EQ(c.Width(), kSide);
  ASSERT_EQ(c.Image().width(), static_cast<int>(std::ceil(kSide * s)));
  ASSERT_EQ(c.Image().devicePixelRatio(), s);
  GameInPlay(c);

  // The frame over the outer grid lines, the inner grid lines, the tiles' interiors away
  // from their numbers: every block whole, in one colour.
  for (int k = 0; k < kFieldSide; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(BlockColours(c, 0, k), std::set<QRgb>{kBlack});
    EXPECT_EQ(BlockColours(c, kFieldSide, k), std::set<QRgb>{kBlack});
    EXPECT_EQ(BlockColours(c, k, kFieldSide), std::set<QRgb>{kBlack});
    if (k <= 1) continue;  // the frame, and at 150 % the pixel of the next block it takes
    EXPECT_EQ(BlockColours(c, 3 * Unit1::CellSize, k), std::set<QRgb>{kGrid});
    EXPECT_EQ(BlockColours(c, k, 5 * Unit1::CellSize), std::set<QRgb>{kGrid});
  }
  for (int col = 0; col < kField; ++col)
    for (int row = 0; row < kField - 1; ++row)
      EXPECT_EQ(BlockColours(c, col * 50 + 40, row * 50 + 45), std::set<QRgb>{kSilver});
  EXPECT_EQ(BlockColours(c, 7 * 50 + 25, 7 * 50 + 25), std::set<QRgb>{kWhite}) << "free cell";

  // Outside the field: black diagonal lines as wide as the frame's, eight logical pixels
  // apart, white between them.
  const int period = static_cast<int>(std::lround(8 * s));
  const int band = static_cast<int>(std::ceil(s));
  // Beyond the frame, which is as wide as the widest block.
  const int outside = std::max(At(kFieldSide + 1, s), At(kFieldSide, s) + band);
  long black = 0, all = 0;
  for (int y = 0; y < c.Image().height(); ++y)
    for (int x = 0; x < c.Image().width(); ++x) {
      if (x < outside && y < outside) continue;
      const bool line = (x + y) % period < band || ((x - y) % period + period) % period < band;
      ASSERT_EQ(c.Image().pixel(x, y), line ? kBlack : kWhite) << x << "," << y;
      black += line;
      ++all;
    }
  // At whole scales, the same share of black as at 100 %: two lines of one pixel in every
  // eight.
  if (s == std::floor(s)) {
    EXPECT_NEAR(static_cast<double>(black) / static_cast<double>(all), 15.0 / 64, 0.02);
  }

  // The next tick changes nothing, as at 100 %.
  c.TakeChanged();
  Unit1::DrawPlayFrame(c, kField, kField);
  EXPECT_TRUE(c.TakeChanged().isEmpty());
}

TEST_P(ScaledBoard, NumbersAreDrawnByTheFontAtTheirRealSize) {
  const double s = GetParam();
  Canvas one(kSide, kSide);
  Canvas scaled(kSide, kSide, s);
  GameInPlay(one);
  GameInPlay(scaled);
  // The red of the number in the first cell, in screen pixels.
  auto red_box = [](const Canvas& c) {
    QRect box;
    const int end = At(Unit1::CellSize, c.Scale());
    for (int y = 0; y < end; ++y)
      for (int x = 0; x < end; ++x)
        if (c.Image().pixel(x, y) == kRed) box |= QRect(x, y, 1, 1);
    return box;
  };
  const QRect small = red_box(one);
  const QRect large = red_box(scaled);
  ASSERT_FALSE(small.isEmpty());
  ASSERT_FALSE(large.isEmpty());
  EXPECT_NEAR(large.height(), small.height() * s, 0.2 * small.height() * s);
  EXPECT_NEAR(large.top(), small.top() * s, 2 * s);
  // Not the small one enlarged: its edges fall between the blocks of logical pixels.
  if (s == 2.0) {
    EXPECT_TRUE(HasMixedBlock(scaled.Image(), large));
  }
  // Redrawing the same tile, and the frame at the next tick, gives the same picture.
  const QImage before = scaled.Image().copy();
  Unit1::DrawBoardCell(scaled, kField, kField, 0, 0, Unit1::Silver, 1);
  Unit1::DrawPlayFrame(scaled, kField, kField);
  EXPECT_EQ(scaled.Image(), before);
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaledBoard, testing::Values(1.5, 2.0, 3.0),
                         [](const testing::TestParamInfo<double>& param) {
                           return std::to_string(static_cast<int>(param.param * 100)) + "Percent";
                         });

TEST(ScaledCanvas, LogicalPixelsChangesAndTheControlsRepaint) {
  Canvas c(kSide, kSide, 2.0);
  c.SetPenColor(kBlack);
  c.MoveTo(10, 20);
  c.LineTo(30, 20);
  EXPECT_EQ(c.TakeChanged(), QRect(10, 20, 20, 1));
  EXPECT_EQ(c.Pixel(10, 20), kBlack);
  EXPECT_EQ(c.Pixel(29, 20), kBlack);
  EXPECT_EQ(c.Pixel(30, 20), kWhite) << "no end point";
  EXPECT_EQ(c.Pixel(10, 21), kWhite);
  EXPECT_EQ(c.ImageRect(QRect(10, 20, 20, 1)), QRect(20, 40, 40, 2));
  EXPECT_EQ(c.ImageRect(QRect(500, 500, 10, 10)), QRect(1000, 1000, 10, 10)) << "clipped";

  c.ControlRepaint(QRect(0, 0, kSide, kSide));
  EXPECT_EQ(c.TakeChanged(), QRect(10, 20, 20, 1));
  EXPECT_EQ(c.Pixel(10, 20), kWhite);

  // At 150 % the last logical pixel reaches the image's edge.
  Canvas odd(kSide, kSide, 1.5);
  EXPECT_EQ(odd.Image().width(), 758);
  odd.SetPenColor(kBlack);
  odd.MoveTo(kSide - 1, 0);
  odd.LineTo(kSide - 1, kSide);
  EXPECT_EQ(odd.TakeChanged(), QRect(kSide - 1, 0, 1, kSide));
  for (int y = 0; y < odd.Image().height(); ++y) {
    ASSERT_EQ(odd.Image().pixel(757, y), kBlack) << y;
    ASSERT_EQ(odd.Image().pixel(755, y), kWhite) << y;
  }
}

// Lines are equally wide however the scale splits the screen's pixels among logical ones:
// at 175 % the blocks are one or two screen pixels, every grid line two.
TEST(ScaledCanvas, GridLinesAreEquallyWideAtAnyScale) {
  for (double s : {1.25, 1.5, 1.75, 2.0, 2.5, 3.0}) {
    SCOPED_TRACE(s);
    Canvas c(kSide, kSide, s);
    GameInPlay(c);
    const int width = static_cast<int>(std::ceil(s));
    // Across a row through the tiles' interiors, and down a column: the runs of grid colour.
    const int y = At(45, s);
    const int x = At(45, s);
    for (int k = 1; k < kField; ++k) {
      SCOPED_TRACE(k);
      auto run = [&](auto pixel) {
        int n = 0;
        for (int p = At(k * Unit1::CellSize, s); pixel(p) == kGrid; ++p) ++n;
        return n;
      };
      EXPECT_EQ(run([&](int p) { return c.Image().pixel(p, y); }), width);
      EXPECT_EQ(run([&](int p) { return c.Image().pixel(x, p); }), width);
    }
  }
}

// A window moved to a screen of another scale, or a screen whose scale changed: the
// surface draws what it shows again at the new scale, as sharp as if it had been drawn at
// it from the start, and back at 100 % pixel for pixel what it was.
TEST(ScaledCanvas, AnotherScaleDrawsThePictureAgain) {
  Canvas c(kSide, kSide);
  GameInPlay(c);
  Unit1::DrawBoardCell(c, kField, kField, 2, 3, Unit1::Silver, 0);  // a move
  const QImage before = c.Image().copy();
  const platform::Color pen = c.PenColor();
  c.TakeChanged();
  for (double s : {2.0, 1.75, 3.0}) {
    SCOPED_TRACE(s);
    c.SetScale(s);
    EXPECT_EQ(c.Image().size(), QSize(static_cast<int>(std::ceil(kSide * s)),
                                      static_cast<int>(std::ceil(kSide * s))));
    EXPECT_EQ(c.TakeChanged(), QRect(0, 0, kSide, kSide)) << "all of it is shown anew";
    Canvas fresh(kSide, kSide, s);
    GameInPlay(fresh);
    Unit1::DrawBoardCell(fresh, kField, kField, 2, 3, Unit1::Silver, 0);
    EXPECT_EQ(c.Image(), fresh.Image());
  }
  c.SetScale(1.0);
  EXPECT_EQ(c.Image(), before);
  // The settings in force stay as they were.
  EXPECT_EQ(c.PenColor(), pen);
  EXPECT_EQ(c.GetBrushStyle(), platform::BrushStyle::DiagCross);
}

// Lines across drawn one below the other are kept together; drawn again at another scale
// they are the same lines, where a row is missing, where the ends or the colour change.
TEST(ScaledCanvas, LinesAcrossComeBackAsDrawn) {
  auto draw = [](Canvas& c) {
    c.SetPenColor(kBlack);
    for (int y : {10, 11, 12, 14}) {
      c.MoveTo(5, y);
      c.LineTo(40, y);
    }
    c.MoveTo(5, 15);
    c.LineTo(30, 15);
    c.MoveTo(40, 16);
    c.LineTo(5, 16);
    c.SetPenColor(kRed);
    c.MoveTo(40, 17);
    c.LineTo(5, 17);
  };
  Canvas c(50, 30);
  draw(c);
  for (double s : {2.0, 1.75}) {
    SCOPED_TRACE(s);
    c.SetScale(s);
    Canvas fresh(50, 30, s);
    draw(fresh);
    EXPECT_EQ(c.Image(), fresh.Image());
  }
}

// A long game keeps each distinct drawing once: one drawn again takes the place of its
// earlier copy, so that redrawing what is there already keeps nothing more.
TEST(ScaledCanvas, KeepsWhatItShowsNotEveryDrawing) {
  Canvas c(kSide, kSide);
  GameInPlay(c);
  const size_t dealt = c.KeptDrawings();
  for (int move = 0; move < 2000; ++move) {
    const int col = move % kField, row = (move / kField) % kField;
    Unit1::DrawBoardCell(c, kField, kField, col, row, Unit1::Silver, move % 2 ? 0 : move % 99 + 1);
    Unit1::DrawPlayFrame(c, kField, kField);
  }
  EXPECT_LT(c.KeptDrawings(), 3 * dealt + 4096);
  const QImage shown = c.Image().copy();
  c.SetScale(2.0);
  c.SetScale(1.0);
  EXPECT_EQ(c.Image(), shown);
  c.ControlRepaint(QRect(0, 0, kSide, kSide));
  EXPECT_EQ(c.KeptDrawings(), 0u);
}

}  // namespace
