// The game's start-up time and memory in play, side by side with a bare Qt window
// (bare_window: a menu bar, four labels and a 100 ms timer) on the same X server, an Xvfb
// of the benchmark's own; and with another build of the game when BEFORE_GAME names its
// executable (its sound module and drive C: beside it), so that before and after are
// measured in one run.
//   StartUp: from the start of the process to the first window mapped on the screen (the
//     name prompt; the bare window), the programs taking turns in which goes first.
//     Counters: the mean and median milliseconds of each and their ratios to the bare
//     window's.
//   MemoryInPlay: each game signed in and dealt (xdotool types the name and F2), the bare
//     window shown; then the resident (RSS) and proportional (PSS) size of each, from
//     /proc/<pid>/smaps_rollup, and the ratios. The shared objects that the game maps and
//     the bare window does not are written to standard error, at the name prompt and in play.
// Each game runs as a portable copy in a temporary folder (its log lands there), with its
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
#include <memory>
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

// A game as a portable copy: the executable, its sound module and drive C:, taken from
// beside the executable.
class GameCopy {
 public:
  explicit GameCopy(const fs::path& exe) {
    std::string pattern = (fs::temp_directory_path() / "kletograd-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    dir_ = pattern;
    const fs::path module = fs::path(SOUND_MODULE).filename();
    fs::copy(exe, dir_ / "kletograd");
    fs::copy(exe.parent_path() / module, dir_ / module);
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

// The games measured: this build's, and the one BEFORE_GAME names, if any.
struct Games {
  Games() {
    names.emplace_back("game");
    copies.push_back(std::make_unique<GameCopy>(GAME_EXECUTABLE));
    if (const char* before = std::getenv("BEFORE_GAME"); before != nullptr && *before != 0) {
      names.emplace_back("before");
      copies.push_back(std::make_unique<GameCopy>(before));
    }
  }
  std::vector<std::string> names;
  std::vector<std::unique_ptr<GameCopy>> copies;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

void StartUp(benchmark::State& state) {
  Screen screen;
  Games games;
  if (!screen.Ok()) {
    state.SkipWithError("no Xvfb");
    return;
  }
  // The games, then the bare window.
  std::vector<std::string> programs;
  for (const auto& copy : games.copies) programs.push_back(copy->Exe());
  programs.emplace_back(BARE_WINDOW);
  const size_t n = programs.size();
  std::vector<std::vector<double>> all(n);
  int round = 0;
  for (auto _ : state) {
    // They take turns in which goes first, so that none gains from another's pages in the
    // cache.
    for (size_t k = 0; k < n; ++k) {
      const size_t which = (k + static_cast<size_t>(round)) % n;
      pid_t pid = -1;
      const double ms = FirstWindow(screen, {programs[which]}, &pid);
      End(pid);
      if (ms < 0) {
        state.SkipWithError("no window");
        return;
      }
      all[which].push_back(ms);
      if (which == 0) state.SetIterationTime(ms / 1000);
    }
    ++round;
  }
  auto mean = [](const std::vector<double>& v) {
    double sum = 0;
    for (double x : v) sum += x;
    return v.empty() ? 0.0 : sum / static_cast<double>(v.size());
  };
  const double bare_mean = mean(all[n - 1]), bare_median = Median(all[n - 1]);
  state.counters["bare_ms"] = bare_mean;
  state.counters["bare_median_ms"] = bare_median;
  for (size_t k = 0; k + 1 < n; ++k) {
    const std::string& name = games.names[k];
    state.counters[name + "_ms"] = mean(all[k]);
    state.counters[name + "_median_ms"] = Median(all[k]);
    state.counters[name + "_ratio"] = mean(all[k]) / bare_mean;
    state.counters[name + "_median_ratio"] = Median(all[k]) / bare_median;
  }
}
BENCHMARK(StartUp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void MemoryInPlay(benchmark::State& state) {
  Screen screen;
  Games games;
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
  const size_t n = games.copies.size() + 1;  // the games, then the bare window
  std::vector<std::vector<double>> rss(n), pss(n);
  int rounds = 0;
  for (auto _ : state) {
    std::vector<pid_t> measured(n, -1);
    auto end_all = [&] {
      for (pid_t pid : measured) End(pid);
    };
    std::set<std::string> at_prompt;
    // The games take turns in which starts first.
    for (size_t turn = 0; turn + 1 < n; ++turn) {
      const size_t k = (turn + static_cast<size_t>(rounds)) % (n - 1);
      pid_t player = -1;
      const bool prompt = FirstWindow(screen, {games.copies[k]->Exe()}, &player) >= 0;
      measured[k] = player;
      const std::string pid = std::to_string(player);
      if (!prompt || !tool({"search", "--sync", "--onlyvisible", "--pid", pid, "--name",
                            "^Ввод имени", "windowfocus", "--sync", "%1"})) {
        end_all();
        state.SkipWithError("no name prompt");
        return;
      }
      if (k == 0) at_prompt = Mapped(player);
      tool({"type", "ivan"});
      tool({"key", "Return"});
      if (!tool({"search", "--sync", "--onlyvisible", "--pid", pid, "--name", "^Игра в 63$",
                 "windowfocus", "--sync", "%1"})) {
        end_all();
        state.SkipWithError("no main window");
        return;
      }
      tool({"key", "F2"});
    }
    std::this_thread::sleep_for(settle);
    pid_t bare = -1;
    const bool shown = FirstWindow(screen, {BARE_WINDOW}, &bare) >= 0;
    measured[n - 1] = bare;
    if (!shown) {
      end_all();
      state.SkipWithError("no bare window");
      return;
    }
    std::this_thread::sleep_for(settle);
    for (size_t k = 0; k < n; ++k) {
      rss[k].push_back(Kilobytes(measured[k], "Rss"));
      pss[k].push_back(Kilobytes(measured[k], "Pss"));
    }
    if (rounds == 0) {
      TellDifference("at the name prompt", at_prompt, Mapped(bare));
      TellDifference("in play", Mapped(measured[0]), Mapped(bare));
    }
    end_all();
    ++rounds;
  }
  // Medians of the rounds.
  const double bare_rss = Median(rss[n - 1]), bare_pss = Median(pss[n - 1]);
  state.counters["bare_rss_kB"] = bare_rss;
  state.counters["bare_pss_kB"] = bare_pss;
  for (size_t k = 0; k + 1 < n; ++k) {
    const std::string& name = games.names[k];
    state.counters[name + "_rss_kB"] = Median(rss[k]);
    state.counters[name + "_pss_kB"] = Median(pss[k]);
    state.counters[name + "_rss_ratio"] = Median(rss[k]) / bare_rss;
    state.counters[name + "_pss_ratio"] = Median(pss[k]) / bare_pss;
  }
}
BENCHMARK(MemoryInPlay)->Unit(benchmark::kSecond)->Iterations(6);

}  // namespace

BENCHMARK_MAIN();
