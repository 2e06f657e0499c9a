// Helper process for the game log's tests: a game that appends one line while another game
// holds the log's lock. It starts its application object as the game does (so that a
// session end ends it as it ends the game), says "waiting" on standard output at its first
// look at the lock held elsewhere, and keeps waiting with its windows alive.
//   child_waiting_game WINDOWS-PATH LINE
// Exit codes: 0 appended, 2 or 3 the append failed, 1 bad use; a session end's own status
// (128 + the signal) when one ends it during the wait.
#include <csignal>
#include <exception>
#include <iostream>
#include <string>

#include "logstore/internal/logsteps.h"
#include "support/scoped_override.h"
#include "text/errors.h"
#include "utils/gamelog.h"
#include "widgets/application.h"

namespace {

// Says "waiting" once, at the first look at a lock that is held elsewhere.
class SayWaiting : public platform::LogSteps {
 public:
  void Reached(platform::LogStep step) override {
    if (step != platform::LogStep::kLockBusy || said_) return;
    said_ = true;
    std::cout << "waiting" << std::endl;
  }

 private:
  bool said_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 1;
  // As started from a desktop session: a runner in the background may hand SIGTERM on
  // ignored, and an ignored signal stays ignored.
  std::signal(SIGTERM, SIG_DFL);
  int qt_argc = 1;
  platform::Application::Instance().Initialize(qt_argc, argv);
  SayWaiting say;
  ScopedOverride<platform::LogSteps> on(say);
  try {
    Utils::AppendLine(platform::Text(std::string(argv[2])), platform::Text(std::string(argv[1])));
  } catch (const platform::EFOpenError& e) {
    std::cout << e.what() << std::endl;
    return 2;
  } catch (const platform::EFCreateError& e) {
    std::cout << e.what() << std::endl;
    return 3;
  }
  return 0;
}
