// ListFiles with every flag over a tree of 100,000 files in 1,000 directories, against
// `find DIR -type f` on the same tree in the same run. The tree is built once under /tmp
// and kept for later runs.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "utils/paths.h"
#include "winpaths/winpath.h"

using namespace platform::literals;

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
    platform::Text listing = Utils::ListFiles(dir, "*"_ansi, true, true, true, true, true);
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

// The floors: a bare walk of the tree with getdents64 into a large buffer, each directory
// opened relative to its parent, one output line per file. With `stat` each entry is also
// looked up relative to its open directory (fstatat without following links), as a listing
// with sizes and times must; without it, types come from the directory entries alone, as
// `find -type f` works.
enum class Lookup { kNone, kFstatat, kStatx };

void RawWalk(int dir_fd, std::string& path, Lookup lookup, std::string& out) {
  alignas(8) static char buffer[1 << 16];
  std::vector<std::string> subdirs;
  for (;;) {
    long n = syscall(SYS_getdents64, dir_fd, buffer, sizeof buffer);
    if (n <= 0) break;
    for (long at = 0; at < n;) {
      struct Head {
        ino64_t ino;
        off64_t off;
        unsigned short reclen;
        unsigned char type;
      } head{};
      std::memcpy(&head, buffer + at, sizeof head);
      const char* name = buffer + at + offsetof(Head, type) + 1;
      at += head.reclen;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      unsigned char type = head.type;
      long long size = 0, mtime = 0;
      if (lookup == Lookup::kFstatat) {
        struct stat st {};
        if (fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        size = st.st_size;
        mtime = st.st_mtim.tv_sec;
      } else if (lookup == Lookup::kStatx) {
        struct statx sx {};
        if (statx(dir_fd, name, AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC,
                  STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME, &sx) != 0) {
          continue;
        }
        type = S_ISDIR(sx.stx_mode) ? DT_DIR : S_ISREG(sx.stx_mode) ? DT_REG : DT_UNKNOWN;
        size = static_cast<long long>(sx.stx_size);
        mtime = sx.stx_mtime.tv_sec;
      }
      if (type == DT_DIR) {
        subdirs.emplace_back(name);
      } else if (type == DT_REG) {
        out += path;
        out += name;
        if (lookup != Lookup::kNone) {
          out += ' ';
          out += std::to_string(size);
          out += ' ';
          out += std::to_string(mtime);
        }
        out += '\n';
      }
    }
  }
  for (const std::string& sub : subdirs) {
    int fd = openat(dir_fd, sub.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) continue;
    std::size_t length = path.size();
    path += sub;
    path += '/';
    RawWalk(fd, path, lookup, out);
    path.resize(length);
    close(fd);
  }
}

void RawWalkBench(benchmark::State& state, Lookup lookup) {
  std::size_t entries = 0;
  for (auto _ : state) {
    std::string out;
    std::string path = Tree() + "/";
    int fd = open(Tree().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    RawWalk(fd, path, lookup, out);
    close(fd);
    entries = static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n'));
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["entries"] = static_cast<double>(entries);
}

void BM_RawWalkNames(benchmark::State& state) { RawWalkBench(state, Lookup::kNone); }
void BM_RawWalkFstatat(benchmark::State& state) { RawWalkBench(state, Lookup::kFstatat); }
void BM_RawWalkStatx(benchmark::State& state) { RawWalkBench(state, Lookup::kStatx); }

BENCHMARK(BM_ListFilesAllFlags)->Repetitions(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindTypeF)->Repetitions(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindTypeFSizeAndTime)->Repetitions(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawWalkNames)->Repetitions(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawWalkFstatat)->Repetitions(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawWalkStatx)->Repetitions(5)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
