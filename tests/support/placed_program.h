// The program placed in a folder of the test's choosing, with the drives that go with it,
// in place of the real location for its lifetime.
#pragma once

#include <string>

#include "support/scoped_override.h"
#include "winpaths/programfolder.h"
#include "winpaths/winpath.h"

namespace testsupport {

class PlacedProgram {
 public:
  // As ProgramLocation's constructor: takes over dir_fd.
  PlacedProgram(int dir_fd, const std::string& dir_host, const std::string& exe_name)
      : location_(dir_fd, dir_host, exe_name), drives_(location_.DriveMap()) {}
  PlacedProgram(const PlacedProgram&) = delete;
  PlacedProgram& operator=(const PlacedProgram&) = delete;

 private:
  platform::ProgramLocation location_;
  platform::Drives drives_;
  ScopedOverride<platform::ProgramLocation> location_override_{location_};
  ScopedOverride<platform::Drives> drives_override_{drives_};
};

}  // namespace testsupport
