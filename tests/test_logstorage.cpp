// The game log's storage layer: line breaks as pure functions, and every system call of an
// append, a mend and a rollback failing, interrupted or transferring less than asked.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "logstore/internal/fileio.h"
#include "logstore/internal/linebreaks.h"
#include "logstore/internal/logsteps.h"
#include "logstore/logstore.h"
#include "support/bytefiles.h"
#include "support/folders.h"
#include "support/scoped_override.h"
#include "support/test_seed.h"

using logstore::Status;

namespace {

using testsupport::NormalisedBreaks;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

// ---------------------------------------------------------------------------------------
// Line breaks

// The first stray break by the plain rule, or npos.
std::size_t PlainFirstStray(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] != '\n') return i;
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return i;
  }
  return std::string::npos;
}

TEST(LineBreaks, FindStrayBreakInATable) {
  struct Case {
    char before;
    std::string text;
    std::ptrdiff_t at;
  };
  const Case cases[] = {
      {0, "a\r\nb\r\n", 6},
      {0, "a\nb", 1},
      {0, "a\rb", 1},
      {0, "\n", 0},
      {'\r', "\nab", 3},
      {'\r', "ab", -1},
      {'\n', "\n", 0},
      {0, "a\r", 2},
      {0, "a\r\n\rb\r\n", 3},
      {0, "a\n\rb\r\n", 1},
      {0, std::string(40, 'x') + "\n", 40},
      {'\0', std::string("\0\r\n\0", 4), 4},
      {0, std::string("\0\n", 2), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    EXPECT_EQ(platform::FindStrayBreak(c.before, c.text.data(), c.text.size()), c.at);
  }
}

// Random texts of any bytes, zero bytes included, with CRs and LFs frequent, cut into random
// pieces: the scan, the growth count and the normaliser agree with the plain rule, whatever
// the cuts.
TEST(LineBreaks, PiecesAgreeWithThePlainRule) {
  const testsupport::TestSeed seed;
  std::mt19937 random(seed);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int length = std::uniform_int_distribution<int>(0, 60)(random);
    for (int i = 0; i < length; ++i) {
      switch (random() % 4) {
        case 0:
          text += '\r';
          break;
        case 1:
          text += '\n';
          break;
        case 2:
          text += '\0';
          break;
        default:
          text += static_cast<char>(random() % 256);
      }
    }
    SCOPED_TRACE(::testing::PrintToString(text));
    std::vector<std::size_t> cuts = {0};
    while (cuts.back() < text.size()) {
      cuts.push_back(std::min(text.size(), cuts.back() + 1 + random() % 20));
    }
    platform::BreakNormaliser normaliser;
    platform::GrowthCounter growth;
    std::string out;
    std::ptrdiff_t stray = -2;
    char before = 0;
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
      const char* piece = text.data() + cuts[i];
      const std::size_t n = cuts[i + 1] - cuts[i];
      normaliser.Feed(piece, n, out);
      growth.Feed(piece, n);
      const std::ptrdiff_t at = platform::FindStrayBreak(before, piece, n);
      if (stray == -2 && at < static_cast<std::ptrdiff_t>(n)) {
        stray = static_cast<std::ptrdiff_t>(cuts[i]) + at;
      }
      before = piece[n - 1];
    }
    normaliser.Finish(out);
    EXPECT_EQ(out, NormalisedBreaks(text));
    EXPECT_EQ(growth.Finish(), NormalisedBreaks(text).size() - text.size());
    const std::size_t plain = PlainFirstStray(text);
    // A last lone CR is judged by the append, not by the scan.
    if (plain == text.size() - 1 && text.back() == '\r') {
      EXPECT_EQ(stray, -2);
    } else if (plain == std::string::npos) {
      EXPECT_EQ(stray, -2);
    } else {
      EXPECT_EQ(stray, static_cast<std::ptrdiff_t>(plain));
    }
  }
}

// The scans take sixteen bytes at a time where the processor can: a lone CR or LF at every
// place of texts of up to five such blocks, and at every alignment of the text, is found
// where the plain rule finds it, and so is the next break from every place.
TEST(LineBreaks, EveryStrayBreakAtEveryPlaceAndAlignment) {
  for (std::size_t shift = 0; shift < 16; ++shift) {
    for (std::size_t n = 1; n <= 80; ++n) {
      // Lines of seven bytes and a CR LF: pairs fall across the blocks' edges too.
      std::string clean;
      while (clean.size() < n)
        clean += (clean.size() % 9 == 7) ? '\r' : (clean.size() % 9 == 8) ? '\n' : 'a';
      for (std::size_t p = 0; p < n; ++p) {
        for (char stray : {'\r', '\n'}) {
          std::string text = clean;
          text[p] = stray;
          SCOPED_TRACE(::testing::PrintToString(text) + " shifted by " + std::to_string(shift));
          std::string buffer(shift, 'z');
          buffer += text;
          const char* at = buffer.data() + shift;
          const std::size_t plain = PlainFirstStray(text);
          const std::ptrdiff_t found = platform::FindStrayBreak(0, at, n);
          // A last lone CR is judged with what follows it; a text of pairs cut after its CR
          // ends so too.
          if (plain == std::string::npos || (plain == n - 1 && text[plain] == '\r')) {
            EXPECT_EQ(found, static_cast<std::ptrdiff_t>(n));
          } else {
            EXPECT_EQ(found, static_cast<std::ptrdiff_t>(plain));
          }
          for (std::size_t from = 0; from <= n; ++from) {
            const std::size_t next = text.find_first_of("\r\n", from);
            ASSERT_EQ(platform::NextBreak(at, from, n), next == std::string::npos ? n : next)
                << "from " << from;
          }
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------------------
// Injected failures

enum class Fault { kNone, kEIO, kENOSPC, kEINTR, kShort };

const char* FaultName(Fault f) {
  switch (f) {
    case Fault::kNone:
      return "none";
    case Fault::kEIO:
      return "EIO";
    case Fault::kENOSPC:
      return "ENOSPC";
    case Fault::kEINTR:
      return "EINTR";
    case Fault::kShort:
      return "short transfer";
  }
  return "?";
}

// A log with the line appended and its stray breaks left as they are: its last line ended.
std::string Unmended(const std::string& log, const std::string& line) {
  if (log.empty() || log.back() == '\n') return log + line;
  return log + (log.back() == '\r' ? "\n" : "\r\n") + line;
}

// Counts the system calls of the log code and makes the one numbered `target` fail.
struct Injector {
  platform::SysCalls real{};
  int count = 0;
  int target = -1;
  Fault fault = Fault::kNone;
  std::string hit;  // the name of the call that got the fault
};
Injector injector;

// Whether this call gets the fault; then errno is set for the failing kinds.
Fault Take(const char* name) {
  if (injector.count++ != injector.target) return Fault::kNone;
  injector.hit = name;
  switch (injector.fault) {
    case Fault::kEIO:
      errno = EIO;
      break;
    case Fault::kENOSPC:
      errno = ENOSPC;
      break;
    case Fault::kEINTR:
      errno = EINTR;
      break;
    default:
      break;
  }
  return injector.fault;
}
bool Fails(Fault f) { return f == Fault::kEIO || f == Fault::kENOSPC || f == Fault::kEINTR; }
std::size_t Shorter(Fault f, std::size_t n) { return f == Fault::kShort && n > 1 ? n / 2 : n; }

// The stand-in table: each call either fails as told or goes to the real one.
#define SIMPLE_CALL(name, ...)       \
  if (Fails(Take(#name))) return -1; \
  return injector.real.name(__VA_ARGS__)

int OpenAt(int d, const char* p, int f, mode_t m) { SIMPLE_CALL(openat, d, p, f, m); }
int Close(int fd) {
  const int saved = static_cast<int>(Take("close"));
  const int rc = injector.real.close(fd);  // closed either way
  if (saved == static_cast<int>(Fault::kEIO) || saved == static_cast<int>(Fault::kENOSPC)) {
    errno = EIO;
    return -1;
  }
  return rc;
}
ssize_t PRead(int fd, void* b, std::size_t n, off_t o) {
  Fault f = Take("pread");
  if (Fails(f)) return -1;
  return injector.real.pread(fd, b, Shorter(f, n), o);
}
ssize_t PWrite(int fd, const void* b, std::size_t n, off_t o) {
  Fault f = Take("pwrite");
  if (Fails(f)) return -1;
  return injector.real.pwrite(fd, b, Shorter(f, n), o);
}
ssize_t Write(int fd, const void* b, std::size_t n) {
  Fault f = Take("write");
  if (Fails(f)) return -1;
  return injector.real.write(fd, b, Shorter(f, n));
}
off_t LSeek(int fd, off_t o, int w) { SIMPLE_CALL(lseek, fd, o, w); }
int FDataSync(int fd) { SIMPLE_CALL(fdatasync, fd); }
int FSync(int fd) { SIMPLE_CALL(fsync, fd); }
int FTruncate(int fd, off_t s) { SIMPLE_CALL(ftruncate, fd, s); }
int UnlinkAt(int d, const char* n, int f) { SIMPLE_CALL(unlinkat, d, n, f); }
int Statx(int d, const char* p, int f, unsigned m, struct statx* o) {
  SIMPLE_CALL(statx, d, p, f, m, o);
}
int Fcntl(int fd, int c, long a) { SIMPLE_CALL(fcntl, fd, c, a); }
int Lock(int fd, struct flock* l) { SIMPLE_CALL(lock, fd, l); }
ssize_t ReadLinkAt(int d, const char* p, char* b, std::size_t n) {
  SIMPLE_CALL(readlinkat, d, p, b, n);
}
int FChown(int fd, uid_t u, gid_t g) { SIMPLE_CALL(fchown, fd, u, g); }
int SyncFileRange(int fd, off_t o, off_t n, unsigned f) {
  SIMPLE_CALL(sync_file_range, fd, o, n, f);
}
int RenameAt2(int fd, const char* f, int td, const char* t, unsigned fl) {
  SIMPLE_CALL(renameat2, fd, f, td, t, fl);
}
int FChmod(int fd, mode_t m) { SIMPLE_CALL(fchmod, fd, m); }
int PosixLock(int fd, int c, struct flock* l) { SIMPLE_CALL(posix_lock, fd, c, l); }
int FStatfs(int fd, struct statfs* o) { SIMPLE_CALL(fstatfs, fd, o); }
#undef SIMPLE_CALL

platform::SysCalls injecting{
    OpenAt, Close, PRead, PWrite,     Write,  LSeek,         FDataSync, FSync,  FTruncate, UnlinkAt,
    Statx,  Fcntl, Lock,  ReadLinkAt, FChown, SyncFileRange, RenameAt2, FChmod, PosixLock, FStatfs};

// Calls whose failure can only mean that the log could not be written.
bool WritesOrSyncs(const std::string& call) {
  return call == "pwrite" || call == "write" || call == "fdatasync" || call == "fsync" ||
         call == "ftruncate";
}

int OpenDescriptors() {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)e;
    ++n;
  }
  return n;
}

// A log in a folder of its own (in memory where there is one: the syncs cost nothing).
class InjectedFailures : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    dir_ = folder_.path();
    host_ = dir_ + "/log.txt";
    injector.real = platform::Port<platform::SysCalls>::Get();
  }

  // What is in the folder besides the log and the writers' lock file.
  std::vector<std::string> Others() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
      if (e.path().string() != host_ && e.path().string() != host_ + "-lock") {
        out.push_back(e.path().filename().string());
      }
    }
    return out;
  }

  // Runs `prepare` and then an append with each fault at each call the append makes. The
  // append succeeds with the log `done`, or fails with the right file error and the log as
  // `prepare` left it (or as a crash left it, when `prepared_by_crash`); either way the
  // next append leaves `done` (without the failed line) and the next line, and nothing
  // beside the log. `settled` is the log once a journal that `prepare` left is rolled back,
  // `finished` the log mended once that journal is finished instead (where no lease could
  // be had for the cut).
  void Run(const std::function<void()>& prepare, const std::string& mended, bool prepared_by_crash,
           std::string settled = {}, const std::string& finished = {}) {
    const std::string line = "new line\r\n";
    prepare();
    const std::string before = ReadBytes(host_);
    if (!prepared_by_crash) settled = before;
    int calls = 0;
    {
      injector.count = 0;
      injector.target = -1;
      ScopedOverride<platform::SysCalls> counting(injecting);
      EXPECT_EQ(logstore::AppendLine(host_, "new line"), Status::kDone);
      calls = injector.count;
    }
    ASSERT_EQ(ReadBytes(host_), mended + line);
    ASSERT_GT(calls, 5);
    for (Fault fault : {Fault::kEIO, Fault::kENOSPC, Fault::kEINTR, Fault::kShort}) {
      for (int call = 0; call < calls; ++call) {
        prepare();
        const int descriptors = OpenDescriptors();
        injector.count = 0;
        injector.target = call;
        injector.fault = fault;
        injector.hit.clear();
        Status status = Status::kDone;
        std::string lines_before = mended;  // what the log holds before the line, settled
        {
          ScopedOverride<platform::SysCalls> failing(injecting);
          status = logstore::AppendLine(host_, "new line");
        }
        const bool ok = status == Status::kDone;
        const bool create_error = status == Status::kCannotCreate;
        const char* error = create_error ? "the file cannot be written" : "it cannot be opened";
        SCOPED_TRACE(std::string(FaultName(fault)) + " at call " + std::to_string(call) + " (" +
                     injector.hit + ")");
        EXPECT_EQ(OpenDescriptors(), descriptors) << "a descriptor leaked";
        if (fault == Fault::kEINTR || fault == Fault::kShort) {
          EXPECT_TRUE(ok) << "reported: " << error;
        }
        if (ok) {
          // Mended, or, when the fault took what a mend needs beside the log (its journal, a
          // second descriptor), the line after the log as it was: a later append mends.
          const std::string after = ReadBytes(host_);
          if (!finished.empty() && after == finished + line) {
            lines_before = finished;
          } else if (after != mended + line) {
            EXPECT_EQ(after, Unmended(settled, line));
          }
        } else {
          if (WritesOrSyncs(injector.hit)) {
            EXPECT_TRUE(create_error) << "a failed write reported as " << error;
          }
          if (!prepared_by_crash) {
            EXPECT_EQ(ReadBytes(host_), before) << "not as it was";
          }
        }
        EXPECT_EQ(logstore::AppendLine(host_, "next"), Status::kDone);
        EXPECT_EQ(ReadBytes(host_), lines_before + (ok ? line : "") + "next\r\n");
        EXPECT_TRUE(Others().empty()) << Others().front();
        if (HasFailure()) return;  // one case at a time is enough to read
      }
    }
  }

  testsupport::TempFolder folder_{testsupport::TempBase::kInMemory};
  std::string dir_, host_;
};

std::string Lines(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "line number " + std::to_string(i) + "\r\n";
  return out;
}

TEST_F(InjectedFailures, PlainAppend) {
  const std::string log = Lines(50);
  Run([&] { WriteBytes(host_, log); }, log, false);
}

TEST_F(InjectedFailures, Mend) {
  const std::string log = "first\r\nstray\nbreak\r" + Lines(50) + "last";
  Run([&] { WriteBytes(host_, log); }, NormalisedBreaks(log), false);
}

// A journal left by a mend that was ended halfway through its rewrite: the next append
// rolls it back first.
TEST_F(InjectedFailures, RollBack) {
  const std::string log = "first\r\nstray\nbreak\r\n" + Lines(2000);
  WriteBytes(host_, log);
  const pid_t pid = fork();
  if (pid == 0) {
    const std::string child = std::string(CHILD_GAMELOG);
    const std::string step = std::to_string(static_cast<int>(platform::LogStep::kRewriteHalfDone));
    execl(child.c_str(), child.c_str(), "crash", host_.c_str(), step.c_str(), "kill", "ended",
          nullptr);
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the step was not reached";
  const std::string journal = host_ + "-journal";
  const std::string crashed = ReadBytes(host_);
  const std::string saved = ReadBytes(journal);
  ASSERT_FALSE(saved.empty());
  Run(
      [&] {
        WriteBytes(host_, crashed);  // the same file: the journal names it
        WriteBytes(journal, saved);
      },
      NormalisedBreaks(log), true, log, NormalisedBreaks(log) + "ended\r\n");
}

}  // namespace
