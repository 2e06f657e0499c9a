// While the program waits for another program (a lock on the game log that another game
// holds, through a long mend), its windows stay alive: they are painted, and the window
// system's events and queued calls are handled. The user's input waits its turn in the
// queue and no timer fires, so that nothing the program does of its own accord starts
// inside the wait; a request to close a window that comes meanwhile is carried out once
// the wait is over. A session end that comes meanwhile ends the program inside the wait
// (widgets/sessionend.cpp says what becomes of the log).
#pragma once

#include <functional>

class QObject;

namespace platform {

// A wait's scope; scopes nest, and the outermost one's end hands the kept actions to the
// event loop.
class OutsideWait {
 public:
  OutsideWait();
  ~OutsideWait();
  OutsideWait(const OutsideWait&) = delete;
  OutsideWait& operator=(const OutsideWait&) = delete;

  // Handles what is pending for the windows, but input and timers. Does nothing outside the
  // thread of the Qt application, or without one.
  static void KeepWindowsAlive();

  // Whether a wait is in progress.
  static bool Active();

  // Keeps an action for after the wait: it runs from the event loop once the outermost
  // scope has ended, unless `context` is gone by then.
  static void AfterWait(QObject* context, std::function<void()> action);
};

}  // namespace platform
