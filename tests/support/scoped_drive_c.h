// Drive C: on a folder of the test's own for the length of a scope; the other drives stay
// as they are.
#pragma once

#include <string>

#include "support/scoped_override.h"
#include "winpaths/winpath.h"

namespace testsupport {

class ScopedDriveC {
 public:
  explicit ScopedDriveC(const std::string& host_dir) : drives_(WithC(host_dir)) {}

 private:
  static platform::Drives WithC(const std::string& host_dir) {
    platform::Drives drives = platform::Port<platform::Drives>::Get();
    drives.c = host_dir;
    return drives;
  }

  platform::Drives drives_;
  ScopedOverride<platform::Drives> override_{drives_};
};

}  // namespace testsupport
