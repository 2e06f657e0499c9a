/*
 * Qt timeouts and manual calls both reach qt::Timer::Fire, which runs the handler that the outer
 * Timer exposes by reference.
 */
#include "widgets/timer.h"

#include "widgets/qtwidgets.h"

#include "widgets/errorreport.h"

namespace platform {

qt::Timer::Timer(QObject* parent, int interval_ms, bool enabled) : QObject(parent) {
  timer_.setInterval(interval_ms);
  // Coarse ticks may be off by 5%, so 50 ms at 1000.
  timer_.setTimerType(Qt::CoarseTimer);
  connect(&timer_, &QTimer::timeout, this, &qt::Timer::Fire);
  if (enabled) timer_.start();
}

void qt::Timer::SetEnabled(bool on) {
  // Starting an active QTimer restarts its interval, so repeated enabling would keep postponing
  // the tick.
  if (on && !timer_.isActive()) timer_.start();
  if (!on) timer_.stop();
}

void qt::Timer::Fire() {
  if (!on_timer) return;
  // The copy keeps the callable alive if the handler replaces or clears on_timer while running.
  auto handler = on_timer;
  Guarded(handler);
}

// ---- The timer as the program sees it

Timer::Timer(Component* owner, int interval_ms, bool enabled)
    : Component(Native::For(new qt::Timer(Native::ObjectOf(owner), interval_ms, enabled))),
      on_timer(Impl().on_timer) {}
qt::Timer& Timer::Impl() const { return ImplOf<qt::Timer>(*this); }
int Timer::Interval() const { return Impl().Interval(); }
void Timer::SetEnabled(bool on) { Impl().SetEnabled(on); }
bool Timer::Enabled() const { return Impl().Enabled(); }
void Timer::Fire() { Impl().Fire(); }

}  // namespace platform
