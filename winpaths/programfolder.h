// The program's own folder, where its log lives, and drive C: with the program's data.
//
// A portable copy (the build tree, or a folder the game was copied to) keeps both beside
// the executable. An installed game (the install leaves a marker beside its read-only
// data) runs from a folder its users cannot write, so its program folder is each user's
// own, $XDG_DATA_HOME/kletograd (created 0700 at the first start, and used only when it is
// the user's own folder), and drive C: is the installed data.
//
// The program folder is spelled on drive Z: like any host path when Windows-1251 can
// spell it; otherwise (characters outside the code page, a backslash in a name, a path
// too long for the host's path functions) drive D: stands for it. Either way the program
// can name it and every file in it.
#pragma once

#include <string>

#include "base/files.h"
#include "base/port.h"
#include "text/text.h"
#include "winpaths/winpath.h"

namespace platform {

// Where the program runs: its program folder and the drives that go with it. A port: the
// real one is the running executable's (LocateProgram); tests place the program anywhere
// by putting one of their own in place, with its drives (DriveMap) through the drives' port.
class ProgramLocation {
 public:
  // Not located yet.
  ProgramLocation() = default;
  // Sets up the program folder for the executable exe_name in the host folder open as
  // dir_fd, whose path is dir_host (empty when it is too long to write out). Takes over
  // dir_fd. An installed game's per-user folder is created here.
  ProgramLocation(int dir_fd, const std::string& dir_host, const std::string& exe_name);
  ~ProgramLocation();
  ProgramLocation(ProgramLocation&& other) noexcept;
  ProgramLocation& operator=(ProgramLocation&& other) noexcept;
  ProgramLocation(const ProgramLocation&) = delete;
  ProgramLocation& operator=(const ProgramLocation&) = delete;

  bool Located() const { return located_; }
  // See ProgramExeName, ProgramInstalled and RefusedFolder below.
  const Text& ExeName() const { return exe_name_; }
  bool Installed() const { return installed_; }
  // See ProgramModuleFolder below.
  const std::string& Modules() const { return modules_; }
  bool Refused(const std::string& host_dir) const;
  // Drives C: and D: onto the program's data and its folder.
  const Drives& DriveMap() const { return drives_; }

 private:
  void Release();

  bool located_ = false;
  bool installed_ = false;
  BasicFd<> exe_dir_fd_;      // the executable's folder, the program folder when portable
  BasicFd<> user_folder_fd_;  // an installed game's per-user folder, when it is usable
  std::string folder_root_;   // host path of drive D:
  std::string drive_c_;       // host path of drive C:
  std::string modules_;       // host path of the folder of the program's loadable modules
  std::string refused_;       // the per-user folder, when it is not the user's own
  Text exe_name_;             // the executable's path in Windows form
  Drives drives_;
};
template <>
ProgramLocation& Port<ProgramLocation>::Real();

// Finds the running executable, sets up the real program location and maps drives C: and
// D: onto the program's data and its folder (winpath.h). The path comes from the kernel
// (/proc/self/exe); argv0 is used only when the kernel cannot report that path (it is
// longer than a host path may be), and only when it names the running executable. The
// location's queries below do it themselves when it has not been done.
void LocateProgram(const char* argv0);

// Of the location in use: the executable's full path in Windows form: the program folder, a
// backslash and the executable's name. When the folder could not be found it is drive D: with
// nothing behind it, so that the program's files are reported missing, never looked for elsewhere.
Text ProgramExeName();

// Whether the executable runs from an installation.
bool ProgramInstalled();

// The host folder of the program's loadable modules (the sound's): the executable's own
// folder in a portable copy, the installed library folder in an installation. Empty when
// the executable's folder is unknown.
std::string ProgramModuleFolder();

// Whether host_dir is an installed game's per-user folder that is not really the user's:
// a link, another user's folder, or one that group or others may write (as ssh treats
// ~/.ssh). The log is then neither created nor written there, nor anywhere else.
bool RefusedFolder(const std::string& host_dir);

}  // namespace platform
