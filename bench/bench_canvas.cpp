// The drawing surface under the board's heaviest loads: the play frame's fill on the
// smallest field, and all cells of the largest field redrawn after a move.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPoint>
#include <algorithm>
#include <numeric>
#include <vector>

#include "platform/canvas.h"
#include "platform/text.h"

namespace {

using platform::BrushStyle;
using platform::Canvas;

constexpr int kSide = 505;  // the board area
constexpr int kCell = 50;
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kSilver = qRgb(192, 192, 192);

// One cell as the board draws it: interior by vertical lines, number, the whole grid.
void DrawCell(Canvas& c, int col, int row, int value, int field) {
  c.SetPenColor(value != 0 ? kSilver : qRgb(255, 255, 255));
  for (int x = col * kCell + 1; x <= col * kCell + 49; ++x) {
    c.MoveTo(x, row * kCell + 1);
    c.LineTo(x, row * kCell + 50);
  }
  c.SetFontColor(qRgb(255, 0, 0));
  c.SetFontSize(16);
  if (value != 0) c.TextOut(col * kCell + 3, row * kCell + 3, platform::IntToStr(value));
  c.SetPenColor(qRgb(1, 0, 0));
  for (int k = 0; k <= field; ++k) {
    c.MoveTo(k * kCell, 0);
    c.LineTo(k * kCell, field * kCell);
  }
  for (int k = 0; k <= field; ++k) {
    c.MoveTo(0, k * kCell);
    c.LineTo(field * kCell, k * kCell);
  }
}

void DrawField(Canvas& c, const std::vector<int>& values, int field) {
  for (int col = 0; col < field; ++col)
    for (int row = 0; row < field; ++row)
      DrawCell(c, col, row, values[static_cast<size_t>(col * field + row)], field);
}

void BlackFrame(Canvas& c, int field) {
  const int side = field * kCell;
  c.SetPenColor(kBlack);
  c.MoveTo(0, 0);
  c.LineTo(side, 0);
  c.LineTo(side, side);
  c.LineTo(0, side);
  c.LineTo(0, 0);
}

// A 3 x 3 game just dealt: white area, cells drawn, black frame, hatch brush set.
void DealtThreeByThree(Canvas& c) {
  c.ControlRepaint(QRect(0, 0, kSide, kSide));
  DrawField(c, {1, 2, 3, 4, 5, 6, 7, 8, 0}, 3);
  BlackFrame(c, 3);
  c.SetBrushColor(kBlack);
  c.SetBrushStyle(BrushStyle::DiagCross);
  c.TakeChanged();
}

// (a) The largest play-frame fill: the hatch over everything outside a 3 x 3 field.
void BM_PlayFrameFill(benchmark::State& state) {
  Canvas c(kSide, kSide);
  for (auto _ : state) {
    state.PauseTiming();
    DealtThreeByThree(c);
    state.ResumeTiming();
    c.FloodFill(kSide - 1, 1, kBlack);
  }
}
BENCHMARK(BM_PlayFrameFill)->Unit(benchmark::kMicrosecond)->Repetitions(9);

// (b) The same fill with a per-pixel stack, for comparison.
void NaiveHatchFill(QImage& image, int x, int y, QRgb border, QRgb colour) {
  const int w = image.width();
  const int h = image.height();
  auto* pixels = reinterpret_cast<QRgb*>(image.bits());
  const auto at = [&](int px, int py) { return static_cast<size_t>(py * w + px); };
  if (pixels[at(x, y)] == border) return;
  std::vector<char> seen(static_cast<size_t>(w * h), 0);
  std::vector<QPoint> stack{QPoint(x, y)};
  std::vector<QPoint> region;
  seen[at(x, y)] = 1;
  while (!stack.empty()) {
    const QPoint p = stack.back();
    stack.pop_back();
    region.push_back(p);
    for (QPoint n : {QPoint(p.x() + 1, p.y()), QPoint(p.x() - 1, p.y()), QPoint(p.x(), p.y() + 1),
                     QPoint(p.x(), p.y() - 1)}) {
      if (n.x() < 0 || n.y() < 0 || n.x() >= w || n.y() >= h) continue;
      if (seen[at(n.x(), n.y())] || pixels[at(n.x(), n.y())] == border) continue;
      seen[at(n.x(), n.y())] = 1;
      stack.push_back(n);
    }
  }
  for (QPoint p : region)
    if (((p.x() + p.y()) & 7) == 0 || ((p.x() - p.y()) & 7) == 0) pixels[at(p.x(), p.y())] = colour;
}

void BM_PlayFrameFillPerPixel(benchmark::State& state) {
  Canvas c(kSide, kSide);
  DealtThreeByThree(c);
  const QImage dealt = c.Image();
  for (auto _ : state) {
    state.PauseTiming();
    QImage image = dealt.copy();
    state.ResumeTiming();
    NaiveHatchFill(image, kSide - 1, 1, kBlack, kBlack);
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_PlayFrameFillPerPixel)->Unit(benchmark::kMicrosecond)->Repetitions(9);

// (c) A move on a 10 x 10 field: two tiles swap and all 100 cells are redrawn.
void BM_MoveTile10x10(benchmark::State& state) {
  Canvas c(kSide, kSide);
  std::vector<int> values(100);
  std::iota(values.begin(), values.end(), 0);
  c.ControlRepaint(QRect(0, 0, kSide, kSide));  // a deal starts with a repaint
  DrawField(c, values, 10);
  c.TakeChanged();
  for (auto _ : state) {
    std::swap(values[0], values[1]);
    DrawField(c, values, 10);
    benchmark::DoNotOptimize(c.TakeChanged());
  }
}
BENCHMARK(BM_MoveTile10x10)->Unit(benchmark::kMicrosecond)->Repetitions(9);

// A deal on a 10 x 10 field: the area turns white and every cell is drawn anew.
void BM_Deal10x10(benchmark::State& state) {
  Canvas c(kSide, kSide);
  std::vector<int> values(100);
  std::iota(values.begin(), values.end(), 0);
  for (auto _ : state) {
    c.ControlRepaint(QRect(0, 0, kSide, kSide));
    DrawField(c, values, 10);
    benchmark::DoNotOptimize(c.TakeChanged());
  }
}
BENCHMARK(BM_Deal10x10)->Unit(benchmark::kMicrosecond)->Repetitions(9);

// (d) A play tick on a surface that already shows the frame and hatch: no pixel changes.
void BM_SteadyPlayTick(benchmark::State& state) {
  Canvas c(kSide, kSide);
  DealtThreeByThree(c);
  c.FloodFill(kSide - 1, 1, kBlack);
  c.TakeChanged();
  for (auto _ : state) {
    BlackFrame(c, 3);
    c.SetBrushColor(kBlack);
    c.SetBrushStyle(BrushStyle::DiagCross);
    c.FloodFill(kSide - 1, 1, kBlack);
    if (!c.TakeChanged().isEmpty()) state.SkipWithError("a steady tick changed pixels");
  }
}
BENCHMARK(BM_SteadyPlayTick)->Unit(benchmark::kMicrosecond)->Repetitions(9);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);  // text rendering needs the font database
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
