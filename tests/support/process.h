// Child processes for tests that run real programs: started with pipes on their standard
// input and output, in a folder given as an open descriptor (so that folders too long for
// a path work), with bounded waits.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class Process {
 public:
  // Starts argv[0] (a path; relative to dir_fd when dir_fd >= 0) with the environment
  // env ("NAME=value" entries). Standard error is passed through.
  Process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
          int dir_fd = -1);
  ~Process();  // kills the process if it still runs
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  // The next line of output without its line break; none at the end of the output or
  // when no line came within the time.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);
  bool WriteLine(const std::string& line);
  // The exit status (as waitpid gives it) once the process has ended; none if it still
  // runs after the time.
  std::optional<int> Wait(std::chrono::milliseconds timeout);
  void Kill();
  // Asks the process to end (SIGTERM) and kills it if it has not ended within the time.
  void Terminate(std::chrono::milliseconds timeout);

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string buffer_;
  std::optional<int> status_;
};

// The current environment with the given entries put in place of (or beside) their names.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& changes,
                                         const std::vector<std::string>& removed = {});

// Runs a command to its end within the time and gives its output; none when it failed,
// could not start or did not end in time.
std::optional<std::string> RunCommand(const std::vector<std::string>& argv,
                                      const std::vector<std::string>& env,
                                      std::chrono::milliseconds timeout);

// Waits until check() holds, testing it every few milliseconds; false when the time ran
// out first.
template <class Check>
bool WaitFor(Check check, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!check()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Finds a program on PATH; empty when there is none.
std::string FindProgram(const std::string& name);

}  // namespace testsupport
