// Helper process for the log store's tests: a game's appends, on a host path. Modes:
//   append PATH PREFIX COUNT    waits for one byte on stdin, then appends "PREFIX i" for
//                               i = 0 .. COUNT-1, writing one byte to stdout after each
//   play PATH PREFIX STOP OUT   appends "PREFIX i" for i = 0, 1, ... until the file STOP
//                               exists, carrying on after a failed append, and writes "i rc"
//                               to the file OUT for each (rc as the exit codes below)
//   line PATH TEXT              appends one line
//   fsize PATH LIMIT            appends one line with the file size limit set to LIMIT bytes
//   nobody PATH                 appends one line as the unprivileged user 65534 (when root)
//   crash PATH STEP HOW [LINE]  appends LINE (or, without one, makes sure the log exists, as
//                               the program does at start-up) and, on reaching the log step
//                               numbered STEP, ends itself by SIGKILL (HOW "kill"), stops
//                               by SIGSTOP (HOW "stop") until it is killed, or (HOW "spin")
//                               writes one byte to stdout and keeps running, busy, until a
//                               byte comes on stdin, then goes on; exit 5 when the step was
//                               never reached (but for "spin")
//   fullfs DIR                  mounts a small file system at DIR in a private mount
//                               namespace, fills it and appends to a log there: 0 when
//                               the append failed with "Cannot create file", left the log
//                               as it was, and succeeded once there was room again
// Exit codes: 0 appended, 2 the log cannot be opened ("Cannot open file PATH" on stdout), 3
// it cannot be written ("Cannot create file PATH"), 4 other error, 77 the mode cannot run
// here, 1 bad use. It links the log store alone: no Qt, no Windows paths.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "logstore/internal/logsteps.h"
#include "logstore/logstore.h"
#include "support/bytefiles.h"
#include "support/scoped_override.h"

namespace {

using testsupport::ReadBytes;
using testsupport::WriteBytes;

int crash_step = -1;
int crash_signal = SIGKILL;  // 0: spin

}  // namespace

namespace {

// The log's steps: the crash mode ends the process at one of them.
class CrashAtStep : public platform::LogSteps {
 public:
  void Reached(platform::LogStep step) override {
    if (static_cast<int>(step) != crash_step) return;
    if (crash_signal != 0) raise(crash_signal);
    // Busy (running, as a process at work is) until told to go on.
    if (write(1, "!", 1) != 1) std::_Exit(4);
    fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
    char go = 0;
    while (read(0, &go, 1) < 0) {  // a byte, or the end of the pipe
    }
  }
};

// An operation's exit code, saying why it failed on stdout.
int Ended(logstore::Status status, const std::string& path) {
  switch (status) {
    case logstore::Status::kDone:
      return 0;
    case logstore::Status::kCannotOpen:
      std::cout << "Cannot open file " << path << std::flush;
      return 2;
    case logstore::Status::kCannotCreate:
      std::cout << "Cannot create file " << path << std::flush;
      return 3;
  }
  return 4;
}

int Append(const std::string& line, const std::string& path) {
  return Ended(logstore::AppendLine(path, line), path);
}

int AppendMany(const std::string& path, const std::string& prefix, long count) {
  char go = 0;
  if (read(0, &go, 1) != 1) return 1;
  for (long i = 0; i < count; ++i) {
    int rc = Append(prefix + " " + std::to_string(i), path);
    if (rc != 0) return rc;
    if (write(1, "+", 1) != 1) return 4;
  }
  return 0;
}

// Says why the small file system cannot be mounted here, and what would allow it.
int CannotMount(const char* why) {
  std::cout << why << " (" << std::strerror(errno) << ")" << std::flush;
  return 77;
}

int Play(const std::string& path, const std::string& prefix, const std::string& stop,
         const std::string& out) {
  std::FILE* results = std::fopen(out.c_str(), "w");
  if (results == nullptr) return 4;
  for (long i = 0; access(stop.c_str(), F_OK) != 0; ++i) {
    const int rc = Append(prefix + " " + std::to_string(i), path);
    std::fprintf(results, "%ld %d\n", i, rc);
    std::fflush(results);
  }
  return std::fclose(results) == 0 ? 0 : 4;
}

int FullFileSystem(const std::string& dir) {
  if (unshare(CLONE_NEWNS) != 0) {
    return CannotMount(
        "no mount namespace of its own: run the tests as root (a container "
        "needs CAP_SYS_ADMIN)");
  }
  // Private, so that the mount below is seen nowhere else.
  if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return CannotMount(
        "the mounts cannot be made private, as where / is no mount point (a "
        "chroot): bind-mount the chroot's folder onto itself before entering it");
  }
  if (mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0) {
    return CannotMount("no tmpfs can be mounted here");
  }
  const std::string log = dir + "/log.txt";
  {
    std::ofstream out(log, std::ios::binary);
    // Lines of 64 bytes filling two whole pages: the next byte needs a new block.
    for (int i = 0; i < 128; ++i) {
      std::string text = "line " + std::to_string(i);
      out << text << std::string(62 - text.size(), '.') << "\r\n";
    }
  }
  const std::string before = ReadBytes(log);
  // Fill what is left of the file system.
  {
    std::FILE* f = std::fopen((dir + "/filler").c_str(), "wb");
    if (f == nullptr) return 4;
    std::string block(4096, 'x');
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
    }
    std::fclose(f);
  }
  int rc = Append("one more", log);
  if (ReadBytes(log) != before) return 5;  // the log changed although the append failed
  if (rc != 3) return rc == 0 ? 6 : rc;
  // With room again the same append succeeds.
  std::remove((dir + "/filler").c_str());
  std::cout << '\n';
  int again = Append("one more", log);
  if (again != 0) return 7;
  if (ReadBytes(log) != before + "one more\r\n") return 8;
  umount(dir.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 1;
  const std::string mode = argv[1];
  const std::string path = argv[2];
  if (mode == "append" && argc == 5) return AppendMany(path, argv[3], std::atol(argv[4]));
  if (mode == "play" && argc == 6) return Play(path, argv[3], argv[4], argv[5]);
  if (mode == "line" && argc == 4) return Append(argv[3], path);
  if (mode == "fsize" && argc == 4) {
    std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending us
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(std::atol(argv[3]));
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 77;
    return Append("one more", path);
  }
  if (mode == "nobody") {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 77;
    return Append("one more", path);
  }
  if (mode == "fullfs") return FullFileSystem(path);
  if (mode == "crash" && (argc == 5 || argc == 6)) {
    static CrashAtStep crash;
    static const ScopedOverride<platform::LogSteps> crash_in_place(crash);
    crash_step = std::atoi(argv[3]);
    const std::string how = argv[4];
    crash_signal = how == "stop" ? SIGSTOP : how == "spin" ? 0 : SIGKILL;
    if (argc == 5) {
      const int rc = Ended(logstore::CreateIfMissing(path), path);
      return rc == 0 ? 5 : rc;
    }
    int rc = Append(argv[5], path);
    return rc == 0 && crash_signal != 0 ? 5 : rc;
  }
  return 1;
}
