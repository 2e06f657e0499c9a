#include <benchmark/benchmark.h>

#include "platform/text.h"

// Converting a typical status text from a source literal.
static void BM_AnsiLiteral(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(platform::Ansi("Количество свободных клеток: "));
}
BENCHMARK(BM_AnsiLiteral);

BENCHMARK_MAIN();
