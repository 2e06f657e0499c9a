#include <benchmark/benchmark.h>

#include "text/text.h"

using namespace platform::literals;

// Converting a typical status text from a source literal.
static void BM_AnsiLiteral(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize("Количество свободных клеток: "_ansi);
}
BENCHMARK(BM_AnsiLiteral);

BENCHMARK_MAIN();
