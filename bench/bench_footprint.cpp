// The game's start-up time and memory in play, side by side with a bare Qt window
// (bare_window) on the same X server, an Xvfb of the benchmark's own.
//   StartUp: from the start of the process to the first window mapped on the screen (the
//     name prompt; the bare window, empty or with text), the two programs taking turns.
//     Counters: the mean and median milliseconds of each and their ratios.
//   MemoryInPlay: the game signed in and dealt (xdotool types the name and F2), the bare
//     window shown, empty and with a line of text; then the resident (RSS) and
//     proportional (PSS) size of each, from /proc/<pid>/smaps_rollup, and the ratios. The shared
//     objects that the game maps and the bare window does not are written to standard error, at the
//     name prompt and in play.
// The game runs as a portable copy in a temporary folder (its log lands there), with its
// sound module and drive C: beside it.
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& settings) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    env[entry.substr(0, entry.find('='))] = entry;
  }
  for (const std::string& entry : settings) env[entry.substr(0, entry.find('='))] = entry;
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (auto& [name, entry] : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), envp.data()) != 0) return -1;
  return pid;
}

void End(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// Runs a command to its end; whether it succeeded.
bool Run(const std::vector<std::string>& argv, const std::vector<std::string>& settings) {
  const pid_t pid = Spawn(argv, settings);
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// An Xvfb on a display number that no other server holds, and a connection to it that
// watches the top-level windows being mapped.
class Screen {
 public:
  Screen() {
    for (int n = 480; n < 580 && display_ == nullptr; ++n) {
      struct stat st {};
      if (stat(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), &st) == 0) continue;
      name_ = ":" + std::to_string(n);
      server_ = Spawn(
          {"Xvfb", name_, "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"}, {});
      for (int i = 0; i < 250 && display_ == nullptr; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        display_ = XOpenDisplay(name_.c_str());
        int status = 0;
        if (display_ == nullptr && waitpid(server_, &status, WNOHANG) == server_) break;
      }
      if (display_ == nullptr) End(server_);
    }
    if (display_ != nullptr) {
      XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
      XSync(display_, False);
    }
  }
  ~Screen() {
    if (display_ != nullptr) XCloseDisplay(display_);
    End(server_);
  }
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  bool Ok() const { return display_ != nullptr; }
  std::vector<std::string> Env() const {
    return {"DISPLAY=" + name_, "QT_QPA_PLATFORM=xcb", "LANG=C.UTF-8", "LC_ALL=C.UTF-8"};
  }

  // Forgets the events so far.
  void Drain() {
    XSync(display_, False);
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
    }
  }
  // Waits for the next top-level window to be mapped; false after 30 s.
  bool WaitForMap() {
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < end) {
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == MapNotify) return true;
      }
      pollfd fd{ConnectionNumber(display_), POLLIN, 0};
      poll(&fd, 1, 100);
    }
    return false;
  }

 private:
  std::string name_;
  pid_t server_ = -1;
  Display* display_ = nullptr;
};

// The game as a portable copy: the executable, its sound module and drive C:.
class GameCopy {
 public:
  GameCopy() {
    std::string pattern = (fs::temp_directory_path() / "kletograd-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    dir_ = pattern;
    const fs::path exe = GAME_EXECUTABLE;
    fs::copy(exe, dir_ / "kletograd");
    fs::copy(SOUND_MODULE, dir_ / fs::path(SOUND_MODULE).filename());
    fs::copy(exe.parent_path() / "drive_c", dir_ / "drive_c", fs::copy_options::recursive);
  }
  ~GameCopy() {
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }
  GameCopy(const GameCopy&) = delete;
  GameCopy& operator=(const GameCopy&) = delete;
  std::string Exe() const { return (dir_ / "kletograd").string(); }

 private:
  fs::path dir_;
};

// Kilobytes of a field of /proc/<pid>/smaps_rollup ("Rss", "Pss").
double Kilobytes(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1));
  }
  return 0;
}

std::set<std::string> Mapped(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
  std::set<std::string> names;
  std::string line;
  while (std::getline(in, line)) {
    const auto slash = line.find('/');
    if (slash != std::string::npos) names.insert(fs::path(line.substr(slash)).filename());
  }
  return names;
}

void TellDifference(const char* when, const std::set<std::string>& game,
                    const std::set<std::string>& bare) {
  std::ostringstream only_game, only_bare;
  for (const std::string& name : game) {
    if (!bare.contains(name)) only_game << " " << name;
  }
  for (const std::string& name : bare) {
    if (!game.contains(name)) only_bare << " " << name;
  }
  std::fprintf(
      stderr,
      "%s: game maps %zu objects, bare window %zu\n  only the game:%s\n  only the bare window:%s\n",
      when, game.size(), bare.size(), only_game.str().c_str(), only_bare.str().c_str());
}

double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Starts the program and waits for its first window; the time it took, in ms, or -1.
double FirstWindow(Screen& screen, const std::vector<std::string>& argv, pid_t* pid) {
  screen.Drain();
  const auto start = Clock::now();
  *pid = Spawn(argv, screen.Env());
  if (*pid <= 0 || !screen.WaitForMap()) return -1;
  return Milliseconds(Clock::now() - start);
}

void StartUp(benchmark::State& state) {
  Screen screen;
  GameCopy game;
  if (!screen.Ok()) {
    state.SkipWithError("no Xvfb");
    return;
  }
  double game_ms = 0, bare_ms = 0;
  std::vector<double> game_all, bare_all;
  int round = 0;
  for (auto _ : state) {
    double ms[2] = {0, 0};
    // The two take turns in which goes first, so that neither gains from the other's
    // pages in the cache.
    for (int k = 0; k < 2; ++k) {
      const int which = (k + round) % 2;
      pid_t pid = -1;
      std::vector<std::string> argv = {which == 0 ? game.Exe() : BARE_WINDOW};
      if (which == 1 && state.range(0) == 1) argv.emplace_back("text");
      ms[which] = FirstWindow(screen, argv, &pid);
      End(pid);
      if (ms[which] < 0) {
        state.SkipWithError("no window");
        return;
      }
    }
    state.SetIterationTime(ms[0] / 1000);
    game_ms += ms[0];
    bare_ms += ms[1];
    game_all.push_back(ms[0]);
    bare_all.push_back(ms[1]);
    ++round;
  }
  // The means, and the medians, which a busy machine's outliers move less.
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  state.counters["game_ms"] = game_ms / round;
  state.counters["bare_ms"] = bare_ms / round;
  state.counters["ratio"] = game_ms / bare_ms;
  state.counters["game_median_ms"] = median(game_all);
  state.counters["bare_median_ms"] = median(bare_all);
  state.counters["median_ratio"] = median(game_all) / median(bare_all);
}
// Against the empty bare window (0) and the one with a line of text (1).
BENCHMARK(StartUp)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void MemoryInPlay(benchmark::State& state) {
  Screen screen;
  GameCopy game;
  if (!screen.Ok()) {
    state.SkipWithError("no Xvfb");
    return;
  }
  const std::vector<std::string> env = screen.Env();
  auto tool = [&](std::vector<std::string> argv) {
    argv.insert(argv.begin(), "xdotool");
    return Run(argv, env);
  };
  const auto settle = std::chrono::seconds(1);
  // RSS and PSS of the game, the empty bare window and the one with text.
  double sums[3][2] = {};
  int rounds = 0;
  for (auto _ : state) {
    pid_t player = -1;
    if (FirstWindow(screen, {game.Exe()}, &player) < 0 ||
        !tool({"search", "--sync", "--onlyvisible", "--name", "^Ввод имени", "windowfocus",
               "--sync", "%1"})) {
      End(player);
      state.SkipWithError("no name prompt");
      return;
    }
    const std::set<std::string> at_prompt = Mapped(player);
    tool({"type", "ivan"});
    tool({"key", "Return"});
    if (!tool({"search", "--sync", "--onlyvisible", "--name", "^Игра в 63$", "windowfocus",
               "--sync", "%1"})) {
      End(player);
      state.SkipWithError("no main window");
      return;
    }
    tool({"key", "F2"});
    std::this_thread::sleep_for(settle);
    pid_t bare[2] = {-1, -1};
    for (int k = 0; k < 2; ++k) {
      std::vector<std::string> argv = {BARE_WINDOW};
      if (k == 1) argv.emplace_back("text");
      if (FirstWindow(screen, argv, &bare[k]) < 0) {
        End(player);
        End(bare[0]);
        End(bare[1]);
        state.SkipWithError("no bare window");
        return;
      }
    }
    std::this_thread::sleep_for(settle);
    const pid_t measured[3] = {player, bare[0], bare[1]};
    for (int k = 0; k < 3; ++k) {
      sums[k][0] += Kilobytes(measured[k], "Rss");
      sums[k][1] += Kilobytes(measured[k], "Pss");
    }
    if (rounds == 0) {
      TellDifference("at the name prompt, against the empty window", at_prompt, Mapped(bare[0]));
      TellDifference("in play, against the empty window", Mapped(player), Mapped(bare[0]));
      TellDifference("in play, against the window with text", Mapped(player), Mapped(bare[1]));
    }
    for (pid_t pid : measured) End(pid);
    ++rounds;
  }
  const char* names[3] = {"game", "bare", "text"};
  for (int k = 0; k < 3; ++k) {
    state.counters[std::string(names[k]) + "_rss_kB"] = sums[k][0] / rounds;
    state.counters[std::string(names[k]) + "_pss_kB"] = sums[k][1] / rounds;
  }
  state.counters["rss_ratio"] = sums[0][0] / sums[1][0];
  state.counters["pss_ratio"] = sums[0][1] / sums[1][1];
  state.counters["rss_ratio_text"] = sums[0][0] / sums[2][0];
  state.counters["pss_ratio_text"] = sums[0][1] / sums[2][1];
}
BENCHMARK(MemoryInPlay)->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
