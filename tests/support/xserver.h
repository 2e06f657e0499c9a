// An X server of the test's own (Xvfb), for tests that drive the real game the way a
// desktop does.
#pragma once

#include <memory>
#include <string>

#include "support/process.h"

namespace testsupport {

// The server keeps accepting clients from its start to its end. By default an X server
// resets when its last client leaves and turns new clients away while it does; a test's
// short-lived clients (xdotool) come and go, and a game that connected at such a moment
// failed to start ("could not connect to display"). The server is started on a display
// number it is told, and the number's lock file settles any race with another server;
// Xvfb's -displayfd, which picks a number itself, takes no lock.
class XServer {
 public:
  // display() is empty when no server could start. The screen's size is given as "WxH".
  explicit XServer(const std::string& screen = "1280x1024");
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
