#include "platform/clock.h"

#include <ctime>
#include <utility>

namespace platform {
namespace {

ClockHook& Hook() {
  static ClockHook hook;
  return hook;
}

char& Separator() {
  static char separator = ':';
  return separator;
}

}  // namespace

DateTime LocalDateTime(std::int64_t unix_seconds) {
  auto t = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr) return DateTime{};
  return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

DateTime Now() {
  if (Hook()) return Hook()();
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // The zone in force now: localtime_r keeps the zone that was loaded first, tzset looks at
  // TZ and the system's zone file again.
  tzset();
  return LocalDateTime(static_cast<std::int64_t>(ts.tv_sec));
}

char TimeSeparator() { return Separator(); }

void SetTimeSeparator(char separator) { Separator() = separator; }

ClockHook SetClockHook(ClockHook hook) {
  ClockHook old = std::move(Hook());
  Hook() = std::move(hook);
  return old;
}

}  // namespace platform
