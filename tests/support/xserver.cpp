#include "support/xserver.h"

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <vector>

namespace testsupport {
namespace {

using namespace std::chrono_literals;

// The process that holds a display's lock file; 0 when none does.
pid_t LockOwner(int number) {
  std::ifstream lock("/tmp/.X" + std::to_string(number) + "-lock");
  long pid = 0;
  return lock >> pid ? static_cast<pid_t>(pid) : 0;
}

}  // namespace

XServer::XServer(const std::string& screen) {
  const std::string xvfb = FindProgram("Xvfb");
  const std::string xdotool = FindProgram("xdotool");
  if (xvfb.empty() || xdotool.empty()) return;
  // Each test process starts from a number of its own; a number that another server holds
  // makes Xvfb end at once ("Server is already active"), and the next one is tried.
  const int first = static_cast<int>(getpid() % 400);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int number = 100 + (first + attempt) % 400;
    const std::string display = ":" + std::to_string(number);
    // -noreset: no reset, and so no moment of refusal, when the last client leaves.
    auto server = std::make_unique<Process>(
        std::vector<std::string>{"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>/dev/null", xvfb, display,
                                 "-screen", "0", screen + "x24", "-nolisten", "tcp", "-noreset"},
        EnvironmentWith({}));
    if (!server->Started()) return;
    // Ready once a client gets an answer and the lock is this server's (the answer may come
    // from another server that holds the number, before this one has found that out).
    const std::vector<std::string> env = EnvironmentWith({"DISPLAY=" + display});
    bool ended = false;
    const bool answered = WaitFor(
        [&] {
          if (server->Wait(0ms)) {
            ended = true;
            return true;
          }
          return RunCommand({xdotool, "getdisplaygeometry"}, env, 5s).has_value();
        },
        20s);
    if (answered && !ended && LockOwner(number) == server->Pid()) {
      server_ = std::move(server);
      display_ = display;
      return;
    }
    const bool held_elsewhere = ended || (answered && LockOwner(number) != server->Pid());
    server->Terminate(5s);
    if (!held_elsewhere) return;  // it runs but never answers: no use trying another number
  }
}

XServer::~XServer() { Stop(); }

void XServer::Stop() {
  if (server_) server_->Terminate(10s);
}

}  // namespace testsupport
