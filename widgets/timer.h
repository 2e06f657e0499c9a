// Timer component: fires its handler every interval while enabled, also inside the
// nested loops of modal windows (they run the same event dispatcher).
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

namespace platform {

class Timer : public QObject {
  Q_OBJECT

 public:
  explicit Timer(QObject* parent = nullptr, int interval_ms = 1000, bool enabled = true);
  int Interval() const { return timer_.interval(); }
  void SetEnabled(bool on);
  bool Enabled() const { return timer_.isActive(); }

  // The handler, run through the general error report.
  std::function<void()> on_timer;

  // Runs the handler once, as a tick would (tests drive timers this way).
  void Fire();

 private:
  QTimer timer_;
};

}  // namespace platform
