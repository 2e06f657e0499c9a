// A monotonic clock whose pause takes no time: it only moves the clock's time on. In place
// of the real one for its lifetime, so that a wait of the log's patience runs at once.
#pragma once

#include "base/clock.h"
#include "support/scoped_override.h"

namespace testsupport {

class FakeSteadyClock : public platform::SteadyClock {
 public:
  time_point Now() override { return now_; }
  void Sleep(duration pause) override {
    now_ += pause;
    slept_ += pause;
  }
  // The time the pauses added up to since the clock was made.
  duration Slept() const { return slept_; }

 private:
  time_point now_{};
  duration slept_{};
  ScopedOverride<platform::SteadyClock> override_{*this};
};

}  // namespace testsupport
