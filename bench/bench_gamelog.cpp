// AppendLine on logs of growing length, against reading and rewriting a file of the same
// size with plain stdio (with and without syncing it to the disk), in the same run.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/text.h"
#include "platform/winpath.h"
#include "utils/gamelog.h"

namespace {

const platform::Text& Line() {
  static const platform::Text line =
      platform::Ansi("   Новая игра. Количество свободных клеток: 1; размер поля: 8*8");
  return line;
}

// A temporary directory for the whole run, removed at exit.
struct TempDir {
  std::string path;
  TempDir() {
    char templ[] = "/tmp/bench-gamelog-XXXXXX";
    path = mkdtemp(templ);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

const std::string& Dir() {
  static const TempDir dir;
  return dir.path;
}

std::string MakeLog(const std::string& name, long lines) {
  std::string path = Dir() + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  for (long i = 0; i < lines; ++i) {
    std::fwrite(Line().data(), 1, Line().size(), f);
    std::fwrite("\r\n", 1, 2, f);
  }
  std::fclose(f);
  return path;
}

void BM_AppendLine(benchmark::State& state) {
  const std::string host = MakeLog("append.txt", state.range(0));
  const platform::Text path = platform::ToWindowsPath(host).value();
  for (auto _ : state) Utils::AppendLine(Line(), path);
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<long>(std::filesystem::file_size(host)));
}

// The floor: read the whole file and write it back with stdio, optionally syncing it.
void StdioReadRewrite(benchmark::State& state, bool sync) {
  const std::string path = MakeLog("stdio.txt", state.range(0));
  std::string content;
  for (auto _ : state) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    std::fseek(in, 0, SEEK_END);
    content.resize(static_cast<std::size_t>(std::ftell(in)));
    std::fseek(in, 0, SEEK_SET);
    benchmark::DoNotOptimize(std::fread(content.data(), 1, content.size(), in));
    std::fclose(in);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    std::fwrite(content.data(), 1, content.size(), out);
    if (sync) {
      std::fflush(out);
      fsync(fileno(out));
    }
    std::fclose(out);
  }
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<long>(content.size()));
}

void BM_StdioReadRewrite(benchmark::State& state) { StdioReadRewrite(state, false); }
void BM_StdioReadRewriteSynced(benchmark::State& state) { StdioReadRewrite(state, true); }

#define LOG_SIZES ->Arg(10000)->Arg(30000)->Arg(100000)->Arg(300000)
BENCHMARK(BM_AppendLine)
LOG_SIZES->Complexity(benchmark::oN)->Repetitions(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdioReadRewrite)
LOG_SIZES->Complexity(benchmark::oN)->Repetitions(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdioReadRewriteSynced)
LOG_SIZES->Complexity(benchmark::oN)->Repetitions(5)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
