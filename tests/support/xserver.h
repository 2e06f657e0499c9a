// An X server of the test's own (Xvfb), for tests that drive the real game the way a
// desktop does.
#pragma once

#include <memory>
#include <string>

#include "support/process.h"

namespace testsupport {

// The server is started on a display number that it is told, not one it picks itself: the
// number's lock file then settles a race with another server starting at the same moment.
// Xvfb's -displayfd takes no lock, and two servers starting together have named a display
// that no client could reach.
class XServer {
 public:
  XServer();   // display() is empty when no server could start
  ~XServer();  // ends the server
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // ":N", for the DISPLAY of the programs that use it.
  const std::string& display() const { return display_; }
  // Ends the server, as a display that goes away; ended, not killed, so that it removes its
  // lock file and socket.
  void Stop();

 private:
  std::unique_ptr<Process> server_;
  std::string display_;
};

}  // namespace testsupport
