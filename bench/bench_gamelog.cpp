// The game log on the disk (/tmp) and on a file system whose sync costs nothing (/dev/shm):
// - AppendLine on clean logs of 10 thousand, 1 million and 10 million lines, against the
//   floor of any durable append measured in turns with it: open, write one line,
//   fdatasync, close, on a file of the same size beside it, or on the log itself, as
//   another program's append between two of the game's (the game then looks at what that
//   program appended, not at the whole log); each result names the file system it was
//   measured on;
// - the rewrite of a 1 GB log with one stray break near its start, with its peak resident
//   memory, against cp of the same file, and the journal's checksum over as many bytes;
// - the first append to a 3 GB log with one stray break near its start: how long it holds
//   the writers' lock (what another game waits for), against its whole time;
// - the mend of a 100 MB log, in memory and on the disk.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/port.h"
#include "logstore/internal/checksum.h"
#include "logstore/internal/logsteps.h"
#include "logstore/logstore.h"
#include "text/text.h"
#include "utils/gamelog.h"
#include "winpaths/winpath.h"

using namespace platform::literals;

extern char** environ;

namespace {

const platform::Text kLine = "   Новая игра. Количество свободных клеток: 1; размер поля: 8*8"_ansi;

// Temporary directories for the whole run, removed at exit.
struct TempDir {
  std::string path;
  explicit TempDir(const char* templ) {
    std::string name = templ;
    path = mkdtemp(name.data());
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

// The kind of file system a folder is on, by its magic number, as the results name it.
std::string FileSystemOf(const std::string& dir) {
  struct statfs fs {};
  if (statfs(dir.c_str(), &fs) != 0) return "unknown";
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53:
      return "ext4";
    case 0x58465342:
      return "xfs";
    case 0x9123683E:
      return "btrfs";
    case 0x01021994:
      return "tmpfs";
    case 0x794C7630:
      return "overlay";
    case 0x65735546:
      return "fuse";
    case 0x6969:
      return "nfs";
    default: {
      char hex[32];
      std::snprintf(hex, sizeof hex, "0x%lx", static_cast<unsigned long>(fs.f_type));
      return hex;
    }
  }
}

// "disk": /tmp; "memory": /dev/shm.
const std::string& Dir(bool on_disk) {
  static const TempDir disk("/tmp/bench-gamelog-XXXXXX");
  static const TempDir memory("/dev/shm/bench-gamelog-XXXXXX");
  return on_disk ? disk.path : memory.path;
}

// A clean log of the given number of lines, made once per run, size and name.
std::string CleanLog(bool on_disk, long lines, const std::string& name = "log") {
  std::string path = Dir(on_disk) + "/" + name + "-" + std::to_string(lines) + ".txt";
  if (std::filesystem::exists(path)) return path;
  std::string block;
  for (int i = 0; i < 1000; ++i) block += kLine.Bytes() + "\r\n";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  for (long i = 0; i < lines / 1000; ++i) std::fwrite(block.data(), 1, block.size(), f);
  std::fflush(f);
  fsync(fileno(f));  // on the disk before anything is measured
  std::fclose(f);
  return path;
}

// AppendLine and the floor of a durable append (open, write one line, fdatasync, close) on
// a file of the same size, taken in turns so that the disk's moods touch both alike. The
// time is AppendLine's; the counters give both means and their ratio.
void AppendVsFloor(benchmark::State& state, bool on_disk, bool floor_on_the_log = false) {
  using Clock = std::chrono::steady_clock;
  const std::string host = CleanLog(on_disk, state.range(0));
  const std::string floor_file =
      floor_on_the_log ? host : CleanLog(on_disk, state.range(0), "floor");
  const platform::Text path = platform::ToWindowsPath(host).value();
  const std::string line = kLine.Bytes() + "\r\n";
  Utils::AppendLine(kLine, path);  // the one full look at the log that a run makes
  double ours = 0, floor = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    int fd = open(floor_file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      state.SkipWithError("write failed");
    }
    fdatasync(fd);
    close(fd);
    const auto t1 = Clock::now();
    Utils::AppendLine(kLine, path);
    const auto t2 = Clock::now();
    const double ours_now = std::chrono::duration<double>(t2 - t1).count();
    ours += ours_now;
    floor += std::chrono::duration<double>(t1 - t0).count();
    state.SetIterationTime(ours_now);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["ours_us"] = ours / n * 1e6;
  state.counters["floor_us"] = floor / n * 1e6;
  state.counters["ratio"] = ours / floor;
  state.counters["MB"] = static_cast<double>(std::filesystem::file_size(host)) / 1e6;
  state.SetLabel(FileSystemOf(Dir(on_disk)) + " at " + Dir(on_disk));
}

void BM_AppendVsFloor_Disk(benchmark::State& s) { AppendVsFloor(s, true); }
void BM_AppendVsFloor_NoSyncCost(benchmark::State& s) { AppendVsFloor(s, false); }
// The floor's line appended to the log itself, as another program would between two of the
// game's appends: the game then looks at that line only.
void BM_AppendAfterAnotherProgram_Disk(benchmark::State& s) { AppendVsFloor(s, true, true); }

#define LOG_SIZES                     \
  ->Arg(10000)                        \
      ->Arg(1000000)                  \
      ->Arg(10000000)                 \
      ->UseManualTime()               \
      ->Unit(benchmark::kMicrosecond) \
      ->MinTime(2.0)
BENCHMARK(BM_AppendVsFloor_Disk) LOG_SIZES;
BENCHMARK(BM_AppendVsFloor_NoSyncCost) LOG_SIZES;
BENCHMARK(BM_AppendAfterAnotherProgram_Disk) LOG_SIZES;

// ---------------------------------------------------------------------------------------
// Rewriting a large log with a stray break

constexpr long kBigBytes = 1000L * 1000 * 1000;

// A clean log of about `bytes` bytes on the disk, made once per run.
std::string MakeBigLog(const std::string& name, long bytes) {
  std::string p = Dir(true) + "/" + name;
  std::string block;
  while (block.size() < (1 << 20)) block += kLine.Bytes() + "\r\n";
  std::FILE* f = std::fopen(p.c_str(), "wb");
  for (long written = 0; written < bytes; written += static_cast<long>(block.size())) {
    std::fwrite(block.data(), 1, block.size(), f);
  }
  std::fflush(f);
  fsync(fileno(f));
  std::fclose(f);
  return p;
}

// A 1 GB clean log; a stray LF is put in near its start before each rewrite.
const std::string& BigLog() {
  static const std::string path = MakeBigLog("big.txt", kBigBytes);
  return path;
}

void PlantStrayBreak(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (pwrite(fd, "\n", 1, 100) != 1) std::abort();  // inside the second line
  fsync(fd);
  close(fd);
}

// Peak resident memory since the last reset, in MB (the kernel's high-water mark).
void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }
double PeakMemoryMB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return -1;
}

void BM_RewriteStrayBreak1GB(benchmark::State& state) {
  const std::string& host = BigLog();
  const platform::Text path = platform::ToWindowsPath(host).value();
  double peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    PlantStrayBreak(host);
    ResetPeakMemory();
    state.ResumeTiming();
    Utils::AppendLine(kLine, path);
    state.PauseTiming();
    peak = std::max(peak, PeakMemoryMB());
    state.ResumeTiming();
  }
  state.counters["peak_MB"] = peak;
}
BENCHMARK(BM_RewriteStrayBreak1GB)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// The time from taking the writers' lock to the end of the append.
class LockClock : public platform::LogSteps {
 public:
  void Reached(platform::LogStep step) override {
    if (step == platform::LogStep::kLocked) locked = std::chrono::steady_clock::now();
  }
  std::chrono::steady_clock::time_point locked;
};

// The first append to a 3 GB log with a stray break near its start mends almost all of it.
// Reported: the time it holds the writers' lock, which another game waits for, and its
// whole time (the look at the breaks before the lock included). The log is removed after.
void BM_FirstAppendLockTime3GB(benchmark::State& state) {
  constexpr long kBytes = 3000L * 1000 * 1000;
  const std::string host = MakeBigLog("huge.txt", kBytes);
  const platform::Text path = platform::ToWindowsPath(host).value();
  LockClock clock;
  platform::LogSteps* previous = platform::Port<platform::LogSteps>::Replace(&clock);
  double held = 0, whole = 0;
  for (auto _ : state) {
    state.PauseTiming();
    PlantStrayBreak(host);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    Utils::AppendLine(kLine, path);
    const auto end = std::chrono::steady_clock::now();
    held += std::chrono::duration<double>(end - clock.locked).count();
    whole += std::chrono::duration<double>(end - start).count();
  }
  platform::Port<platform::LogSteps>::Replace(previous);
  const auto n = static_cast<double>(state.iterations());
  state.counters["lock_held_s"] = held / n;
  state.counters["whole_s"] = whole / n;
  state.counters["GB"] = static_cast<double>(std::filesystem::file_size(host)) / 1e9;
  std::filesystem::remove(host);
}
BENCHMARK(BM_FirstAppendLockTime3GB)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// The journal's checksum alone over 1 GB (in memory, a megabyte at a time): what it adds to
// the rewrite above at most.
void BM_Checksum1GB(benchmark::State& state) {
  const std::string block(1 << 20, 'x');
  std::uint32_t crc = 0;
  for (auto _ : state) {
    for (long done = 0; done < kBigBytes; done += static_cast<long>(block.size())) {
      crc = platform::Crc32c(block.data(), block.size(), crc);
    }
    benchmark::DoNotOptimize(crc);
  }
}
BENCHMARK(BM_Checksum1GB)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// cp of the same file, with and without syncing the copy.
void Copy(benchmark::State& state, bool sync) {
  const std::string& host = BigLog();
  const std::string copy = Dir(true) + "/copy.txt";
  for (auto _ : state) {
    std::string command =
        "cp '" + host + "' '" + copy + "'" + (sync ? " && sync '" + copy + "'" : "");
    const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      state.SkipWithError("cannot start cp");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    state.PauseTiming();
    std::filesystem::remove(copy);
    state.ResumeTiming();
  }
}
void BM_Cp1GB(benchmark::State& s) { Copy(s, false); }
void BM_CpAndSync1GB(benchmark::State& s) { Copy(s, true); }
BENCHMARK(BM_Cp1GB)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CpAndSync1GB)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------
// The mend of a 100 MB log

// A 100 MB clean log with a stray LF near its start, appended to (and so mended almost
// whole, under the journal) in memory (/dev/shm, argument 0) or on the disk (/tmp, 1): the
// figure that the journal's checksum by the processor's instruction and the line breaks'
// scans 16 bytes at a time are kept for (internal/checksum.h, linebreaks.cpp).
void BM_Mend100MB(benchmark::State& state) {
  const bool on_disk = state.range(0) != 0;
  const std::string log = Dir(on_disk) + "/mend.txt";
  std::string clean;
  while (clean.size() < 100L * 1000 * 1000) clean += kLine.Bytes() + "\r\n";
  for (auto _ : state) {
    state.PauseTiming();
    std::ofstream(log, std::ios::binary | std::ios::trunc) << clean;
    PlantStrayBreak(log);
    state.ResumeTiming();
    if (logstore::AppendLine(log, kLine.Bytes()) != logstore::Status::kDone) {
      state.SkipWithError("the append failed");
    }
  }
  std::filesystem::remove(log);
}
BENCHMARK(BM_Mend100MB)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
