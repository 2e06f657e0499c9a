// The drawing surface under the board's heaviest loads: the play frame's fill on the
// smallest field, and all cells of the largest field redrawn after a move, drawn by the
// game's own board-area drawing. Each at the screen scales 100 %, 150 % and 200 % (the
// argument, in per cent), where the surface draws that many more pixels; and a game drawn
// again at another scale, to it and back.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPoint>
#include <algorithm>
#include <numeric>
#include <vector>

#include "game/boarddrawing.h"
#include "widgets/canvas.h"

namespace {

using platform::Canvas;

constexpr int kSide = 505;  // the board area
const QRgb kBlack = qRgb(0, 0, 0);

double ScaleOf(const benchmark::State& state) { return static_cast<double>(state.range(0)) / 100; }

// The screen scales measured.
void Scales(benchmark::internal::Benchmark* b) {
  b->ArgName("percent")->Arg(100)->Arg(150)->Arg(200);
}

// Every cell of a square field as a move or a deal has the board draw it: silver tiles,
// columns in the outer loop.
void DrawField(Canvas& c, const std::vector<int>& values, int field) {
  for (int col = 0; col < field; ++col)
    for (int row = 0; row < field; ++row)
      Unit1::DrawBoardCell(c, field, field, col, row, Unit1::Silver,
                           values[static_cast<size_t>(col * field + row)]);
}

// A 3 x 3 game just dealt: white area, cells drawn.
void DealtThreeByThree(Canvas& c) {
  c.ControlRepaint(QRect(0, 0, kSide, kSide));
  DrawField(c, {1, 2, 3, 4, 5, 6, 7, 8, 0}, 3);
  c.TakeChanged();
}

// (a) The largest play-frame fill: the black frame and the hatch over everything outside
// a 3 x 3 field. This is the first play tick after a deal.
void BM_PlayFrameFill(benchmark::State& state) {
  Canvas c(kSide, kSide, ScaleOf(state));
  for (auto _ : state) {
    state.PauseTiming();
    DealtThreeByThree(c);
    state.ResumeTiming();
    Unit1::DrawPlayFrame(c, 3, 3);
  }
}
BENCHMARK(BM_PlayFrameFill)->Apply(Scales)->Unit(benchmark::kMicrosecond)->Repetitions(9);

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
  // The frame alone, so that only the fill is measured.
  c.SetPenColor(kBlack);
  c.MoveTo(0, 0);
  c.LineTo(150, 0);
  c.LineTo(150, 150);
  c.LineTo(0, 150);
  c.LineTo(0, 0);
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
  Canvas c(kSide, kSide, ScaleOf(state));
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
BENCHMARK(BM_MoveTile10x10)->Apply(Scales)->Unit(benchmark::kMicrosecond)->Repetitions(9);

// A deal on a 10 x 10 field: the area turns white and every cell is drawn anew.
void BM_Deal10x10(benchmark::State& state) {
  Canvas c(kSide, kSide, ScaleOf(state));
  std::vector<int> values(100);
  std::iota(values.begin(), values.end(), 0);
  for (auto _ : state) {
    c.ControlRepaint(QRect(0, 0, kSide, kSide));
    DrawField(c, values, 10);
    benchmark::DoNotOptimize(c.TakeChanged());
  }
}
BENCHMARK(BM_Deal10x10)->Apply(Scales)->Unit(benchmark::kMicrosecond)->Repetitions(9);

// (d) A play tick on a surface that already shows the frame and hatch: no pixel changes.
void BM_SteadyPlayTick(benchmark::State& state) {
  Canvas c(kSide, kSide, ScaleOf(state));
  DealtThreeByThree(c);
  Unit1::DrawPlayFrame(c, 3, 3);
  c.TakeChanged();
  for (auto _ : state) {
    Unit1::DrawPlayFrame(c, 3, 3);
    if (!c.TakeChanged().isEmpty()) state.SkipWithError("a steady tick changed pixels");
  }
}
BENCHMARK(BM_SteadyPlayTick)->Apply(Scales)->Unit(benchmark::kMicrosecond)->Repetitions(9);

// (e) The screen's scale changes in play (another monitor, a new output scale): a 10 x 10
// game after 200 moves, with a tick after each, drawn again from 100 % at the scale.
void BM_RescaleInPlay10x10(benchmark::State& state) {
  Canvas c(kSide, kSide);
  std::vector<int> values(100);
  std::iota(values.begin(), values.end(), 0);
  c.ControlRepaint(QRect(0, 0, kSide, kSide));
  DrawField(c, values, 10);
  for (int move = 0; move < 200; ++move) {
    std::swap(values[static_cast<size_t>(move % 99)], values[static_cast<size_t>(move % 99 + 1)]);
    DrawField(c, values, 10);
    Unit1::DrawPlayFrame(c, 10, 10);
  }
  state.counters["kept"] = static_cast<double>(c.KeptDrawings());
  const double scale = ScaleOf(state);
  for (auto _ : state) {
    c.SetScale(scale);
    c.SetScale(1.0);
    benchmark::DoNotOptimize(c.TakeChanged());
  }
}
BENCHMARK(BM_RescaleInPlay10x10)
    ->ArgName("percent")
    ->Arg(175)
    ->Arg(200)
    ->Arg(300)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);  // text rendering needs the font database
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
