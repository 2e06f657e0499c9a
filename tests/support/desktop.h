// Desktops for tests that run the real game the way users do: a window manager on a test's
// own X server, and a Wayland compositor without a screen.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/folders.h"
#include "support/process.h"

namespace testsupport {

// A folder of the test's own, for its owner alone, removed with everything in it at the
// end; empty path() when it could not be made.
class ScratchFolder {
 public:
  ScratchFolder();
  const std::string& path() const { return path_; }

 private:
  TempFolder folder_;
  std::string path_;
};

// Openbox on the given X display, with its stock configuration, which binds Alt+F4 to
// closing the active window as the common desktops do (nothing of the user's own).
// Running() once it has set up everything, its key bindings included.
class WindowManager {
 public:
  explicit WindowManager(const std::string& display);
  ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;
  bool Running() const { return running_; }

 private:
  ScratchFolder home_;
  std::unique_ptr<Process> wm_;
  bool running_ = false;
};

// A Wayland compositor without a screen, on a socket of its own in a runtime folder of its
// own. Running() once its socket takes clients; clients need runtime_dir() as
// XDG_RUNTIME_DIR and socket() as WAYLAND_DISPLAY.
class HeadlessWayland {
 public:
  HeadlessWayland(const HeadlessWayland&) = delete;
  HeadlessWayland& operator=(const HeadlessWayland&) = delete;
  bool Running() const { return running_; }
  const std::string& runtime_dir() const { return runtime_.path(); }
  const std::string& socket() const { return socket_; }

 protected:
  HeadlessWayland() = default;
  ~HeadlessWayland() = default;
  ScratchFolder runtime_;
  std::string socket_;
  bool running_ = false;
};

// Weston, with its headless back end.
class Compositor : public HeadlessWayland {
 public:
  Compositor();
  ~Compositor();

 private:
  std::unique_ptr<Process> weston_;
};

// Sway (the headless back end of wlroots), with one output HEADLESS-1 and no window
// borders, so that a window that fills the output is all of a screenshot. Sway will not run
// as root: under root it runs as the user "nobody", whose the runtime folder then is.
// CannotRun() says why sway cannot run here (empty when it can), and it is then not
// started. Msg() runs swaymsg with the arguments and gives its output (none when it failed).
class Sway : public HeadlessWayland {
 public:
  Sway();
  ~Sway();
  const std::string& CannotRun() const { return cannot_run_; }
  std::optional<std::string> Msg(const std::vector<std::string>& args) const;

 private:
  std::string cannot_run_;
  std::string ipc_;
  std::unique_ptr<Process> sway_;
};

// Windows on an X display, found as a window manager finds them: by the title the window
// asks for in _NET_WM_NAME (UTF-8 whatever the locale, where the legacy WM_NAME is spelled
// in the client's locale), by its class (WM_CLASS) or by the process that made it
// (_NET_WM_PID). What is left empty (or 0) matches every window.
struct WindowQuery {
  std::string title{};       // an ECMAScript pattern searched for in the UTF-8 title
  std::string class_name{};  // the instance or the class part of WM_CLASS, exactly
  pid_t pid = 0;             // _NET_WM_PID
  bool only_visible = true;  // mapped, and every window above it in the tree mapped too
};

// The matching windows of the whole tree, as decimal ids (what xdotool, xprop and wmctrl
// take), in the tree's order; empty when there is none or the display cannot be reached.
std::vector<std::string> FindWindows(const std::string& display, const WindowQuery& query);

// The first matching window; empty when there is none.
std::string FindWindow(const std::string& display, const WindowQuery& query);

}  // namespace testsupport
