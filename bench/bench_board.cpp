// The game's handlers on the real board area: a move on the largest field, the play
// frame's first fill on the smallest, and the steady ticks that must cost next to nothing.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <fstream>
#include <memory>

#include "core/board.h"
#include "game/mainwindow.h"
#include "support/sign_in.h"
#include "widgets/application.h"
#include "widgets/keys.h"
#include "winpaths/winpath.h"

namespace {

// A shown main window with its timer stopped (the benchmark ticks it) and a log of its own;
// it starts without the name prompt.
class Game {
 public:
  Game(int width, int height, int free_cells) {
    form_ = std::make_unique<Unit1::TForm1>();
    form_->Timer1->SetEnabled(false);
    const std::string log = dir_.filePath(QStringLiteral("log.txt")).toStdString();
    std::ofstream(log, std::ios::binary).flush();
    Unit1::LogFileName = platform::ToWindowsPath(log).value_or(platform::Text());
    form_->Show();
    QCoreApplication::processEvents();
    Unit1::FieldWidth = width;
    Unit1::FieldHeight = height;
    Unit1::FreeCells = free_cells;
    Unit1::RandSeed(1);
    form_->FormKeyDown(platform::VK_F2, platform::ssNone);
    QCoreApplication::processEvents();
  }
  Unit1::TForm1& Form() { return *form_; }

 private:
  testsupport::NoSignIn no_sign_in_;
  QTemporaryDir dir_;
  std::unique_ptr<Unit1::TForm1> form_;
};

// One press on a 10 x 10 field: the move rule and all 100 cells redrawn.
void BM_MoveTile10x10(benchmark::State& state) {
  Game game(10, 10, 1);
  int press = 0;
  for (auto _ : state) {
    // Presses walk over the field, so some move a tile and some do not.
    const int x = (press * 37) % 500;
    const int y = (press * 53) % 500;
    ++press;
    game.Form().FormMouseDown(platform::MouseButton::Left, 0, x, y);
  }
  QCoreApplication::processEvents();
}
BENCHMARK(BM_MoveTile10x10)->Unit(benchmark::kMicrosecond)->Repetitions(5);

// The first play frame after a deal on a 3 x 3 field: the frame and the largest fill.
void BM_FirstPlayTick3x3(benchmark::State& state) {
  Game game(3, 3, 1);
  for (auto _ : state) {
    state.PauseTiming();
    game.Form().Repaint();  // the board area white again, as at the start of a deal
    state.ResumeTiming();
    game.Form().Timer1Timer();
  }
  QCoreApplication::processEvents();
}
BENCHMARK(BM_FirstPlayTick3x3)->Unit(benchmark::kMicrosecond)->Repetitions(5);

// Steady ticks: nothing changes, nothing may be repainted.
void IdleTick(benchmark::State& state, bool playing) {
  Game game(8, 8, 1);
  if (!playing) Unit1::GameState = Unit1::StateStop();
  game.Form().Timer1Timer();
  QCoreApplication::processEvents();
  for (auto _ : state) {
    game.Form().Timer1Timer();
    QCoreApplication::processEvents();
  }
}
void BM_IdleTickPlaying8x8(benchmark::State& state) { IdleTick(state, true); }
void BM_IdleTickStopped(benchmark::State& state) { IdleTick(state, false); }
BENCHMARK(BM_IdleTickPlaying8x8)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_IdleTickStopped)->Unit(benchmark::kMicrosecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  platform::Application::Instance().Initialize(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
