#include "widgets/sessionend.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QGuiApplication>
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
// of ours, caches of Qt) run before it, as in any Qt program that exit() ends. The kernel
// and the X server free the rest.
//
// What becomes of the log: appends run on the user-interface thread, and the event loop
// runs inside one only while it waits for another game's lock (widgets/outsidewait.h keeps
// the windows alive then). An end that comes there ends the process inside the append,
// before the append has written anything, since the log store writes only once it holds
// the lock (logstore.h, Options::while_waiting): the line it was to add is not written,
// as no line is after a session end, the log is as it was, and the kernel releases what
// the append held. An end never falls inside an append's writes.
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

// The display connection can be found broken on two roads. Qt's own reader of the
// connection reports it in one line and calls exit(1). But when a call through Xlib, which
// Qt's X plugin also uses, meets the broken connection first, Xlib's fatal-error handler
// runs: Qt's handler there prints its line and then hands over to Xlib's default one,
// which prints two more lines before it calls exit(1). Which road comes first is a matter
// of timing. The program puts a handler of its own in Xlib's place that ends the program
// with Qt's one line, so the last words and the status are the same either way. Xlib is
// reached through the libraries the X plugin has loaded, not linked: the program depends
// on no X library of its own.
using XIOErrorHandler = int (*)(void* display);
XIOErrorHandler qt_io_error_handler = nullptr;
void* (*xcb_connection_of)(void* display) = nullptr;
int (*xcb_error_of)(void* connection) = nullptr;

int OnDisplayLost(void* display) {
  if (!guarded.load()) return qt_io_error_handler != nullptr ? qt_io_error_handler(display) : 1;
  int error = 0;
  if (xcb_connection_of != nullptr && xcb_error_of != nullptr) {
    void* connection = xcb_connection_of(display);
    if (connection != nullptr) error = xcb_error_of(connection);
  }
  std::fprintf(stderr, "The X11 connection broke (error %d). Did the X11 server die?\n", error);
  EndNow(1);
}

template <class F>
F Symbol(void* library, const char* name) {
  return library != nullptr ? reinterpret_cast<F>(dlsym(library, name)) : nullptr;
}

// Puts OnDisplayLost in the place of Xlib's fatal-error handler. dlopen with RTLD_NOLOAD
// only finds libraries that are loaded already, so this depends on how Qt's X plugin loads
// Xlib: should it stop loading it, or load it under another name, nothing is found, nothing
// is replaced and no error says so; a lost display then ends the program through Xlib's
// own handler, with status 1 but with its two extra lines. The test
// SessionEndThroughXlib.EndsWithStatusOneAndOneLine guards this: it breaks the display
// connection under a call through Xlib and expects Qt's one line alone.
void CatchDisplayLoss() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  void* xlib_xcb = dlopen("libX11-xcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
  void* xcb = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
  const auto set_handler = Symbol<XIOErrorHandler (*)(XIOErrorHandler)>(xlib, "XSetIOErrorHandler");
  xcb_connection_of = Symbol<void* (*)(void*)>(xlib_xcb, "XGetXCBConnection");
  xcb_error_of = Symbol<int (*)(void*)>(xcb, "xcb_connection_has_error");
  // The libraries stay loaded: the X plugin holds them.
  for (void* library : {xlib, xlib_xcb, xcb}) {
    if (library != nullptr) dlclose(library);
  }
  if (set_handler != nullptr) qt_io_error_handler = set_handler(OnDisplayLost);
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
  CatchDisplayLoss();
}

void ReleaseSessionEnd() { guarded.store(false); }

}  // namespace platform
