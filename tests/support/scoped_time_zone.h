// Sets the process's time zone and puts the previous one back when it goes out of scope,
// also when an assertion ends a test early.
#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

namespace testsupport {

class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    Set(zone);
  }
  ~ScopedTimeZone() {
    if (had_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;
  void Set(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }
  // Changes the zone in the environment only, as another part of the program might,
  // without telling the C library; put back, and told, at the end of the scope.
  void SetUntold(const char* zone) { setenv("TZ", zone, 1); }

 private:
  bool had_ = false;
  std::string old_;
};

}  // namespace testsupport
