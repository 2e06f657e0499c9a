#include "platform/sessionend.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace platform {
namespace {

// Why the end takes this road. When the display connection breaks, Qt's X plugin prints
// one line ("The X11 connection broke ...") and calls exit(1) from inside event
// processing, possibly in a nested modal loop. exit() runs the exit handlers while the
// windows and the event loop are still live under them, and none of them can return to
// the program's code. So the end is immediate: this handler, registered just after the
// application object is made, ends the process with the platform's status before the
// handlers of everything made earlier run (the application object is not among them: no
// exit handler ever destroys it). Handlers of statics first made later (small containers
// of ours, caches of Qt) run before it, as in any Qt program that exit() ends. Nothing is
// lost: the program keeps nothing but its log, and log appends run whole on the
// user-interface thread, so an exit from its event loop never falls inside one; the
// kernel and the X server free the rest.
//
// Signals end the program the same way, but are received on the event loop: the handler
// only writes the signal's number into a pipe, and a socket notifier on the other end
// runs the end in whichever loop is running, main or modal, between two events.

// Set while the program's application object lives and its own shutdown has not begun.
// Lock-free and trivially destructible, so it is readable inside every exit handler.
std::atomic<bool> guarded{false};
static_assert(std::atomic<bool>::is_always_lock_free);

int signal_pipe[2] = {-1, -1};

// The program's name for its message on standard error.
const char* program_name = "";

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

const char* SignalName(int signal_number) {
  switch (signal_number) {
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGINT:
      return "SIGINT";
    default:
      return "a signal";
  }
}

[[noreturn]] void EndNow(int status) {
  std::fflush(nullptr);
  _exit(status);
}

void OnExit(int status, void* /*unused*/) {
  if (guarded.load()) EndNow(status);
}

void OnSignal(int signal_number) {
  const int saved_errno = errno;
  const auto byte = static_cast<unsigned char>(signal_number);
  // A full pipe already holds a signal that ends the program.
  [[maybe_unused]] ssize_t written = write(signal_pipe[1], &byte, 1);
  errno = saved_errno;
}

void EndBySignal() {
  unsigned char byte = 0;
  if (read(signal_pipe[0], &byte, 1) != 1) return;
  const int signal_number = byte;
  std::fprintf(stderr, "%s: ended by %s\n", program_name, SignalName(signal_number));
  EndNow(128 + signal_number);
}

void CatchSignals(QCoreApplication* app) {
  if (pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::perror("signal pipe");
    return;
  }
  auto* notifier = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, app);
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { EndBySignal(); });
  for (int signal_number : kSignals) {
    struct sigaction old_action {};
    if (sigaction(signal_number, nullptr, &old_action) != 0) continue;
    if (old_action.sa_handler == SIG_IGN) continue;  // ignored by whoever started us
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal_number, &action, nullptr);
  }
}

}  // namespace

void GuardSessionEnd(QCoreApplication* app, const char* name) {
  if (app == nullptr || guarded.exchange(true)) return;
  program_name = name;
  if (on_exit(OnExit, nullptr) != 0) std::perror("exit guard");
  CatchSignals(app);
}

void ReleaseSessionEnd() { guarded.store(false); }

}  // namespace platform
