// A clock that shows the time it is given, in place of the system's for its lifetime.
#pragma once

#include "base/clock.h"
#include "support/scoped_override.h"

namespace testsupport {

class FixedClock : public platform::Clock {
 public:
  explicit FixedClock(platform::DateTime now = {}) : now_(now) {}

  void Set(platform::DateTime now) { now_ = now; }
  platform::DateTime Now() override { return now_; }

 private:
  platform::DateTime now_;
  ScopedOverride<platform::Clock> override_{*this};
};

}  // namespace testsupport
