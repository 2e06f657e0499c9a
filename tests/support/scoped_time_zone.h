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
  // Changes the variable alone, without telling the C library (no tzset): whoever reads
  // the time must notice the change by itself.
  void SetVariableOnly(const char* zone) { setenv("TZ", zone, 1); }

 private:
  bool had_ = false;
  std::string old_;
};

}  // namespace testsupport
