// Timer component: fires its handler every interval while enabled, also inside the
// nested loops of modal windows (they run the same event dispatcher).
#pragma once

#include <functional>

#include "widgets/component.h"

namespace platform {

namespace qt {
class Timer;
}  // namespace qt

class Timer : public Component {
 public:
  // A timer owned by owner (destroyed with it).
  explicit Timer(Component* owner, int interval_ms = 1000, bool enabled = true);
  int Interval() const;
  void SetEnabled(bool on);
  bool Enabled() const;

  // The handler, run through the general error report.
  std::function<void()>& on_timer;

  // Runs the handler once, as a tick would (tests drive timers this way).
  void Fire();

 private:
  qt::Timer& Impl() const;
};

}  // namespace platform
