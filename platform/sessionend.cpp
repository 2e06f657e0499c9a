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

// Why the end takes this road. Qt's X plugin answers a broken display connection with
// qWarning("The X11 connection broke ...") and exit(1), from inside event processing,
// possibly in a nested modal loop. exit() then runs the exit handlers, among them the
// destructors of function-local statics and of Qt's own globals, while windows and the
// event loop are still live under them; that is how a static application object once
// destroyed QApplication inside its own event loop and crashed. Nothing can return to the
// program's code from there, so the only sound end is to stop at once: the first exit
// handler registered after the application object (this one, registered right after it
// is made, so it runs before every static made earlier, the application object's own
// holder included) ends the process with the status the platform gave. The program
// loses nothing by it: it keeps no state besides its log, and log appends run whole on
// the user-interface thread, so an exit from the event loop never falls inside one. The
// kernel and the X server free the rest. Statics first made after this handler (small
// containers of the program, caches of Qt) are destroyed before it runs; they hold no
// window and none of them needs the application object.
//
// Signals take the same road, but from the event loop: the handler writes the signal's
// number into a pipe (the only work that is safe inside a signal handler), a socket
// notifier on the other end wakes the loop that is running, main or modal, and the end
// runs there, between two events.

// Set while the program's application object lives and its own shutdown has not begun.
// Lock-free and trivially destructible, so it is readable inside every exit handler.
std::atomic<bool> guarded{false};
static_assert(std::atomic<bool>::is_always_lock_free);

int signal_pipe[2] = {-1, -1};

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
  std::fprintf(stderr, "%s: ended by %s\n",
               QCoreApplication::applicationName().toLocal8Bit().constData(),
               SignalName(signal_number));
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

void GuardSessionEnd(QCoreApplication* app) {
  if (app == nullptr || guarded.exchange(true)) return;
  if (on_exit(OnExit, nullptr) != 0) std::perror("exit guard");
  CatchSignals(app);
}

void ReleaseSessionEnd() { guarded.store(false); }

}  // namespace platform
