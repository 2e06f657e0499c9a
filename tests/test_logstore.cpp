// The log store's file as games and other programs see it: appends with CR LF line
// breaks, the same file kept, links, locks and their waits, and what the log promises when
// appends fail, are killed, crash or meet each other. It links the store alone (host paths,
// no Qt); the game's side of the log, its Windows paths, file errors and windows, is
// test_gamelog's.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "logstore/internal/fileio.h"
#include "logstore/internal/logsteps.h"
#include "logstore/logstore.h"
#include "support/bytefiles.h"
#include "support/fake_steady_clock.h"
#include "support/folders.h"
#include "support/log_child.h"
#include "support/on_log_step.h"
#include "support/same_bytes.h"
#include "support/scoped_override.h"
#include "support/test_seed.h"

namespace {

using logstore::Status;
using testsupport::Child;
using testsupport::NormalisedBreaks;
using testsupport::ReadBytes;
using testsupport::ReadRest;
using testsupport::WriteBytes;

using testsupport::OnLogStep;

// The name the game gives its log, as the host spells it.
const std::string kLogName = "Игра в -1.txt";

// A temporary directory holding a log named as the game names it.
class LogDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // For its owner alone, as the tests that act as other users expect.
    ASSERT_FALSE(folder_.path().empty());
    ASSERT_EQ(chmod(folder_.path().c_str(), 0700), 0);
    dir_ = folder_.path();
    host_ = dir_ + "/" + kLogName;
  }
  // A test may have left the folder read-only: its removal needs it writable.
  void TearDown() override { chmod(dir_.c_str(), 0700); }
  // Names in the directory other than the log and the writers' lock file (temporary files
  // left behind, say).
  std::vector<std::string> Others() const {
    return testsupport::NamesBesides(dir_, {host_, LockFile()});
  }
  std::string LockFile() const { return host_ + "-lock"; }

  // Appends a line to the log; the test fails when it does not go through.
  void Append(std::string_view line) {
    EXPECT_EQ(Appended(line), Status::kDone) << "appending " << line;
  }
  // Appends a line to the log and says how it ended.
  Status Appended(std::string_view line) { return logstore::AppendLine(host_, line); }
  // What the game does at start-up: makes sure the log is there (and applies a journal).
  void Create() { EXPECT_EQ(logstore::CreateIfMissing(host_), Status::kDone); }

  testsupport::TempFolder folder_;
  std::string dir_;   // host path of the directory
  std::string host_;  // host path of the log
};

// The log tests' helper program (child_gamelog) with these arguments.
Child Start(const std::vector<std::string>& args) {
  return testsupport::StartChild(CHILD_GAMELOG, args);
}
int Finish(Child& c) { return testsupport::FinishChild(c); }

TEST_F(LogDir, LineBreaksComeBackAsCrLf) {
  struct Case {
    std::string before, after;
  };
  const Case cases[] = {
      {"", "new\r\n"},
      {"a\r\nb\r\n", "a\r\nb\r\nnew\r\n"},
      {"a\r\nb", "a\r\nb\r\nnew\r\n"},                      // no final break
      {"a\nb\n", "a\r\nb\r\nnew\r\n"},                      // lone LF
      {"a\rb\r", "a\r\nb\r\nnew\r\n"},                      // lone CR
      {"a\n\rb", "a\r\n\r\nb\r\nnew\r\n"},                  // LF CR is two breaks
      {"a\r\n\r\n\r\nb\r\n", "a\r\n\r\n\r\nb\r\nnew\r\n"},  // blank lines stay
      {"\r\n", "\r\nnew\r\n"},
      {"\n", "\r\nnew\r\n"},
      {"\r", "\r\nnew\r\n"},
      {"a\r\r\nb", "a\r\n\r\nb\r\nnew\r\n"},
      {"x\r\ny\nz\r", "x\r\ny\r\nz\r\nnew\r\n"},
      {std::string("n\0l\r\n", 5), std::string("n\0l\r\nnew\r\n", 10)},
      {std::string("one\r\ntwo\0", 9), std::string("one\r\ntwo\0\r\nnew\r\n", 16)},
      {std::string("\0", 1), std::string("\0\r\nnew\r\n", 8)},
      {std::string("a\r\n\0\r", 5), std::string("a\r\n\0\r\nnew\r\n", 11)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.before));
    WriteBytes(host_, c.before);
    Append("new");
    EXPECT_EQ(ReadBytes(host_), c.after);
  }
}

// The log is scanned in blocks of bytes and read in large chunks: a stray break, or one
// half of a CR LF pair missing, is found at every position, block and chunk edges included.
TEST_F(LogDir, StrayBreaksInALongLogAreFoundAnywhere) {
  const std::size_t chunk = 256 * 1024;  // the size the log is read in
  std::string log;
  for (int i = 0; log.size() < chunk + 1000; ++i) log += "line " + std::to_string(i) + "\r\n";
  std::vector<std::size_t> places = {0, 1, 2, 15, 16, 17, 31, 32, 33, 47, 48};
  for (std::size_t p = chunk - 18; p <= chunk + 18; ++p) places.push_back(p);
  places.push_back(log.size() - 2);
  places.push_back(log.size() - 1);

  WriteBytes(host_, log);
  Append("new");
  ASSERT_EQ(ReadBytes(host_), log + "new\r\n");
  for (std::size_t p : places) {
    std::vector<std::string> variants;
    for (char c : {'\r', '\n'}) variants.push_back(log.substr(0, p) + c + log.substr(p));
    variants.push_back(log.substr(0, p) + log.substr(p + 1));  // one byte gone
    for (const std::string& before : variants) {
      SCOPED_TRACE("place " + std::to_string(p));
      WriteBytes(host_, before);
      Append("new");
      ASSERT_EQ(ReadBytes(host_), NormalisedBreaks(before) + "new\r\n");
    }
  }
}

// Appends write into the same file, whether it is clean or has stray breaks to rewrite:
// its inode, owner, group, mode and hard links stay, and no file is left beside it.
TEST_F(LogDir, TheLogStaysTheSameFile) {
  const bool root = geteuid() == 0;
  for (const std::string before : {"a\r\n", "a\nb\rc"}) {
    SCOPED_TRACE(::testing::PrintToString(before));
    WriteBytes(host_, before);
    chmod(host_.c_str(), 0640);
    if (root) {
      ASSERT_EQ(chown(host_.c_str(), 65534, 65534), 0);
    }
    const std::string hard = dir_ + "/hard link.txt";
    std::filesystem::remove(hard);
    ASSERT_EQ(link(host_.c_str(), hard.c_str()), 0);
    struct stat old {};
    ASSERT_EQ(stat(host_.c_str(), &old), 0);

    Append("b");
    Append("c");
    struct stat st {};
    ASSERT_EQ(stat(host_.c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, old.st_ino);
    EXPECT_EQ(st.st_nlink, 2u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, old.st_uid);
    EXPECT_EQ(st.st_gid, old.st_gid);
    EXPECT_EQ(ReadBytes(hard), NormalisedBreaks(before) + "b\r\nc\r\n");
    std::filesystem::remove(hard);
    EXPECT_TRUE(Others().empty());
  }

  // A log that is the user's own symbolic link stays one; the file it names gets the line.
  WriteBytes(host_, "a\r\n");
  const std::string target = dir_ + "/real.txt";
  std::filesystem::rename(host_, target);
  std::filesystem::create_symlink(target, host_);
  Append("c");
  EXPECT_TRUE(std::filesystem::is_symlink(host_));
  EXPECT_EQ(ReadBytes(target), "a\r\nc\r\n");
}

// A link that somebody else planted where the log belongs is not followed: the file it
// names stays untouched, and the log reports the file error, at start-up as on append.
TEST_F(LogDir, LinksOfOtherUsersAreNotFollowed) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to give a link to another user: run the tests as root";
  const std::string target = dir_ + "/profile";
  WriteBytes(target, "export A=1\n");
  std::filesystem::create_symlink(target, host_);
  ASSERT_EQ(lchown(host_.c_str(), 65534, 65534), 0);
  EXPECT_EQ(Appended("x"), Status::kCannotOpen);
  EXPECT_EQ(logstore::CreateIfMissing(host_), Status::kCannotCreate);
  EXPECT_EQ(ReadBytes(target), "export A=1\n");
}

// At start-up the log's place must hold a regular file or nothing: anything else is a file
// error there, and nothing is created or changed.
TEST_F(LogDir, StartUpRefusesWhatIsNoLog) {
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"folder", [&] { std::filesystem::create_directory(host_); }},
      {"fifo", [&] { ASSERT_EQ(mkfifo(host_.c_str(), 0644), 0); }},
      {"dangling link", [&] { std::filesystem::create_symlink(dir_ + "/nowhere", host_); }},
      {"link to a folder", [&] { std::filesystem::create_symlink(dir_, host_); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(host_);
    c.make();
    EXPECT_EQ(logstore::CreateIfMissing(host_), Status::kCannotCreate);
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/nowhere"));
    EXPECT_FALSE(std::filesystem::is_regular_file(host_));
  }
}

TEST_F(LogDir, CreateEmptyFileNeverEmptiesALog) {
  Create();
  EXPECT_TRUE(std::filesystem::is_regular_file(host_));
  EXPECT_EQ(std::filesystem::file_size(host_), 0u);
  WriteBytes(host_, "kept\r\n");
  Create();
  EXPECT_EQ(ReadBytes(host_), "kept\r\n");
  // A NUL would cut the path short, to the log itself here.
  EXPECT_EQ(logstore::CreateIfMissing(host_ + '\0' + ".new"), Status::kCannotCreate);
  EXPECT_EQ(logstore::CreateIfMissing(dir_ + "/no/log.txt"), Status::kCannotCreate);
}

// Takes a lock on the whole file for the test (F_OFD_SETLK: an open file description's,
// F_SETLK: the process's); whether it was taken.
bool LockWhole(int fd, short type, int command = F_OFD_SETLK) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return fcntl(fd, command, &lock) == 0;
}

// Locks that readers of the log take, as any user who may read it can (a shared lock on a
// read-only descriptor, as C's fcntl or Python's fcntl.lockf(fd, LOCK_SH) take it), delay
// no append: the appends go through without ever finding the lock busy.
TEST_F(LogDir, AReadersLockDelaysNoAppend) {
  WriteBytes(host_, "first\r\n");
  const int reader = open(host_.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_TRUE(LockWhole(reader, F_RDLCK));
  const int process_reader = open(host_.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(process_reader, 0);
  ASSERT_TRUE(LockWhole(process_reader, F_RDLCK, F_SETLK));
  int busy = 0;
  OnLogStep count([&](platform::LogStep step) { busy += step == platform::LogStep::kLockBusy; });
  {
    ScopedOverride<platform::LogSteps> on(count);
    Create();  // the start-up's look for a journal
    Append("sign-in");
    Append("new game");
  }
  EXPECT_EQ(busy, 0);
  EXPECT_EQ(ReadBytes(host_), "first\r\nsign-in\r\nnew game\r\n");
  close(reader);
  close(process_reader);
}

// What only the log's writers can hold up an append with, held elsewhere: the lock file's
// exclusion (another game now), or an exclusive lock on the log itself (an older game, or
// one that cannot use the lock file). Each is waited for a bounded time, then the append
// fails with the open error and changes nothing; one released while the append waits lets
// it go through.
TEST_F(LogDir, AWritersLockHeldElsewhereIsWaitedForABoundedTime) {
  struct Case {
    const char* what;
    bool lock_file;
  };
  const Case cases[] = {{"the lock file's exclusion", true}, {"the log's exclusive lock", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(host_, "first\r\n");
    Create();  // makes the lock file
    ASSERT_TRUE(std::filesystem::exists(LockFile()));
    const int holder = open(c.lock_file ? LockFile().c_str() : host_.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_TRUE(LockWhole(holder, F_WRLCK));

    testsupport::FakeSteadyClock clock;
    EXPECT_EQ(Appended("blocked"), Status::kCannotOpen);
    // The patience, two seconds, to the last pause.
    EXPECT_GE(clock.Slept(), std::chrono::seconds(2));
    EXPECT_LT(clock.Slept(), std::chrono::milliseconds(2050));
    EXPECT_EQ(ReadBytes(host_), "first\r\n");

    // Released on the first sign that the append waits for it.
    int busy = 0;
    OnLogStep release([&](platform::LogStep step) {
      if (step == platform::LogStep::kLockBusy && busy++ == 0) close(holder);
    });
    {
      ScopedOverride<platform::LogSteps> on(release);
      Append("after the wait");
    }
    EXPECT_GE(busy, 1);
    EXPECT_EQ(ReadBytes(host_), "first\r\nafter the wait\r\n");
  }
}

// The log is checked only where it changed since this process last saw it clean; what
// another program did in between is still found and mended.
TEST_F(LogDir, ChangesByOthersBetweenAppendsAreSeen) {
  struct Case {
    const char* what;
    std::function<void()> change;
    std::string after;
  };
  const std::string clean = "one\r\ntwo\r\n";
  const Case cases[] = {
      {"a line with a lone LF added", [&] { std::ofstream(host_, std::ios::app) << "x\ny"; },
       clean + "x\r\ny\r\nnew\r\n"},
      {"changed in place, same size",
       [&] {
         std::fstream f(host_, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(3);
         f.put('\n');
       },
       "one\r\n\r\ntwo\r\nnew\r\n"},
      {"rewritten longer with LF breaks", [&] { WriteBytes(host_, "one\ntwo\nthree\nfour\n"); },
       "one\r\ntwo\r\nthree\r\nfour\r\nnew\r\n"},
      {"cut shorter", [&] { WriteBytes(host_, "on\n"); }, "on\r\nnew\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(host_, "one\r\n");
    Append("two");  // the whole log is seen clean here
    ASSERT_EQ(ReadBytes(host_), clean);
    c.change();
    Append("new");
    EXPECT_EQ(ReadBytes(host_), c.after);
  }
}

// ---------------------------------------------------------------------------------------
// Child processes

// Splits a log into lines; fails the test on any break that is not CR LF or a missing
// final break (a torn line).
std::vector<std::string> CrLfLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "torn last line: " << bytes.substr(start);
      break;
    }
    std::string line = bytes.substr(start, end - start);
    if (line.find_first_of("\r\n") != std::string::npos) ADD_FAILURE() << "lone break: " << line;
    lines.push_back(line);
    start = end + 2;
  }
  return lines;
}

std::string SeedLog(const std::string& host, int lines) {
  std::string bytes;
  for (int i = 0; i < lines; ++i) bytes += "seed line number " + std::to_string(i) + "\r\n";
  WriteBytes(host, bytes);
  return bytes;
}

// Appends killed at random moments: every acknowledged line is there, each round's lines
// are complete and in order, and the log never gets shorter.
TEST_F(LogDir, KilledAppendsLoseNoLineAndTearNone) {
  const int kSeed = 5000;
  SeedLog(host_, kSeed);
  const testsupport::TestSeed seed;
  std::mt19937 random(seed);
  std::uintmax_t size = std::filesystem::file_size(host_);
  std::map<int, int> acknowledged;
  const int kRounds = 12;
  for (int round = 0; round < kRounds; ++round) {
    Child c = Start({"append", host_, "r" + std::to_string(round), "1000000"});
    ASSERT_GT(c.pid, 0);
    ASSERT_EQ(write(c.to_child, "g", 1), 1);
    int wanted = std::uniform_int_distribution<int>(0, 6)(random);
    int seen = 0;
    char ack;
    while (seen < wanted && read(c.from_child, &ack, 1) == 1) ++seen;
    ASSERT_EQ(seen, wanted);
    // The child is busy with its next append (or between two): kill it there.
    kill(c.pid, SIGKILL);
    EXPECT_EQ(Finish(c), 128 + SIGKILL);
    acknowledged[round] = wanted;
    std::uintmax_t now = std::filesystem::file_size(host_);
    EXPECT_GE(now, size);
    size = now;
  }

  std::vector<std::string> lines = CrLfLines(ReadBytes(host_));
  ASSERT_GE(lines.size(), static_cast<std::size_t>(kSeed));
  for (int i = 0; i < kSeed; ++i) {
    ASSERT_EQ(lines[static_cast<std::size_t>(i)], "seed line number " + std::to_string(i));
  }
  std::map<int, int> count;
  for (std::size_t i = kSeed; i < lines.size(); ++i) {
    int round = -1, index = -1;
    ASSERT_EQ(std::sscanf(lines[i].c_str(), "r%d %d", &round, &index), 2) << lines[i];
    ASSERT_EQ(lines[i], "r" + std::to_string(round) + " " + std::to_string(index));
    EXPECT_EQ(index, count[round]) << "round " << round << " lost or repeated a line";
    count[round] = index + 1;
  }
  for (auto [round, acks] : acknowledged) {
    EXPECT_GE(count[round], acks) << "round " << round << " lost an acknowledged line";
  }
}

TEST_F(LogDir, TwoProcessesAppendingAtOnceLoseNothing) {
  SeedLog(host_, 2000);
  const int kEach = 60;
  Child a = Start({"append", host_, "A", std::to_string(kEach)});
  Child b = Start({"append", host_, "B", std::to_string(kEach)});
  ASSERT_GT(a.pid, 0);
  ASSERT_GT(b.pid, 0);
  ASSERT_EQ(write(a.to_child, "g", 1), 1);
  ASSERT_EQ(write(b.to_child, "g", 1), 1);
  EXPECT_EQ(Finish(a), 0);
  EXPECT_EQ(Finish(b), 0);

  std::vector<std::string> lines = CrLfLines(ReadBytes(host_));
  ASSERT_EQ(lines.size(), 2000u + 2 * kEach);
  int next_a = 0, next_b = 0;
  for (std::size_t i = 2000; i < lines.size(); ++i) {
    if (lines[i][0] == 'A') {
      EXPECT_EQ(lines[i], "A " + std::to_string(next_a++));
    } else {
      EXPECT_EQ(lines[i], "B " + std::to_string(next_b++));
    }
  }
  EXPECT_EQ(next_a, kEach);
  EXPECT_EQ(next_b, kEach);
  EXPECT_TRUE(Others().empty());
}

// A log with a stray break early on (past the journal's header size, so that the journal
// is a little smaller than the log): its rewrite runs under the journal.
std::string SeedStrayLog(const std::string& host, int lines) {
  std::string bytes = "first line\r\nsecond line\r\nthird line\r\nstray\nbreak\r\n";
  for (int i = 0; i < lines; ++i) bytes += "seed line number " + std::to_string(i) + "\r\n";
  WriteBytes(host, bytes);
  return bytes;
}

// A write that fails part-way (here: at a file-size limit), in a plain append, in the
// journal, or in the rewrite, leaves the log byte for byte as it was and nothing beside it.
TEST_F(LogDir, WriteFailurePartWayLeavesTheLogAsItWas) {
  struct Case {
    const char* what;
    bool stray;
    std::function<long(long)> limit;  // from the log's size
  };
  const Case cases[] = {
      {"plain append", false, [](long size) { return size + 4; }},
      {"rewrite", true, [](long size) { return size + 4; }},
      {"journal", true, [](long size) { return size / 2; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = c.stray ? SeedStrayLog(host_, 4000) : SeedLog(host_, 4000);
    Child child =
        Start({"fsize", host_, std::to_string(c.limit(static_cast<long>(before.size())))});
    int code = Finish(child);
    if (code == 77) GTEST_SKIP() << "cannot limit the file size here (setrlimit refused it)";
    EXPECT_EQ(code, 3);
    EXPECT_EQ(ReadBytes(host_), before);
    EXPECT_TRUE(Others().empty());
  }
}

// A process ended at each step of an append, of a rewrite under the journal, and of a
// rollback: the next start or append recovers, and the log holds exactly the old lines
// (breaks mended) and the next line, with the ended append's line whole or not at all,
// as the step decides.
TEST_F(LogDir, EndedAtEveryStepTheLogRecovers) {
  using platform::LogStep;
  enum Line { kAbsent, kPresent };
  struct Case {
    LogStep step;
    bool stray;
    Line line;
  };
  const Case cases[] = {
      {LogStep::kLocked, false, kAbsent},         {LogStep::kLineWritten, false, kPresent},
      {LogStep::kLineSynced, false, kPresent},    {LogStep::kLocked, true, kAbsent},
      {LogStep::kJournalCreated, true, kAbsent},  {LogStep::kJournalHalfWritten, true, kAbsent},
      {LogStep::kJournalWritten, true, kAbsent},  {LogStep::kJournalSynced, true, kAbsent},
      {LogStep::kRewriteHalfDone, true, kAbsent}, {LogStep::kRewriteDone, true, kAbsent},
      {LogStep::kLogSynced, true, kAbsent},       {LogStep::kJournalCleared, true, kPresent},
      {LogStep::kJournalRemoved, true, kPresent}, {LogStep::kSpaceReserved, true, kAbsent},
  };
  for (const Case& c : cases) {
    for (bool at_start : {true, false}) {
      SCOPED_TRACE("step " + std::to_string(static_cast<int>(c.step)) + (c.stray ? " stray" : "") +
                   (at_start ? ", recovered at start-up" : ", recovered by the next append"));
      // Over a megabyte, so that every halfway step falls between two chunks.
      const std::string before = c.stray ? SeedStrayLog(host_, 40000) : SeedLog(host_, 40000);
      Child child =
          Start({"crash", host_, std::to_string(static_cast<int>(c.step)), "kill", "ended line"});
      ASSERT_EQ(Finish(child), 128 + SIGKILL) << "the step was not reached";
      if (at_start) {
        Create();
        if (c.line == kAbsent) {
          EXPECT_EQ(ReadBytes(host_), before) << "not rolled back byte for byte";
        }
      }
      Append("next line");
      const std::string ended = c.line == kPresent ? "ended line\r\n" : "";
      EXPECT_EQ(ReadBytes(host_), NormalisedBreaks(before) + ended + "next line\r\n");
      EXPECT_TRUE(Others().empty());
    }
  }
}

// A rollback that is itself ended halfway is simply done again.
TEST_F(LogDir, EndedRollbackIsDoneAgain) {
  const std::string before = SeedStrayLog(host_, 40000);
  const auto step = [](platform::LogStep s) { return std::to_string(static_cast<int>(s)); };
  Child rewrite =
      Start({"crash", host_, step(platform::LogStep::kRewriteHalfDone), "kill", "ended line"});
  ASSERT_EQ(Finish(rewrite), 128 + SIGKILL);
  Child rollback = Start({"crash", host_, step(platform::LogStep::kRollbackHalfDone), "kill"});
  ASSERT_EQ(Finish(rollback), 128 + SIGKILL);
  Create();
  EXPECT_EQ(ReadBytes(host_), before);
  EXPECT_TRUE(Others().empty());
}

// Journals that must not be rolled back: one of an older format is set aside (rule 8 of
// the journal); one that another user planted is left alone, and the append goes on.
TEST_F(LogDir, JournalsThatAreNotRolledBack) {
  const std::string journal = host_ + "-journal";
  const std::string before = SeedStrayLog(host_, 100);
  WriteBytes(journal, std::string("LOGJRNL1") + std::string(40, 'x'));  // torn: no valid checksum
  Append("new");
  EXPECT_EQ(ReadBytes(host_), NormalisedBreaks(before) + "new\r\n");
  EXPECT_EQ(Others(), std::vector<std::string>{kLogName + "-journal-not-applied"});

  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to make a file of another user: run the tests as root";
  WriteBytes(host_, before);
  ASSERT_EQ(chmod(host_.c_str(), 0644), 0);
  // A complete journal, made by a rewrite that was ended, but owned by somebody who may
  // not write the log.
  Child child =
      Start({"crash", host_, std::to_string(static_cast<int>(platform::LogStep::kLogSynced)),
             "kill", "ended line"});
  ASSERT_EQ(Finish(child), 128 + SIGKILL);
  ASSERT_EQ(chown(journal.c_str(), 65534, 65534), 0);
  // It is neither applied nor removed, and it does not stand in the way of an append.
  const std::string rewritten = ReadBytes(host_);
  Append("new");
  EXPECT_EQ(ReadBytes(host_), rewritten + "new\r\n");
  EXPECT_TRUE(std::filesystem::exists(journal));
}

TEST_F(LogDir, FullFileSystem) {
  std::filesystem::create_directory(dir_ + "/mnt");
  Child c = Start({"fullfs", dir_ + "/mnt"});
  std::string output = ReadRest(c.from_child);
  int code = Finish(c);
  if (code == 77) GTEST_SKIP() << "cannot mount a small file system here: " << output;
  EXPECT_EQ(code, 0) << output;
}

// In a folder the player may not write, a writable log still takes its lines (they go into
// the file itself); a rewrite, whose journal needs the folder, cannot be made, and the line
// goes after the stray break, which stays (liveness rule 3): never refused for good.
TEST_F(LogDir, FolderWithoutWritePermission) {
  struct Case {
    std::string before;
    int code;
    std::string after;
  };
  const Case cases[] = {
      {"old\r\n", 0, "old\r\none more\r\n"},
      {"old\nstray\r\n", 0, "old\nstray\r\none more\r\n"},
      {"old\nstray", 0, "old\nstray\r\none more\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.before));
    chmod(dir_.c_str(), 0700);
    WriteBytes(host_, c.before);
    chmod(host_.c_str(), 0666);
    chmod(dir_.c_str(), 0555);
    Child child = Start({"nobody", host_});
    const std::string output = ReadRest(child.from_child);
    int code = Finish(child);
    if (code == 77) GTEST_SKIP() << "cannot drop privileges here (setuid to user 65534 refused)";
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(output, c.code == 0 ? "" : "Cannot create file " + host_);
    EXPECT_EQ(ReadBytes(host_), c.after);
  }
}

// The same as a player without privileges, in a folder that everybody may write: the
// player's own links and root's are followed, another user's are not.
TEST_F(LogDir, LinksAsAnUnprivilegedPlayer) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users: run the tests as root";
  ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
  struct Case {
    uid_t link_owner;
    int code;  // of the child's append
  };
  const Case cases[] = {{65534, 0}, {0, 0}, {65533, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE("link owner " + std::to_string(c.link_owner));
    const std::string target = dir_ + "/target";
    WriteBytes(target, "old\r\n");
    ASSERT_EQ(chmod(target.c_str(), 0666), 0);
    std::filesystem::remove(host_);
    std::filesystem::create_symlink(target, host_);
    ASSERT_EQ(lchown(host_.c_str(), c.link_owner, c.link_owner), 0);
    Child child = Start({"nobody", host_});
    std::string output = ReadRest(child.from_child);
    int code = Finish(child);
    if (code == 77) GTEST_SKIP() << "cannot drop privileges here (setuid to user 65534 refused)";
    EXPECT_EQ(code, c.code) << output;
    EXPECT_EQ(ReadBytes(target), c.code == 0 ? "old\r\none more\r\n" : "old\r\n");
  }
}

// ---------------------------------------------------------------------------------------
// Other programs and other users

// A program that appends `outside N` lines with O_APPEND and without the lock, as fast as
// it can (a shell's `>>`), in a thread of its own. Every hundredth of its lines ends with a
// lone LF, so that the game's appends mend the log while it writes.
class OutsideWriter {
 public:
  explicit OutsideWriter(const std::string& host) {
    thread_ = std::thread([this, host] {
      const int fd = open(host.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      for (int i = 0; fd >= 0 && !stop_ && i < kMost; ++i) {
        const std::string line = "outside " + std::to_string(i) + (i % 100 == 99 ? "\n" : "\r\n");
        if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) break;
        written_ = i + 1;
      }
      if (fd >= 0) close(fd);
    });
  }
  ~OutsideWriter() { Stop(); }
  // Stops it; the number of lines it wrote.
  int Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return written_;
  }

 private:
  static constexpr int kMost = 300000;
  std::atomic<bool> stop_{false};
  std::atomic<int> written_{0};
  std::thread thread_;
};

// Log bytes as they can be read in a failure message: breaks and other control bytes as
// escapes.
std::string Shown(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02x",
                    static_cast<unsigned>(static_cast<unsigned char>(c)));
      out += code;
    } else {
      out += c;
    }
  }
  return out;
}

// Where a byte of the log lies, with what surrounds it: a line torn where a page of the
// file ends (offset a multiple of 4096) points at a write that was seen half done.
std::string At(const std::string& bytes, std::size_t at) {
  const std::size_t from = at > 60 ? at - 60 : 0;
  return "at byte " + std::to_string(at) + " (" + std::to_string(at % 4096) +
         " into its page of 4096) of " + std::to_string(bytes.size()) + ": ..." +
         Shown(std::string_view(bytes).substr(from, at - from)) + "[HERE]" +
         Shown(std::string_view(bytes).substr(at, 60)) + "...";
}

// Checks a log of `seed` seed lines followed, in any interleaving, by the outside lines
// 0 .. outside-1 once each and the games' lines "<prefix> i" in order, once each. Every
// problem is reported with where it is, so that a rare failure can be understood from its
// message alone.
void ExpectEveryLineOnceAndWhole(const std::string& bytes, int seed, int outside,
                                 const std::map<std::string, int>& games) {
  std::vector<std::string> problems;
  std::vector<std::vector<std::size_t>> seen(static_cast<std::size_t>(outside));
  std::map<std::string, int> next;
  int index = 0;
  for (std::size_t start = 0; start < bytes.size(); ++index) {
    const std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) {
      problems.push_back("no CR LF after the last line, " + At(bytes, start));
      break;
    }
    const std::string line = bytes.substr(start, end - start);
    const std::size_t at = start;
    start = end + 2;
    if (line.find_first_of("\r\n") != std::string::npos) {
      problems.push_back("a lone break, " + At(bytes, at + line.find_first_of("\r\n")));
      continue;
    }
    if (index < seed) {
      if (line != "seed line number " + std::to_string(index)) {
        problems.push_back("seed line " + std::to_string(index) + " changed, " + At(bytes, at));
      }
      continue;
    }
    int n = -1;
    if (std::sscanf(line.c_str(), "outside %d", &n) == 1 &&
        line == "outside " + std::to_string(n) && n >= 0 && n < outside) {
      seen[static_cast<std::size_t>(n)].push_back(at);
      continue;
    }
    const std::size_t blank = line.find(' ');
    const std::string prefix = blank == std::string::npos ? "" : line.substr(0, blank);
    if (games.count(prefix) == 0) {
      problems.push_back("torn or joined line \"" + Shown(line) + "\", " + At(bytes, at));
      continue;
    }
    if (line != prefix + " " + std::to_string(next[prefix])) {
      problems.push_back("expected \"" + prefix + " " + std::to_string(next[prefix]) +
                         "\" (lost or repeated), " + At(bytes, at));
    }
    ++next[prefix];
  }
  if (index < seed) problems.push_back("only " + std::to_string(index) + " lines");
  for (int n = 0; n < outside; ++n) {
    const auto& where = seen[static_cast<std::size_t>(n)];
    if (where.size() == 1) continue;
    std::string what =
        "outside " + std::to_string(n) + " is there " + std::to_string(where.size()) + " times";
    for (std::size_t at : where) what += "; " + At(bytes, at);
    if (where.empty()) {
      // Its text elsewhere: in a torn or joined line.
      const std::string text = "outside " + std::to_string(n);
      for (std::size_t part = bytes.find(text); part != std::string::npos;
           part = bytes.find(text, part + 1)) {
        const std::size_t after = part + text.size();
        if (after < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[after])))
          continue;
        what += "; its text " + At(bytes, part);
      }
    }
    problems.push_back(what);
  }
  for (const auto& [prefix, count] : games) {
    if (next[prefix] != count) {
      problems.push_back(prefix + ": " + std::to_string(next[prefix]) + " lines instead of " +
                         std::to_string(count));
    }
  }
  if (problems.empty()) return;
  std::string report = std::to_string(problems.size()) + " problems in a log of " +
                       std::to_string(bytes.size()) + " bytes:";
  for (std::size_t i = 0; i < problems.size() && i < 30; ++i) report += "\n  " + problems[i];
  ADD_FAILURE() << report;
}

// The game appends and mends while another program appends without the lock: nobody's
// line is lost, repeated, torn or joined.
TEST_F(LogDir, AnOutsideWriterLosesNothingToPlainAppendsAndMends) {
  SeedLog(host_, 2000);
  const int kGame = 150;
  OutsideWriter outside(host_);
  for (int i = 0; i < kGame; ++i) Append("game " + std::to_string(i));
  const int written = outside.Stop();
  Append("game " + std::to_string(kGame));  // mends the last lone LF
  EXPECT_GT(written, 100) << "the outside writer hardly ran";
  ExpectEveryLineOnceAndWhole(ReadBytes(host_), 2000, written, {{"game", kGame + 1}});
  EXPECT_TRUE(Others().empty());
}

TEST_F(LogDir, TwoGamesAndAnOutsideWriterLoseNothing) {
  SeedLog(host_, 2000);
  const int kEach = 60;
  OutsideWriter outside(host_);
  Child a = Start({"append", host_, "A", std::to_string(kEach)});
  Child b = Start({"append", host_, "B", std::to_string(kEach)});
  ASSERT_GT(a.pid, 0);
  ASSERT_GT(b.pid, 0);
  ASSERT_EQ(write(a.to_child, "g", 1), 1);
  ASSERT_EQ(write(b.to_child, "g", 1), 1);
  EXPECT_EQ(Finish(a), 0);
  EXPECT_EQ(Finish(b), 0);
  const int written = outside.Stop();
  Append("A " + std::to_string(kEach));
  ExpectEveryLineOnceAndWhole(ReadBytes(host_), 2000, written, {{"A", kEach + 1}, {"B", kEach}});
  EXPECT_TRUE(Others().empty());
}

// Another program's write seen half done. The kernel puts a write to an O_APPEND
// descriptor at the end in one piece, but a write that crosses a page boundary becomes
// visible a page at a time (and a writer may wait between pages while the disk is busy):
// for a moment fstat shows the file ending inside that program's line. The stand-in for
// statx shows the file `hidden` bytes short, once, right after the game took its lock.
struct HalfSeenWrite {
  platform::SysCalls real{};
  off_t hidden = 0;
};
HalfSeenWrite half_seen;

// As on XFS and overlayfs: looking for the hole at the end does not wait for a write in
// progress either (here it tells nothing at all).
off_t LSeekWithoutHoles(int fd, off_t offset, int whence) {
  if (whence == SEEK_HOLE) {
    errno = EINVAL;
    return -1;
  }
  return half_seen.real.lseek(fd, offset, whence);
}

int StatxHalfSeen(int dir, const char* path, int flags, unsigned mask, struct statx* out) {
  const int rc = half_seen.real.statx(dir, path, flags, mask, out);
  if (rc == 0 && (flags & AT_EMPTY_PATH) != 0 && half_seen.hidden > 0) {
    out->stx_size -= static_cast<std::uint64_t>(half_seen.hidden);
    half_seen.hidden = 0;
  }
  return rc;
}

// The game's look at the end of the log never takes the middle of another program's line
// for its end: it neither ends that line with a break of its own (a plain append) nor
// mends what it saw of it (a mend), both of which tore the line in two.
TEST_F(LogDir, AnotherProgramsWriteSeenHalfDoneIsNotTorn) {
  const std::string outside = "outside 197\r\n";
  struct Case {
    const char* name;
    bool stray;    // the log needs a mend
    off_t hidden;  // the bytes of the outside line not yet seen
  } cases[] = {
      {"plain append, the line's end unseen", false, 4},
      {"plain append, its LF unseen", false, 1},
      {"mend, the line's end unseen", true, 4},
      {"mend, its LF unseen", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string before = c.stray ? SeedStrayLog(host_, 300) : SeedLog(host_, 300);
    std::string mended = before;
    if (c.stray) mended.replace(mended.find("stray\nbreak"), 11, "stray\r\nbreak");
    half_seen.real = platform::Port<platform::SysCalls>::Get();
    platform::SysCalls table = half_seen.real;
    table.statx = StatxHalfSeen;
    table.lseek = LSeekWithoutHoles;
    bool written = false;
    OnLogStep steps([&](platform::LogStep step) {
      if (step != platform::LogStep::kLocked || written) return;
      written = true;
      const int fd = open(host_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(write(fd, outside.data(), outside.size()), static_cast<ssize_t>(outside.size()));
      close(fd);
      half_seen.hidden = c.hidden;
    });
    {
      ScopedOverride<platform::LogSteps> hook(steps);
      ScopedOverride<platform::SysCalls> calls(table);
      Append("game 0");
    }
    EXPECT_TRUE(written);
    const std::string after = ReadBytes(host_);
    EXPECT_TRUE(after.compare(0, mended.size(), mended) == 0) << "the seed lines changed";
    EXPECT_EQ(Shown(after.substr(std::min(mended.size(), after.size()))),
              Shown(outside + "game 0\r\n"));
    EXPECT_TRUE(Others().empty());
  }
}

// Another game mends the log while this one reads it before taking the lock, and its
// rewrite is overtaken: the look reads the log's first 256 KB mended, and the rest as it
// was, which the mend has since moved on by the break it added. Where the look goes on
// under the lock, the bytes there are judged as the log has them now: the line that ends
// where the look ended keeps its one CR LF.
struct MendDuringLook {
  platform::SysCalls real{};
  std::function<void()> before_first_read;
};
MendDuringLook mend_during_look;

ssize_t PReadAfterAMendBegan(int fd, void* buffer, std::size_t n, off_t offset) {
  if (std::function<void()> begin = std::exchange(mend_during_look.before_first_read, nullptr)) {
    begin();
  }
  return mend_during_look.real.pread(fd, buffer, n, offset);
}

TEST_F(LogDir, AMendByAnotherGameDuringTheLookAddsNoBreak) {
  using platform::LogStep;
  // One stray break at 150 KB and the end at 300 KB: the other game's rewrite comes to its
  // halfway step after its first piece, the log's first 256 KB.
  std::string before;
  for (int i = 0; before.size() < 150 * 1024; ++i) {
    before += "seed line number " + std::to_string(i) + "\r\n";
  }
  before += "stray\n";
  for (int i = 0; before.size() < 300 * 1024; ++i) {
    before += "later line number " + std::to_string(i) + "\r\n";
  }
  WriteBytes(host_, before);
  Child other;
  mend_during_look.real = platform::Port<platform::SysCalls>::Get();
  mend_during_look.before_first_read = [&] {
    other = Start({"crash", host_, std::to_string(static_cast<int>(LogStep::kRewriteHalfDone)),
                   "spin", "other game"});
    char reached = 0;
    ASSERT_EQ(read(other.from_child, &reached, 1), 1);  // halfway through its rewrite
  };
  platform::SysCalls table = mend_during_look.real;
  table.pread = PReadAfterAMendBegan;
  bool released = false;
  OnLogStep waiting([&](LogStep step) {
    if (step != LogStep::kLockBusy || released) return;
    released = true;
    ASSERT_EQ(write(other.to_child, "g", 1), 1);
  });
  {
    ScopedOverride<platform::LogSteps> on(waiting);
    ScopedOverride<platform::SysCalls> calls(table);
    Append("this game");
  }
  EXPECT_TRUE(released);
  EXPECT_EQ(Finish(other), 0);
  std::string expected = before;
  expected.replace(expected.find("stray\n"), 6, "stray\r\n");
  expected += "other game\r\nthis game\r\n";
  EXPECT_TRUE(testsupport::SameBytes(ReadBytes(host_), expected));
  EXPECT_TRUE(Others().empty());
}

// Another program appends after the game left the log clean: a line without its break
// (whatever its last byte, a zero byte too), a lone CR, a whole line, or a stray break. The
// game sees it although the log was its own clean one, and its line starts a line of its own.
TEST_F(LogDir, WhatOthersLeftAtTheEndIsEndedBeforeTheLine) {
  struct Case {
    std::string outside, after;
  };
  const Case cases[] = {
      {"outside 1", "outside 1\r\ngame\r\n"},
      {std::string("zero\0", 5), std::string("zero\0\r\ngame\r\n", 13)},
      {std::string("\0", 1), std::string("\0\r\ngame\r\n", 9)},
      {"lone CR\r", "lone CR\r\ngame\r\n"},
      {"outside 2\r\n", "outside 2\r\ngame\r\n"},
      {"x\ny", "x\r\ny\r\ngame\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Shown(c.outside));
    const std::string before = SeedLog(host_, 100);
    Append("seen clean");
    std::ofstream(host_, std::ios::app | std::ios::binary) << c.outside;
    Append("game");
    EXPECT_EQ(Shown(ReadBytes(host_)), Shown(before + "seen clean\r\n" + c.after));
    EXPECT_TRUE(Others().empty());
  }
}

// A mend ended after it appended its room but before its journal recorded where. The
// recovery looks for the room and cuts it only while it is still the log's end, by the
// size under the lock: another program's line appended while the game waited for the lock
// stays (the mend is finished instead).
TEST_F(LogDir, ARoomFoundAfterACrashIsCutOnlyWhileItIsTheEnd) {
  const std::string before = SeedStrayLog(host_, 300);
  Child child =
      Start({"crash", host_, std::to_string(static_cast<int>(platform::LogStep::kJournalSynced)),
             "kill", "ended line"});
  ASSERT_EQ(Finish(child), 128 + SIGKILL) << "the step was not reached";
  // The room as the mend appends it: the end of the mended text, then its line.
  const std::string mended = NormalisedBreaks(before);
  const std::string room = mended.substr(before.size()) + "ended line\r\n";
  const int fd = open(host_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, room.data(), room.size()), static_cast<ssize_t>(room.size()));
  const std::string outside = "outside 1\r\n";
  bool written = false;
  OnLogStep steps([&](platform::LogStep step) {
    if (step != platform::LogStep::kLocked || written) return;
    written = true;
    ASSERT_EQ(write(fd, outside.data(), outside.size()), static_cast<ssize_t>(outside.size()));
  });
  {
    ScopedOverride<platform::LogSteps> hook(steps);
    Append("next line");
  }
  close(fd);
  EXPECT_TRUE(written);
  EXPECT_EQ(Shown(ReadBytes(host_).substr(std::min(mended.size(), ReadBytes(host_).size()))),
            Shown("ended line\r\n" + outside + "next line\r\n"));
  EXPECT_TRUE(ReadBytes(host_).compare(0, mended.size(), mended) == 0);
  EXPECT_TRUE(Others().empty());
}

// Another program changed a line break in place, 4.7 KB before the end, and appended a
// line: the next append finds the change, as a whole read would.
TEST_F(LogDir, AChangeInPlacePlusGrowthIsSeen) {
  SeedLog(host_, 1000);
  Append("seen clean");
  std::string changed = ReadBytes(host_);
  const std::size_t cr = changed.rfind('\r', changed.size() - 4700);
  ASSERT_NE(cr, std::string::npos);
  {
    std::fstream f(host_, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(cr));
    f.put('x');
  }
  std::ofstream(host_, std::ios::app | std::ios::binary) << "appended\r\n";
  changed = ReadBytes(host_);
  Append("new");
  EXPECT_EQ(ReadBytes(host_), NormalisedBreaks(changed) + "new\r\n");
}

// The lock file is made on first use with the log's group and its write permissions alone,
// whatever the umask: nobody who may only read the log can open it. A file at its name that
// others could open, or that belongs to somebody else, is not used (the next name is) and
// is left as it is.
TEST_F(LogDir, TheLockFileOpensOnlyToTheLogsWriters) {
  struct Case {
    mode_t log_mode;
    mode_t lock_mode;
  };
  const Case cases[] = {{0644, 0200}, {0664, 0220}, {0666, 0222}, {0600, 0200}};
  for (const Case& c : cases) {
    SCOPED_TRACE("log mode " + std::to_string(c.log_mode));
    std::filesystem::remove(LockFile());
    WriteBytes(host_, "first\r\n");
    ASSERT_EQ(chmod(host_.c_str(), c.log_mode), 0);
    const mode_t umask_was = umask(0077);
    Append("new");
    umask(umask_was);
    struct stat st {};
    ASSERT_EQ(lstat(LockFile().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, c.lock_mode);
    struct stat log {};
    ASSERT_EQ(stat(host_.c_str(), &log), 0);
    EXPECT_EQ(st.st_gid, log.st_gid);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(ReadBytes(host_), "first\r\nnew\r\n");
  }

  // Made by the superuser for another user's log: it is the log owner's, who can use it.
  if (geteuid() == 0) {
    std::filesystem::remove(LockFile());
    WriteBytes(host_, "first\r\n");
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    ASSERT_EQ(chown(host_.c_str(), 65534, 65534), 0);
    Append("new");
    struct stat st {};
    ASSERT_EQ(lstat(LockFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0200u);
    Child child = Start({"nobody", host_});
    const std::string output = ReadRest(child.from_child);
    const int code = Finish(child);
    if (code != 77) {
      EXPECT_EQ(code, 0) << output;
      EXPECT_EQ(ReadBytes(host_), "first\r\nnew\r\none more\r\n");
    }
    ASSERT_EQ(chown(host_.c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(dir_.c_str(), 0700), 0);
  }

  // Open to everybody (made by somebody before the first append): not used, not changed;
  // the next name is, so that a reader's lock on the log still holds nothing up.
  std::filesystem::remove(LockFile());
  WriteBytes(host_, "first\r\n");
  ASSERT_EQ(chmod(host_.c_str(), 0644), 0);
  WriteBytes(LockFile(), "planted");
  ASSERT_EQ(chmod(LockFile().c_str(), 0666), 0);
  const int reader = open(host_.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  struct flock shared {};
  shared.l_type = F_RDLCK;
  shared.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(reader, F_OFD_SETLK, &shared), 0);
  {
    testsupport::FakeSteadyClock clock;  // a wait for the reader would give up at once
    Append("new");
  }
  close(reader);
  EXPECT_EQ(ReadBytes(host_), "first\r\nnew\r\n");
  EXPECT_EQ(ReadBytes(LockFile()), "planted");
  struct stat st {};
  ASSERT_EQ(lstat(LockFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0666u);
  ASSERT_EQ(lstat((LockFile() + "-2").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0200u);
  std::filesystem::remove(LockFile() + "-2");
}

// A lock holder that runs, as a game does during a long mend or a sync that takes seconds,
// is waited for past the two seconds, although nothing of its work shows in the files; a
// stopped one is not. The holder is another game stopped or kept busy right after it took
// the lock; the busy one is let go by the waiting append's own steps, three seconds on.
TEST_F(LogDir, ALockHolderAtWorkIsWaitedForAndAStoppedOneIsNot) {
  using platform::LogStep;
  WriteBytes(host_, "first\r\n");
  const std::string locked = std::to_string(static_cast<int>(LogStep::kLocked));

  testsupport::FakeSteadyClock clock;
  Child stopped = Start({"crash", host_, locked, "stop", "stopped line"});
  ASSERT_GT(stopped.pid, 0);
  int status = 0;
  ASSERT_EQ(waitpid(stopped.pid, &status, WUNTRACED), stopped.pid);
  ASSERT_TRUE(WIFSTOPPED(status));
  EXPECT_EQ(Appended("blocked"), Status::kCannotOpen);
  kill(stopped.pid, SIGKILL);
  EXPECT_EQ(Finish(stopped), 128 + SIGKILL);
  EXPECT_EQ(ReadBytes(host_), "first\r\n");

  Child busy = Start({"crash", host_, locked, "spin", "busy line"});
  ASSERT_GT(busy.pid, 0);
  char reached = 0;
  ASSERT_EQ(read(busy.from_child, &reached, 1), 1);  // it holds the lock now
  const auto start = clock.Now();
  bool released = false;
  OnLogStep waiting([&](LogStep step) {
    if (step != LogStep::kLockBusy || released) return;
    if (clock.Now() - start < std::chrono::seconds(3)) return;
    released = true;
    ASSERT_EQ(write(busy.to_child, "g", 1), 1);
  });
  {
    ScopedOverride<platform::LogSteps> on(waiting);
    Append("after the holder");
  }
  EXPECT_TRUE(released);
  EXPECT_EQ(Finish(busy), 0);
  EXPECT_EQ(ReadBytes(host_), "first\r\nbusy line\r\nafter the holder\r\n");
}

// A lock holder that keeps making progress (its log grows) is waited for past the two
// seconds; the append goes through once it lets go. Its progress is made on each look
// the waiting append takes, so the test does not depend on the timing of the machine.
TEST_F(LogDir, ALockHolderThatMakesProgressIsWaitedFor) {
  WriteBytes(host_, "first\r\n");
  const int holder = open(host_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_TRUE(LockWhole(holder, F_WRLCK));
  testsupport::FakeSteadyClock clock;
  const auto start = clock.Now();
  int progress = 0;
  bool released = false;
  OnLogStep holding([&](platform::LogStep step) {
    if (step != platform::LogStep::kLockBusy || released) return;
    if (clock.Now() - start > std::chrono::milliseconds(3000)) {
      close(holder);
      released = true;
      return;
    }
    const std::string line = "holder " + std::to_string(progress++) + "\r\n";
    ASSERT_EQ(write(holder, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  });
  {
    ScopedOverride<platform::LogSteps> on(holding);
    Append("after the holder");
  }
  EXPECT_TRUE(released);
  std::string expected = "first\r\n";
  for (int i = 0; i < progress; ++i) expected += "holder " + std::to_string(i) + "\r\n";
  EXPECT_EQ(ReadBytes(host_), expected + "after the holder\r\n");
}

// A journal left by a mend that was ended halfway through its rewrite.
std::string EndedMend(const std::string& path) {
  Child child =
      Start({"crash", path, std::to_string(static_cast<int>(platform::LogStep::kRewriteHalfDone)),
             "kill", "ended line"});
  return Finish(child) == 128 + SIGKILL ? "ended" : "not ended";
}

// Journals that are not the log's own, or do not prove themselves, are never applied: the
// log is read as it is (its breaks mended), and a journal of the player's is set aside.
TEST_F(LogDir, JournalsThatDoNotProveThemselvesAreNotApplied) {
  const std::string journal = host_ + "-journal";
  const std::string backup = dir_ + "/backup.txt";
  const std::string restored = "one\r\ntwo\r\nthree\r\nfour\r\n";
  struct Case {
    const char* what;
    std::function<void()> after_the_crash;
  };
  const Case cases[] = {
      {"the log restored by mv",
       [&] {
         WriteBytes(backup, restored);
         std::filesystem::rename(backup, host_);
       }},
      {"the log restored by cp", [&] { WriteBytes(host_, restored); }},
      {"a junk body",
       [&] {
         const std::size_t size = std::filesystem::file_size(journal);
         std::fstream f(journal, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(128);
         const std::string junk(size - 128, 'x');
         f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
       }},
      {"a sparse body",
       [&] {
         const auto size = static_cast<off_t>(std::filesystem::file_size(journal));
         ASSERT_EQ(truncate(journal.c_str(), 128), 0);
         ASSERT_EQ(truncate(journal.c_str(), size), 0);
       }},
      {"writable by others", [&] { ASSERT_EQ(chmod(journal.c_str(), 0666), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SeedStrayLog(host_, 40000);
    ASSERT_EQ(EndedMend(host_), "ended");
    ASSERT_TRUE(std::filesystem::exists(journal));
    c.after_the_crash();
    const std::string as_it_is = ReadBytes(host_);
    Append("new");
    const std::string after = ReadBytes(host_);
    EXPECT_EQ(after, NormalisedBreaks(as_it_is) + "new\r\n");
    EXPECT_EQ(after.find("xxxx"), std::string::npos);
    EXPECT_EQ(after.find('\0'), std::string::npos);
    EXPECT_EQ(Others(), std::vector<std::string>{kLogName + "-journal-not-applied"});
    for (const std::string& other : Others()) std::filesystem::remove(dir_ + "/" + other);
  }
}

// A journal with a second name is not applied, and the file behind that name (which its
// owner may have let others write) is left as it is; the journal's name is taken away.
TEST_F(LogDir, AHardLinkedJournalIsNotApplied) {
  const std::string journal = host_ + "-journal";
  const std::string mine = dir_ + "/mine.txt";
  SeedStrayLog(host_, 40000);
  ASSERT_EQ(EndedMend(host_), "ended");
  ASSERT_EQ(link(journal.c_str(), mine.c_str()), 0);
  const std::string kept = ReadBytes(mine);
  const std::string as_it_is = ReadBytes(host_);
  Append("new");
  EXPECT_EQ(ReadBytes(host_), NormalisedBreaks(as_it_is) + "new\r\n");
  EXPECT_EQ(ReadBytes(mine), kept);
  EXPECT_FALSE(std::filesystem::exists(journal));
}

// In a shared sticky folder, another user takes the journal's name with a file, a link, a
// FIFO or a folder. The player's clean appends go on, and so does a mend, under another
// name; what was planted stays.
TEST_F(LogDir, APlantedJournalNameNeverBlocksACleanAppend) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users: run the tests as root";
  ASSERT_EQ(chmod(dir_.c_str(), 01777), 0);
  const std::string journal = host_ + "-journal";
  struct Case {
    const char* what;
    std::function<void()> plant;
  };
  const Case cases[] = {
      {"file",
       [&] {
         WriteBytes(journal, "LOGJRNL2 planted");
         ASSERT_EQ(chmod(journal.c_str(), 0644), 0);
       }},
      {"link", [&] { std::filesystem::create_symlink(host_, journal); }},
      {"fifo", [&] { ASSERT_EQ(mkfifo(journal.c_str(), 0644), 0); }},
      {"folder", [&] { std::filesystem::create_directory(journal); }},
  };
  for (const Case& c : cases) {
    for (bool stray : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (stray ? ", a mend" : ", a clean append"));
      std::filesystem::remove_all(journal);
      const std::string before = stray ? "old\nstray\r\n" : "old\r\n";
      WriteBytes(host_, before);
      ASSERT_EQ(chown(host_.c_str(), 65534, 65534), 0);
      c.plant();  // by root: another user than the player
      Child child = Start({"nobody", host_});
      const std::string output = ReadRest(child.from_child);
      const int code = Finish(child);
      if (code == 77) GTEST_SKIP() << "cannot drop privileges here (setuid to user 65534 refused)";
      EXPECT_EQ(code, 0) << output;
      EXPECT_EQ(ReadBytes(host_), NormalisedBreaks(before) + "one more\r\n");
      EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(journal)));
    }
  }
}

}  // namespace
