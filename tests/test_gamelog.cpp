// The game log: time stamps, appending with CR LF line breaks, file errors, and what the
// log promises when appends fail, are killed or meet each other.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/application.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/messagebox.h"
#include "platform/winpath.h"
#include "support/message_recorder.h"
#include "utils/gamelog.h"

namespace {

using platform::Ansi;
using platform::DateTime;
using platform::Text;

std::string Slurp(const std::string& host_path) {
  std::ifstream in(host_path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void Spit(const std::string& host_path, const std::string& bytes) {
  std::ofstream(host_path, std::ios::binary) << bytes;
}

// A fixed clock for the lifetime of the object.
class FixedClock {
 public:
  explicit FixedClock(DateTime t) : time_(t) {
    previous_ = platform::SetClockHook([this] { return time_; });
  }
  ~FixedClock() {
    platform::SetClockHook(std::move(previous_));
    platform::SetTimeSeparator(':');
  }
  void Set(DateTime t) { time_ = t; }

 private:
  DateTime time_;
  platform::ClockHook previous_;
};

TEST(NowText, PatternAndRegionalSeparator) {
  struct Case {
    DateTime time;
    char separator;
    const char* text;
  };
  const Case cases[] = {
      {{2007, 3, 5, 14, 7, 9}, ':', "05.03.2007 14:07:09"},
      {{2007, 3, 5, 14, 7, 9}, '.', "05.03.2007 14.07.09"},
      {{2003, 2, 1, 4, 5, 6}, ':', "01.02.2003 04:05:06"},
      {{1999, 12, 31, 23, 59, 59}, ':', "31.12.1999 23:59:59"},
      {{2000, 1, 1, 0, 0, 0}, ':', "01.01.2000 00:00:00"},
  };
  for (const auto& c : cases) {
    FixedClock clock(c.time);
    platform::SetTimeSeparator(c.separator);
    EXPECT_EQ(Utils::NowText(), c.text);
  }
}

TEST(NowText, SystemClockGivesTheLocalDate) {
  auto today = [] {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char date[16];
    std::strftime(date, sizeof date, "%d.%m.%Y", &tm);
    return std::string(date);
  };
  const std::string before = today();
  const Text text = Utils::NowText();
  const std::string after = today();
  ASSERT_EQ(text.size(), 19u);
  // Either date when the call happens to cross midnight.
  EXPECT_TRUE(text.substr(0, 10) == before || text.substr(0, 10) == after) << text;
}

// A temporary directory holding a log named as the game names it.
class LogDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/gamelog-test-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir_ = templ;
    host_ = dir_ + "/" + platform::ToUtf8(Ansi("Игра в -1.txt"));
    path_ = platform::ToWindowsPath(dir_).value() + "\\" + Ansi("Игра в -1.txt");
  }
  void TearDown() override {
    chmod(dir_.c_str(), 0700);
    std::filesystem::remove_all(dir_);
  }
  // Names in the directory other than the log (temporary files left behind, say).
  std::vector<std::string> Others() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
      if (e.path().string() != host_) out.push_back(e.path().filename().string());
    }
    return out;
  }

  std::string dir_;   // host path of the directory
  std::string host_;  // host path of the log
  Text path_;         // Windows path of the log
};

TEST_F(LogDir, SampleOfTwoRunsByteForByte) {
  FixedClock clock({2007, 3, 5, 14, 7, 9});
  Utils::CreateEmptyFile(path_);
  EXPECT_EQ(Slurp(host_), "");
  Utils::AppendLine(Ansi("Иван") + ": " + Utils::NowText(), path_);
  Utils::AppendLine(Ansi("   Новая игра. Количество свободных клеток: 1; размер поля: 8*8"), path_);
  Utils::AppendLine(
      Ansi("   Изменение параметров: Количество свободных клеток: 2; размер поля: 6*5"), path_);
  Utils::AppendLine(Ansi("   Новая игра. Количество свободных клеток: 2; размер поля: 6*5"), path_);
  clock.Set({2007, 3, 5, 14, 21, 40});
  Utils::AppendLine(Ansi("   Закрытие окна: ") + Utils::NowText(), path_);
  // Second run: the existing log is left as it is.
  Utils::CreateEmptyFile(path_);
  clock.Set({2007, 3, 6, 9, 15, 2});
  Utils::AppendLine(Ansi("ДАННЫЕ НЕ ВВЕДЕНЫ! - ") + Utils::NowText(), path_);

  const Text expected = Ansi(
      "Иван: 05.03.2007 14:07:09\r\n"
      "   Новая игра. Количество свободных клеток: 1; размер поля: 8*8\r\n"
      "   Изменение параметров: Количество свободных клеток: 2; размер поля: 6*5\r\n"
      "   Новая игра. Количество свободных клеток: 2; размер поля: 6*5\r\n"
      "   Закрытие окна: 05.03.2007 14:21:40\r\n"
      "ДАННЫЕ НЕ ВВЕДЕНЫ! - 06.03.2007 09:15:02\r\n");
  EXPECT_EQ(Slurp(host_), expected);
  EXPECT_TRUE(Others().empty());
}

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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.before));
    Spit(host_, c.before);
    Utils::AppendLine("new", path_);
    EXPECT_EQ(Slurp(host_), c.after);
  }
}

// A plain reading of the rule: CR LF, lone CR and lone LF each end a line; a last line
// without a break gets one.
std::string NormalisedBreaks(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      out += "\r\n";
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  if (!text.empty() && text.back() != '\r' && text.back() != '\n') out += "\r\n";
  return out;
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

  Spit(host_, log);
  Utils::AppendLine("new", path_);
  ASSERT_EQ(Slurp(host_), log + "new\r\n");
  for (std::size_t p : places) {
    std::vector<std::string> variants;
    for (char c : {'\r', '\n'}) variants.push_back(log.substr(0, p) + c + log.substr(p));
    variants.push_back(log.substr(0, p) + log.substr(p + 1));  // one byte gone
    for (const std::string& before : variants) {
      SCOPED_TRACE("place " + std::to_string(p));
      Spit(host_, before);
      Utils::AppendLine("new", path_);
      ASSERT_EQ(Slurp(host_), NormalisedBreaks(before) + "new\r\n");
    }
  }
}

TEST_F(LogDir, DeletedLogIsReportedAndNotRecreated) {
  try {
    Utils::AppendLine("x", path_);
    FAIL() << "no error";
  } catch (const platform::EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file " + path_);
  }
  EXPECT_FALSE(std::filesystem::exists(host_));
  EXPECT_TRUE(Others().empty());
}

TEST_F(LogDir, ReadOnlyLogStaysUnchanged) {
  Spit(host_, "old\nlines");
  chmod(host_.c_str(), 0444);
  try {
    Utils::AppendLine("x", path_);
    FAIL() << "no error";
  } catch (const platform::EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Cannot create file " + path_);
  }
  EXPECT_EQ(Slurp(host_), "old\nlines");
  struct stat st {};
  ASSERT_EQ(stat(host_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  EXPECT_TRUE(Others().empty());
}

TEST_F(LogDir, WhatCannotBeReadIsAnOpenError) {
  std::filesystem::create_directory(dir_ + "/adir");
  ASSERT_EQ(mkfifo((dir_ + "/afifo").c_str(), 0644), 0);  // must not block
  const Text base = platform::ToWindowsPath(dir_).value();
  // A NUL character would cut the host path short: to the directory itself here.
  const Text cut = base + "\\adir" + std::string(1, '\0') + "x";
  for (const Text& path : {base + "\\adir", base + "\\afifo", Text("Q:\\log.txt"), Text(), cut}) {
    try {
      Utils::AppendLine("x", path);
      ADD_FAILURE() << "no error for " << path;
    } catch (const platform::EFOpenError& e) {
      EXPECT_EQ(e.Message(), "Cannot open file " + path);
    }
  }
}

TEST_F(LogDir, FileErrorReachesTheGeneralErrorReport) {
  testsupport::MessageRecorder recorder;
  bool after_failing_step = false;
  platform::Guarded([&] {
    Utils::AppendLine("x", path_);
    after_failing_step = true;
  });
  EXPECT_FALSE(after_failing_step);
  ASSERT_EQ(recorder.calls.size(), 1u);
  EXPECT_EQ(recorder.calls[0].text, "Cannot open file " + path_ + ".");
  EXPECT_EQ(recorder.calls[0].caption, platform::Application::Instance().Title());
  EXPECT_EQ(recorder.calls[0].type, platform::MB_OK | platform::MB_ICONSTOP);
}

TEST_F(LogDir, KeepsPermissionsOwnerAndLinks) {
  Spit(host_, "a\r\n");
  chmod(host_.c_str(), 0640);
  bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(host_.c_str(), 65534, 65534), 0);
  }
  Utils::AppendLine("b", path_);
  struct stat st {};
  ASSERT_EQ(stat(host_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
  }
  EXPECT_EQ(Slurp(host_), "a\r\nb\r\n");

  // A log that is a symbolic link stays one; the file it names gets the line.
  const std::string target = dir_ + "/real.txt";
  std::filesystem::rename(host_, target);
  std::filesystem::create_symlink(target, host_);
  Utils::AppendLine("c", path_);
  EXPECT_TRUE(std::filesystem::is_symlink(host_));
  EXPECT_EQ(Slurp(target), "a\r\nb\r\nc\r\n");
}

TEST_F(LogDir, CreateEmptyFileNeverEmptiesALog) {
  Utils::CreateEmptyFile(path_);
  EXPECT_TRUE(std::filesystem::is_regular_file(host_));
  EXPECT_EQ(std::filesystem::file_size(host_), 0u);
  Spit(host_, "kept\r\n");
  Utils::CreateEmptyFile(path_);
  EXPECT_EQ(Slurp(host_), "kept\r\n");
  const Text cut = path_ + std::string(1, '\0') + ".new";
  EXPECT_THROW(Utils::CreateEmptyFile(cut), platform::EFCreateError);

  const Text missing = platform::ToWindowsPath(dir_).value() + "\\no\\log.txt";
  try {
    Utils::CreateEmptyFile(missing);
    FAIL() << "no error";
  } catch (const platform::EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Cannot create file " + missing);
  }
}

// A writer that waits for the lock while another one replaces the file must append to the
// new file, not to the one that the rename took away.
TEST_F(LogDir, WaiterFollowsTheReplacedFile) {
  Spit(host_, "first\r\n");
  int holder = open(host_.c_str(), O_RDONLY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  struct stat st {};
  ASSERT_EQ(fstat(holder, &st), 0);

  std::thread waiter([&] { Utils::AppendLine("from waiter", path_); });
  // Wait until the kernel lists the waiter as blocked on our file's lock.
  const std::string inode = ":" + std::to_string(st.st_ino) + " ";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  bool blocked = false;
  while (!blocked && std::chrono::steady_clock::now() < deadline) {
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
      if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos) {
        blocked = true;
      }
    }
    if (!blocked) std::this_thread::yield();
  }
  // Another writer's rewrite, done while we hold the lock.
  const std::string temp = dir_ + "/replacement";
  Spit(temp, "first\r\nfrom holder\r\n");
  ASSERT_EQ(rename(temp.c_str(), host_.c_str()), 0);
  close(holder);
  waiter.join();
  EXPECT_TRUE(blocked) << "the waiter was never seen blocked on the lock";
  EXPECT_EQ(Slurp(host_), "first\r\nfrom holder\r\nfrom waiter\r\n");
}

// ---------------------------------------------------------------------------------------
// Child processes

std::string ChildProgram() {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "child_gamelog";
  self[n] = '\0';
  return (std::filesystem::path(self).parent_path() / "child_gamelog").string();
}

struct Child {
  pid_t pid = -1;
  int to_child = -1;    // its stdin
  int from_child = -1;  // its stdout
};

Child Start(const std::vector<std::string>& args) {
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return {};
  std::string program = ChildProgram();
  std::vector<char*> argv;
  argv.push_back(program.data());
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  return Child{pid, in[1], out[0]};
}

// Waits for the child; its exit code, or 128 + the signal that ended it.
int Finish(Child& c) {
  if (c.to_child >= 0) close(c.to_child);
  int status = 0;
  waitpid(c.pid, &status, 0);
  if (c.from_child >= 0) close(c.from_child);
  c = Child{};
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string ReadRest(int fd) {
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  return out;
}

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
  Spit(host, bytes);
  return bytes;
}

// Appends killed at random moments: every acknowledged line is there, each round's lines
// are complete and in order, and the log never gets shorter.
TEST_F(LogDir, KilledAppendsLoseNoLineAndTearNone) {
  const int kSeed = 5000;
  SeedLog(host_, kSeed);
  std::random_device device;
  const unsigned seed = device();
  std::mt19937 random(seed);
  SCOPED_TRACE("random seed " + std::to_string(seed));
  std::uintmax_t size = std::filesystem::file_size(host_);
  std::map<int, int> acknowledged;
  const int kRounds = 12;
  for (int round = 0; round < kRounds; ++round) {
    Child c = Start({"append", path_, "r" + std::to_string(round), "1000000"});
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

  std::vector<std::string> lines = CrLfLines(Slurp(host_));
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
  Child a = Start({"append", path_, "A", std::to_string(kEach)});
  Child b = Start({"append", path_, "B", std::to_string(kEach)});
  ASSERT_GT(a.pid, 0);
  ASSERT_GT(b.pid, 0);
  ASSERT_EQ(write(a.to_child, "g", 1), 1);
  ASSERT_EQ(write(b.to_child, "g", 1), 1);
  EXPECT_EQ(Finish(a), 0);
  EXPECT_EQ(Finish(b), 0);

  std::vector<std::string> lines = CrLfLines(Slurp(host_));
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

TEST_F(LogDir, WriteFailurePartWayLeavesTheLogAsItWas) {
  const std::string before = SeedLog(host_, 4000);  // about 100 KB
  Child c = Start({"fsize", path_, "65536"});
  int code = Finish(c);
  if (code == 77) GTEST_SKIP() << "cannot limit the file size here";
  EXPECT_EQ(code, 3);
  EXPECT_EQ(Slurp(host_), before);
  EXPECT_TRUE(Others().empty());
}

TEST_F(LogDir, FullFileSystem) {
  std::filesystem::create_directory(dir_ + "/mnt");
  Child c = Start({"fullfs", dir_ + "/mnt"});
  std::string output = ReadRest(c.from_child);
  int code = Finish(c);
  if (code == 77) GTEST_SKIP() << "cannot mount a small file system here";
  EXPECT_EQ(code, 0) << output;
}

TEST_F(LogDir, DirectoryWithoutWritePermission) {
  Spit(host_, "old\r\n");
  chmod(host_.c_str(), 0666);
  chmod(dir_.c_str(), 0555);
  Child c = Start({"nobody", path_});
  std::string output = ReadRest(c.from_child);
  int code = Finish(c);
  if (code == 77) GTEST_SKIP() << "cannot drop privileges here";
  EXPECT_EQ(code, 3);
  EXPECT_EQ(output, "Cannot create file " + path_);
  EXPECT_EQ(Slurp(host_), "old\r\n");
}

}  // namespace
