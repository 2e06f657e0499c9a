// While the program waits for another program (a lock on the game log that another game
// holds, through a long mend), its windows stay alive: they are painted, and the window
// system's events and queued calls are handled. The user's input waits its turn in the
// queue and no timer fires, so that nothing the program does of its own accord starts
// inside the wait; a request to close a window that comes meanwhile is carried out once
// the wait is over. A session end that comes meanwhile ends the program inside the wait
// (widgets/sessionend.cpp says what becomes of the log).
#pragma once

namespace platform {

// A wait's scope; scopes nest, and the outermost one's end hands the actions kept for
// after the wait (a close request, widgets/qtwidgets.h) to the event loop.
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
};

}  // namespace platform
