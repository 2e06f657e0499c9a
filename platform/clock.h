// The local clock and the regional time separator, behind a seam so that time stamps
// are testable.
#pragma once

#include <cstdint>
#include <functional>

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

// The current local date and time, in the time zone in force at the moment of the call
// (the installed clock's when tests installed one).
DateTime Now();

// The time separator of the regional settings; ':' unless something else was set.
char TimeSeparator();
void SetTimeSeparator(char separator);

// Converts a moment given in seconds since 1970-01-01 UTC to local date and time.
DateTime LocalDateTime(std::int64_t unix_seconds);

// Replaces the clock (tests install fixed clocks). Returns the clock that was installed
// before; an empty function restores the system clock.
using ClockHook = std::function<DateTime()>;
ClockHook SetClockHook(ClockHook hook);

}  // namespace platform
