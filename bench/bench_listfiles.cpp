// ListFiles with every flag over a tree of 100,000 files in 1,000 directories, against
// `find DIR -type f` on the same tree in the same run. The tree is built once under /tmp
// and kept for later runs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/winpath.h"
#include "utils/paths.h"

namespace {

const char* const kTree = "/tmp/kletograd-bench-tree";

// 10 directories of 99 subdirectories each (1,000 directories with the root's ten), 100
// files in each of them but the root: 99,000 + 1,000 files below the ten and in the root.
const std::string& Tree() {
  static const std::string root = [] {
    const std::string done = std::string(kTree) + "/.complete";
    if (!std::filesystem::exists(done)) {
      std::filesystem::remove_all(kTree);
      auto files = [](const std::string& dir, int count) {
        for (int f = 0; f < count; ++f) {
          std::string name = dir + "/file" + std::to_string(f) + ".dat";
          int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
          if (fd >= 0) {
            if (write(fd, name.data(), static_cast<std::size_t>(f % 50)) < 0) {
            }
            close(fd);
          }
        }
      };
      for (int top = 0; top < 10; ++top) {
        std::string t = std::string(kTree) + "/dir" + std::to_string(top);
        std::filesystem::create_directories(t);
        files(t, 100);
        for (int sub = 0; sub < 99; ++sub) {
          std::string s = t + "/sub" + std::to_string(sub);
          std::filesystem::create_directory(s);
          files(s, 100);
        }
      }
      int fd = open(done.c_str(), O_WRONLY | O_CREAT, 0644);
      if (fd >= 0) close(fd);
    }
    return std::string(kTree);
  }();
  return root;
}

void BM_ListFilesAllFlags(benchmark::State& state) {
  const platform::Text dir = platform::ToWindowsPath(Tree()).value();
  std::size_t entries = 0;
  for (auto _ : state) {
    platform::Text listing = Utils::ListFiles(dir, "*", true, true, true, true, true);
    entries = static_cast<std::size_t>(std::count(listing.begin(), listing.end(), '\n'));
    benchmark::DoNotOptimize(listing.data());
  }
  state.counters["entries"] = static_cast<double>(entries);  // the hidden marker file too
}

double ChildCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Runs find and reads its whole output, as ListFiles builds its whole listing. The CPU time
// of find itself is reported as child_cpu_ms (the CPU column counts only this process).
void RunFind(benchmark::State& state, const std::string& arguments) {
  const std::string command = "find " + Tree() + " " + arguments;
  std::size_t entries = 0;
  double cpu = 0;
  for (auto _ : state) {
    double before = ChildCpuMs();
    std::FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
    cpu += ChildCpuMs() - before;
    entries = static_cast<std::size_t>(std::count(output.begin(), output.end(), '\n'));
  }
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["child_cpu_ms"] = cpu / static_cast<double>(state.iterations());
}

// The reference of the task: names only, no file's details are read.
void BM_FindTypeF(benchmark::State& state) { RunFind(state, "-type f"); }

// The same walk reading each file's size and time of change, as a listing with every flag
// must.
void BM_FindTypeFSizeAndTime(benchmark::State& state) {
  RunFind(state, "-type f -printf '%p %s %TY-%Tm-%Td %TH:%TM:%TS\\n'");
}

BENCHMARK(BM_ListFilesAllFlags)->Repetitions(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindTypeF)->Repetitions(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindTypeFSizeAndTime)->Repetitions(5)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
