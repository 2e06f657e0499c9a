#include "base/clock.h"

#include <ctime>
#include <thread>

namespace platform {
namespace {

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

namespace {

class SystemClock : public Clock {
 public:
  DateTime Now() override {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // The zone in force now: localtime_r keeps the zone that was loaded first, tzset looks
    // at TZ and the system's zone file again.
    tzset();
    return LocalDateTime(static_cast<std::int64_t>(ts.tv_sec));
  }
};

}  // namespace

template <>
Clock& Port<Clock>::Real() {
  static SystemClock clock;
  return clock;
}

namespace {

class SystemSteadyClock : public SteadyClock {
 public:
  time_point Now() override { return std::chrono::steady_clock::now(); }
  void Sleep(duration pause) override { std::this_thread::sleep_for(pause); }
};

}  // namespace

template <>
SteadyClock& Port<SteadyClock>::Real() {
  static SystemSteadyClock clock;
  return clock;
}

DateTime Now() { return Port<Clock>::Get().Now(); }

char TimeSeparator() { return Separator(); }

void SetTimeSeparator(char separator) { Separator() = separator; }

}  // namespace platform
