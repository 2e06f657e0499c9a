#include "support/desktop.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace testsupport {
namespace {

using namespace std::chrono_literals;

bool Exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

}  // namespace

ScratchFolder::ScratchFolder() {
  // A home and a runtime folder are their owner's alone (the compositor insists on it).
  if (!folder_.path().empty() && chmod(folder_.path().c_str(), 0700) == 0) path_ = folder_.path();
}

WindowManager::WindowManager(const std::string& display) {
  const std::string openbox = FindProgram("openbox");
  if (openbox.empty() || display.empty() || home_.path().empty()) return;
  // Openbox runs the start-up command once it manages the screen and has grabbed its keys.
  const std::string ready = home_.path() + "/ready";
  wm_ = std::make_unique<Process>(
      std::vector<std::string>{"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>/dev/null", openbox,
                               "--sm-disable", "--startup", "touch " + ready},
      EnvironmentWith({"DISPLAY=" + display, "HOME=" + home_.path(),
                       "XDG_CONFIG_HOME=" + home_.path() + "/config"}));
  if (!wm_->Started()) return;
  running_ =
      WaitFor([&] { return Exists(ready) || wm_->Wait(0ms).has_value(); }, 30s) && Exists(ready);
}

WindowManager::~WindowManager() {
  if (wm_) wm_->Terminate(10s);
}

Compositor::Compositor() {
  const std::string weston = FindProgram("weston");
  if (weston.empty() || runtime_.path().empty()) return;
  chmod(runtime_.path().c_str(), 0700);  // as a session's runtime folder is
  socket_ = "wayland-kletograd-test";
  weston_ = std::make_unique<Process>(
      std::vector<std::string>{weston, "--backend=headless-backend.so", "--socket=" + socket_,
                               "--no-config", "--idle-time=0",
                               "--log=" + runtime_.path() + "/weston.log"},
      EnvironmentWith({"XDG_RUNTIME_DIR=" + runtime_.path()}, {"WAYLAND_DISPLAY", "DISPLAY"}));
  if (!weston_->Started()) return;
  const std::string socket_path = runtime_.path() + "/" + socket_;
  running_ = WaitFor([&] { return Exists(socket_path) || weston_->Wait(0ms).has_value(); }, 30s) &&
             Exists(socket_path) && !weston_->Wait(0ms).has_value();
}

Compositor::~Compositor() {
  if (weston_) weston_->Terminate(10s);
}

}  // namespace testsupport
