#include "widgets/timer.h"

#include "widgets/errorreport.h"

namespace platform {

Timer::Timer(QObject* parent, int interval_ms, bool enabled) : QObject(parent) {
  timer_.setInterval(interval_ms);
  timer_.setTimerType(Qt::CoarseTimer);
  connect(&timer_, &QTimer::timeout, this, &Timer::Fire);
  if (enabled) timer_.start();
}

void Timer::SetEnabled(bool on) {
  if (on && !timer_.isActive()) timer_.start();
  if (!on) timer_.stop();
}

void Timer::Fire() {
  if (!on_timer) return;
  auto handler = on_timer;
  Guarded(handler);
}

}  // namespace platform
