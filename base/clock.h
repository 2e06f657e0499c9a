// The local clock and the regional time separator, and the monotonic clock that waits are
// timed by; both clocks are ports, so that time stamps and waits are testable.
#pragma once

#include <chrono>
#include <cstdint>

#include "base/port.h"

namespace platform {

// A local calendar date and time of day, to the second.
struct DateTime {
  int year = 0;
  int month = 0;  // 1 to 12
  int day = 0;    // 1 to 31
  int hour = 0;   // 0 to 23
  int minute = 0;
  int second = 0;
  friend bool operator==(const DateTime&, const DateTime&) = default;
};

// The clock. The real one reads the system's time in the time zone in force at the moment
// of the call; tests stand in a fixed one.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual DateTime Now() = 0;
};
template <>
Clock& Port<Clock>::Real();

// The monotonic clock of waits: a time that only goes forward, and a pause. The real one is
// std::chrono::steady_clock and a sleep of the thread; tests stand in one whose pause only
// moves its time on, so that a wait of seconds takes none.
class SteadyClock {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  using duration = std::chrono::steady_clock::duration;
  virtual ~SteadyClock() = default;
  virtual time_point Now() = 0;
  virtual void Sleep(duration pause) = 0;
};
template <>
SteadyClock& Port<SteadyClock>::Real();

// The current local date and time, from the clock in use.
DateTime Now();

// The time separator of the regional settings; ':' unless something else was set.
char TimeSeparator();
void SetTimeSeparator(char separator);

// Converts a moment given in seconds since 1970-01-01 UTC to local date and time.
DateTime LocalDateTime(std::int64_t unix_seconds);

}  // namespace platform
