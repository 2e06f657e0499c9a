// Power cuts at every moment of the game log's work, simulated inside the process: the log's
// system calls are recorded while the game appends (plainly, mending stray breaks under the
// journal, with another program appending meanwhile), and at every write, cut, sync,
// creation and removal the disk is cut off: each image the cut could leave (what was synced
// stays; of what was not, any sector may hold any of its contents since, torn at 512
// bytes) is written back in place, the game recovers from it as at its next start, and
// appends a line. The rules checked on what the game then leaves (numbers: the journal's
// rules in logstore/internal/logjournal.h):
// - every line the game reported as written is there, once and whole;
// - the log holds the same lines as its old content or its new content (4), (6): the line
//   being written is there whole or not at all, and the old lines are neither torn nor
//   repeated; only a line cut by the disk before its sync, at a sector boundary, may stay
//   cut, since nothing tells it from another program's unfinished line;
// - another program's lines are never lost, overwritten, torn or repeated (1), whether they
//   came before the cut or after it, before the game started again;
// - a journal of a power cut is applied or proves nothing, and none is left behind (7), (8).
// A cut in the middle of the recovery itself is recovered from too.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "logstore/internal/fileio.h"
#include "logstore/internal/logsteps.h"
#include "logstore/logstore.h"
#include "support/bytefiles.h"
#include "support/folders.h"
#include "support/power_cut_disk.h"

using platform::LogStep;
using testsupport::Image;
using testsupport::ImagesAt;
using testsupport::PowerCutDisk;
using testsupport::Shown;

namespace {

std::string StepName(int step) {
  static const char* const names[] = {"lock busy",         "locked",
                                      "line written",      "line synced",
                                      "journal created",   "journal half written",
                                      "journal written",   "journal synced",
                                      "rewrite half done", "rewrite done",
                                      "log synced",        "journal cleared",
                                      "journal removed",   "rollback half done",
                                      "space reserved"};
  if (step < 0) return "none yet";
  if (static_cast<std::size_t>(step) < std::size(names)) return names[step];
  return "step " + std::to_string(step);
}

// Lines of the given total length at least, ended by CR LF.
std::string Lines(std::size_t length, const std::string& prefix = "old line ") {
  std::string out;
  for (int i = 0; out.size() < length; ++i) out += prefix + std::to_string(i) + "\r\n";
  return out;
}

// A text of exactly `length` bytes: lines ended by CR LF, then one of 'x's without a break,
// so that what is written after it starts at a chosen place in a sector.
std::string Filler(std::size_t length) {
  std::string out;
  for (int i = 0;; ++i) {
    const std::string line = "old line " + std::to_string(i) + "\r\n";
    if (out.size() + line.size() >= length) break;
    out += line;
  }
  out.resize(length, 'x');
  return out;
}

struct Scenario {
  const char* name;
  std::string log;                 // the log before the game starts
  std::vector<std::string> lines;  // the game's lines, appended one after another
  std::vector<LogStep> others_at;  // another program appends a line at each of these steps
  // At most this many images of each moment, of each moment of a recovery, and recoveries
  // cut in their turn (large logs take long to write and read back).
  std::size_t images = 256;
};

void PrintTo(const Scenario& s, std::ostream* out) { *out << s.name; }

bool Contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// What the disk saw while the game appended, and the log as each append left it.
struct Recorded {
  std::vector<PowerCutDisk::Moment> moments;
  std::vector<std::size_t> started, returned;  // the moment before and after each append
  std::vector<std::string> after;              // the log before, then after each append
  std::vector<std::string> outside;            // the other program's lines, in order
  std::vector<PowerCutDisk::Append> appends;   // the game's appends with O_APPEND
  std::vector<std::string> lines;              // the game's lines, as the log ends them
};

struct Totals {
  std::size_t moments = 0, images = 0, recoveries = 0, nested_moments = 0, cut = 0;
};

class SimulatedPowerCut : public ::testing::TestWithParam<Scenario> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    dir_ = folder_.path();
    host_ = dir_ + "/log.txt";
  }

  // Appends the scenario's lines with the disk recording, another program appending at
  // the scenario's steps.
  Recorded Record(const Scenario& s) {
    testsupport::WriteBytes(host_, s.log);
    Recorded r;
    r.after.push_back(s.log);
    for (const std::string& line : s.lines) r.lines.push_back(line + "\r\n");
    PowerCutDisk disk(dir_);
    disk.on_step = [&](LogStep step) {
      for (LogStep at : s.others_at) {
        if (at != step) continue;
        r.outside.push_back("other program's line " + std::to_string(r.outside.size()) + "\r\n");
        disk.OutsideAppend("log.txt", r.outside.back());
      }
    };
    for (const std::string& line : s.lines) {
      r.started.push_back(disk.moments().size() - 1);
      EXPECT_EQ(logstore::AppendLine(host_, line), logstore::Status::kDone) << line;
      r.returned.push_back(disk.moments().size() - 1);
      r.after.push_back(testsupport::ReadBytes(host_));
    }
    EXPECT_EQ(disk.model_error(), "");
    r.moments = disk.moments();
    r.appends = disk.appends();
    return r;
  }

  // What the log may hold after a cut at moment m and the recovery: the old content or the
  // new content of the append then in progress, with the other program's lines written by
  // then; only the new content once the append has returned. `cut` holds what a plain
  // append leaves when the disk kept its first sectors only: the old content and the new
  // line up to a sector boundary.
  struct Allowed {
    std::vector<std::string> whole, cut;
    std::vector<std::string> others;        // the other program's lines written by then
    std::vector<std::string> acknowledged;  // the game's lines reported written by then
  };
  Allowed AllowedAt(const Recorded& r, std::size_t m) const {
    Allowed allowed = ContentsAt(r, m);
    const std::size_t outside_now = r.moments[m].outside;
    allowed.others.assign(r.outside.begin(), r.outside.begin() + static_cast<long>(outside_now));
    for (std::size_t k = 0; k < r.returned.size() && r.returned[k] <= m; ++k) {
      allowed.acknowledged.push_back(r.lines[k]);
    }
    return allowed;
  }
  Allowed ContentsAt(const Recorded& r, std::size_t m) const {
    std::size_t k = 0;
    while (k < r.returned.size() && r.returned[k] < m) ++k;
    if (k == r.returned.size()) return {{r.after.back()}, {}, {}, {}};
    const std::size_t outside_now = r.moments[m].outside;
    std::string old_content = r.after[k];
    for (std::size_t i = r.moments[r.started[k]].outside; i < outside_now; ++i) {
      old_content += r.outside[i];
    }
    std::string new_content = r.after[k + 1];
    for (std::size_t i = outside_now; i < r.moments[r.returned[k]].outside; ++i) {
      const std::size_t at = new_content.find(r.outside[i]);
      if (at != std::string::npos) new_content.erase(at, r.outside[i].size());
    }
    if (m <= r.started[k]) return {{old_content}, {}, {}, {}};
    if (m == r.returned[k]) return {{new_content}, {}, {}, {}};
    Allowed allowed{{old_content, new_content}, {}, {}, {}};
    // The game's line as it was appended right after the lock, before any journal, cut at
    // each sector boundary inside it: unless others' lines came after it (their sync made
    // it durable whole).
    // The same holds for the room of a mend, appended once the journal is synced: the disk
    // kept the mended text's end and the line up to a sector boundary, and others appended
    // behind that piece after the cut; the mend is finished in the piece (rule 9), so the
    // log is the mended old content and the line cut there, or, where the piece cannot hold
    // the mended text, the old content and the piece made empty lines.
    for (const PowerCutDisk::Append& a : r.appends) {
      if (a.moment <= r.started[k] || a.moment > m || a.name != "log.txt") continue;
      const int step = r.moments[a.moment].step;
      const bool room = step == static_cast<int>(LogStep::kJournalSynced);
      if (step != static_cast<int>(LogStep::kLocked) && !room) continue;
      if (r.moments[a.moment].outside != outside_now) continue;
      std::string before = r.after[k];
      for (std::size_t i = r.moments[r.started[k]].outside; i < outside_now; ++i) {
        before += r.outside[i];
      }
      if (static_cast<std::size_t>(a.at) != before.size()) continue;
      const std::string& line = r.lines[k];
      if (room && a.data.size() <= line.size()) continue;
      const std::size_t growth = room ? a.data.size() - line.size() : 0;
      const std::string mended = room ? testsupport::NormalisedBreaks(before) : before;
      const auto sector = static_cast<std::size_t>(testsupport::kSectorSize);
      for (std::size_t b = (before.size() / sector + 1) * sector; b < before.size() + a.data.size();
           b += sector) {
        const std::size_t kept = b - before.size();
        if (room && kept <= growth) {
          // A piece too short for the mended text: overwritten with empty lines (rule 9).
          std::string empty_lines(kept % 2, '\n');
          while (empty_lines.size() < kept) empty_lines += "\r\n";
          allowed.cut.push_back(before + empty_lines);
          continue;
        }
        allowed.cut.push_back(room ? mended + line.substr(0, kept - growth)
                                   : before + a.data.substr(0, kept));
      }
    }
    return allowed;
  }

  // Writes the image, lets the game recover from it and append a line, and checks the
  // rules; an empty text when they hold, else what broke them. With `others_first`,
  // another program appends a line before the game starts again, and the game's append
  // is what recovers; without, the game's start does, and what it leaves is checked too.
  enum class Outcome { kWhole, kCut, kBroken };
  Outcome Recover(const Image& image, const Allowed& allowed, bool others_first,
                  std::string* broken) {
    auto fail = [&](const std::string& what) {
      *broken = what;
      return Outcome::kBroken;
    };
    // The other program's line is appended to the log of the image: written as part of it,
    // it gets the image's own modification time.
    const std::string outside = others_first ? "other program's line after the cut\r\n" : "";
    Image written = image;
    for (testsupport::ImageFile& f : written) {
      if (f.name == "log.txt") f.bytes += outside;
    }
    if (!testsupport::WriteImage(dir_, written)) return fail("the image cannot be written");
    using testsupport::NormalisedBreaks;
    std::vector<std::string> candidates = allowed.whole;
    candidates.insert(candidates.end(), allowed.cut.begin(), allowed.cut.end());
    {
      if (!others_first) {
        // What the start leaves: the same lines as the old or the new content (whether the
        // stray breaks are mended yet or not).
        if (logstore::CreateIfMissing(host_) != logstore::Status::kDone) {
          return fail("the game's start failed");
        }
        const std::string started = NormalisedBreaks(testsupport::ReadBytes(host_));
        std::erase_if(candidates,
                      [&](const std::string& c) { return NormalisedBreaks(c) != started; });
        if (candidates.empty()) {
          const std::string log = testsupport::ReadBytes(host_);
          return fail(Broken(log, allowed, "") + ": the start left the log " +
                      Shown(log, allowed.whole.front()) +
                      ", neither its old lines nor its new ones");
        }
      }
      if (logstore::AppendLine(host_, "next line") != logstore::Status::kDone) {
        return fail("the game's append failed");
      }
    }
    const std::string log = testsupport::ReadBytes(host_);
    auto after = [&](const std::string& content) {
      return NormalisedBreaks(content + outside) + "next line\r\n";
    };
    auto is = [&](const std::string& content) { return log == after(content); };
    const auto found = std::find_if(candidates.begin(), candidates.end(), is);
    if (found == candidates.end()) {
      const std::string expected = after(candidates.front());
      return fail(Broken(log, allowed, outside) + ": the next append left the log " +
                  Shown(log, expected) + " where " + Shown(expected, log) +
                  (candidates.size() > 1 ? " (or another content)" : "") + " was due");
    }
    for (const testsupport::ImageFile& f : testsupport::ReadImage(dir_)) {
      // The log's lock file, where the game keeps one, is the only file beside it.
      if (f.name != "log.txt" && f.name != "log.txt-lock") {
        return fail(
            "rules (7), (8): the journal of a power cut is applied or proves nothing, "
            "yet a file was left beside the log: " +
            f.name);
      }
    }
    return Contains(allowed.whole, *found) ? Outcome::kWhole : Outcome::kCut;
  }

  // Which rule a log that is neither the old content nor the new breaks, as far as its
  // lines tell: another program's line or an acknowledged line of the game's that is not
  // there exactly once, else the mend's old-or-new rule.
  static std::string Broken(const std::string& log, const Allowed& allowed,
                            const std::string& outside) {
    auto count = [&](const std::string& line) {
      std::size_t n = 0;
      for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
        ++n;
      }
      return n;
    };
    std::vector<std::string> others = allowed.others;
    if (!outside.empty()) others.push_back(outside);
    for (const std::string& line : others) {
      if (const std::size_t n = count(line); n != 1) {
        return "rule (1): another program's line " + Shown(line) + " is there " +
               std::to_string(n) + " times";
      }
    }
    for (const std::string& line : allowed.acknowledged) {
      if (const std::size_t n = count(line); n != 1) {
        return "the acknowledged line " + Shown(line) + " is there " + std::to_string(n) + " times";
      }
    }
    return "rules (4), (6): not the old bytes nor the new";
  }

  static std::string Describe(const Image& image) {
    std::string out;
    for (const testsupport::ImageFile& f : image) {
      out += "\n    " + f.name + ": " + Shown(f.bytes);
    }
    return out;
  }

  // In memory where there is one: the syncs of thousands of recoveries cost nothing.
  testsupport::TempFolder folder_{testsupport::TempBase::kInMemory};
  std::string dir_, host_;
};

constexpr std::size_t kImagesPerMoment = 256;
constexpr std::size_t kNestedImagesPerMoment = 24;
constexpr std::size_t kNestedPerScenario = 40;
constexpr int kReportedFailures = 5;

TEST_P(SimulatedPowerCut, EveryMomentEveryImageRecovers) {
  const Scenario& s = GetParam();
  const auto began = std::chrono::steady_clock::now();
  const Recorded r = Record(s);
  ASSERT_FALSE(HasFailure());
  Totals totals;
  int failures = 0;
  std::vector<std::string> shown;  // the first images that broke a rule, and how
  auto fail = [&](const std::string& where, const std::string& what) {
    if (++failures <= kReportedFailures) shown.push_back(where + ":\n  " + what);
  };
  std::size_t nested = 0;
  for (std::size_t m = 0; m < r.moments.size(); ++m) {
    const PowerCutDisk::Moment& moment = r.moments[m];
    const Allowed allowed = AllowedAt(r, m);
    const std::vector<Image> images = ImagesAt(moment, std::min(kImagesPerMoment, s.images));
    ++totals.moments;
    totals.images += images.size();
    for (std::size_t i = 0; i < images.size(); ++i) {
      const std::string where = "cut after call " + std::to_string(m) + " (" + moment.what +
                                "; last step: " + StepName(moment.step) + "), image " +
                                std::to_string(i + 1) + " of " + std::to_string(images.size()) +
                                Describe(images[i]);
      for (bool others_first : {false, true}) {
        ++totals.recoveries;
        std::string broken;
        const Outcome outcome = Recover(images[i], allowed, others_first, &broken);
        if (outcome == Outcome::kCut) ++totals.cut;
        if (outcome == Outcome::kBroken) {
          fail(where +
                   (others_first ? "\n  (another program appended before the game started)" : ""),
               broken);
        }
      }
      // A cut in the middle of the recovery of an image that holds a journal.
      const bool journal = std::any_of(images[i].begin(), images[i].end(), [](const auto& f) {
        return f.name.starts_with("log.txt-journal");
      });
      if (!journal || nested >= std::min(kNestedPerScenario, s.images)) continue;
      ++nested;
      if (!testsupport::WriteImage(dir_, images[i])) {
        fail(where, "the image cannot be written");
        continue;
      }
      std::vector<PowerCutDisk::Moment> recovery;
      {
        PowerCutDisk disk(dir_);
        if (logstore::CreateIfMissing(host_) != logstore::Status::kDone) {
          fail(where, "the start failed");
        }
        if (!disk.model_error().empty()) fail(where, disk.model_error());
        recovery = disk.moments();
      }
      for (std::size_t n = 0; n < recovery.size(); ++n) {
        ++totals.nested_moments;
        const std::vector<Image> again =
            ImagesAt(recovery[n], std::min(kNestedImagesPerMoment, s.images));
        totals.images += again.size();
        for (std::size_t j = 0; j < again.size(); ++j) {
          ++totals.recoveries;
          std::string broken;
          const Outcome outcome = Recover(again[j], allowed, false, &broken);
          if (outcome == Outcome::kCut) ++totals.cut;
          if (outcome == Outcome::kBroken) {
            fail(where + "\n  recovery cut after call " + std::to_string(n) + " (" +
                     recovery[n].what + "; last step: " + StepName(recovery[n].step) + "), image " +
                     std::to_string(j + 1) + Describe(again[j]),
                 broken);
          }
        }
      }
    }
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - began)
                      .count();
  std::cout << s.name << ": " << totals.moments << " moments, " << totals.nested_moments
            << " moments of recoveries, " << totals.images << " images, " << totals.recoveries
            << " recoveries (" << totals.cut << " left a line cut at a sector boundary), " << ms
            << " ms\n";
  for (const std::string& image : shown) ADD_FAILURE() << image;
  EXPECT_EQ(failures, 0) << "images that broke a rule (the first " << kReportedFailures
                         << " are shown)";
}

// ---------------------------------------------------------------------------------------
// The simulated disk itself, on calls made through the table as the log code makes them.

class PowerCutDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    dir_ = folder_.path();
  }

  // The bytes of `name` in each image, sorted; "-" where the image has no such file.
  static std::vector<std::string> Files(const std::vector<Image>& images, const std::string& name) {
    std::vector<std::string> out;
    for (const Image& image : images) {
      auto it =
          std::find_if(image.begin(), image.end(), [&](const auto& f) { return f.name == name; });
      out.push_back(it == image.end() ? "-" : it->bytes);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  testsupport::TempFolder folder_;
  std::string dir_;
};

TEST_F(PowerCutDiskTest, UnsyncedSectorsHoldOldOrNewBytesAndAppendsAreCutAtSectors) {
  testsupport::WriteBytes(dir_ + "/f", std::string(1024, 'a'));
  PowerCutDisk disk(dir_);
  platform::Fd dir = platform::OpenDir(AT_FDCWD, dir_.c_str());
  platform::Fd fd = platform::OpenAt(dir.Get(), "f", O_RDWR);
  // Both sectors overwritten: each old or new on its own.
  ASSERT_TRUE(platform::WriteAt(fd.Get(), std::string(1024, 'b'), 0));
  const std::string a(512, 'a'), b(512, 'b');
  EXPECT_EQ(Files(ImagesAt(disk.moments().back(), 100), "f"),
            (std::vector<std::string>{a + a, a + b, b + a, b + b}));
  ASSERT_TRUE(platform::DataSync(fd.Get()));
  EXPECT_EQ(Files(ImagesAt(disk.moments().back(), 100), "f"), (std::vector<std::string>{b + b}));
  // An append across a sector boundary: none of it, its first sector, all of it.
  ASSERT_TRUE(platform::Truncate(fd.Get(), 500));
  ASSERT_TRUE(platform::DataSync(fd.Get()));
  platform::Fd appending = platform::OpenAt(dir.Get(), "f", O_WRONLY | O_APPEND);
  ASSERT_TRUE(platform::AppendAtEnd(appending.Get(), std::string(30, 'c')).whole);
  const std::string kept(500, 'b');
  EXPECT_EQ(
      Files(ImagesAt(disk.moments().back(), 100), "f"),
      (std::vector<std::string>{kept, kept + std::string(12, 'c'), kept + std::string(30, 'c')}));
  EXPECT_EQ(disk.model_error(), "");
}

// Wherever a power cut falls while the first game makes the lock file, what it leaves of
// the lock file opens for writing to the player's games (its maker's write permission from
// its creation on): their lock stays the lock file's, and does not fall back to the log's
// own exclusive lock, which a reader's lock could hold up.
TEST_F(PowerCutDiskTest, EveryImageOfANewLockFileOpensToItsMaker) {
  const std::string log = dir_ + "/log.txt";
  testsupport::WriteBytes(log, "first\r\n");
  ASSERT_EQ(chmod(log.c_str(), 0664), 0);
  std::vector<PowerCutDisk::Moment> moments;
  {
    PowerCutDisk disk(dir_);
    ASSERT_EQ(logstore::CreateIfMissing(log), logstore::Status::kDone);
    EXPECT_EQ(disk.model_error(), "");
    moments = disk.moments();
  }
  int lock_files = 0;
  for (const PowerCutDisk::Moment& moment : moments) {
    for (const testsupport::Image& image : testsupport::ImagesAt(moment, 100)) {
      for (const testsupport::ImageFile& f : image) {
        if (f.name != "log.txt-lock") continue;
        ++lock_files;
        EXPECT_NE(f.mode & S_IWUSR, 0u) << "after " << moment.what;
      }
    }
  }
  EXPECT_GT(lock_files, 0) << "no lock file was made";
}

TEST_F(PowerCutDiskTest, NamesLastFromTheFoldersSync) {
  PowerCutDisk disk(dir_);
  platform::Fd dir = platform::OpenDir(AT_FDCWD, dir_.c_str());
  platform::Fd fd = platform::OpenAt(dir.Get(), "new", O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_TRUE(platform::WriteAt(fd.Get(), "data", 0));
  ASSERT_TRUE(platform::DataSync(fd.Get()));
  // Its bytes are synced, its name is not.
  EXPECT_EQ(Files(ImagesAt(disk.moments().back(), 100), "new"),
            (std::vector<std::string>{"-", "data"}));
  ASSERT_TRUE(platform::Sync(dir.Get()));
  EXPECT_EQ(Files(ImagesAt(disk.moments().back(), 100), "new"), (std::vector<std::string>{"data"}));
  ASSERT_TRUE(platform::Unlink(dir.Get(), "new"));
  EXPECT_EQ(Files(ImagesAt(disk.moments().back(), 100), "new"),
            (std::vector<std::string>{"-", "data"}));
  EXPECT_EQ(disk.model_error(), "");
}

TEST_F(PowerCutDiskTest, TooManyCombinationsAreChosenTheSameOnEveryRun) {
  testsupport::WriteBytes(dir_ + "/f", std::string(12 * 512, 'a'));
  PowerCutDisk disk(dir_);
  platform::Fd dir = platform::OpenDir(AT_FDCWD, dir_.c_str());
  platform::Fd fd = platform::OpenAt(dir.Get(), "f", O_RDWR);
  ASSERT_TRUE(platform::WriteAt(fd.Get(), std::string(12 * 512, 'b'), 0));
  const std::vector<Image> images = ImagesAt(disk.moments().back(), 100);
  EXPECT_EQ(images.size(), 100u);  // of 4096
  EXPECT_EQ(ImagesAt(disk.moments().back(), 100), images);
  const std::vector<std::string> files = Files(images, "f");
  EXPECT_TRUE(Contains(files, std::string(12 * 512, 'a')));
  EXPECT_TRUE(Contains(files, std::string(12 * 512, 'b')));
  EXPECT_TRUE(Contains(files, std::string(512, 'b') + std::string(11 * 512, 'a')));
}

const std::string kStray = "first line\r\nstray\nbreak\r" + Lines(1500);

// A log with one more line, of a length that makes the log end `at` bytes into a sector.
std::string EndingAt(const std::string& log, std::size_t at) {
  std::size_t length = (at + 512 - log.size() % 512) % 512;
  if (length < 3) length += 512;
  return log + std::string(length - 2, 'y') + "\r\n";
}

// Another program appends at every step a game's append reaches.
const std::vector<LogStep> kEveryStep = {
    LogStep::kLocked,         LogStep::kLineWritten,        LogStep::kLineSynced,
    LogStep::kJournalCreated, LogStep::kJournalHalfWritten, LogStep::kJournalWritten,
    LogStep::kJournalSynced,  LogStep::kSpaceReserved,      LogStep::kRewriteHalfDone,
    LogStep::kRewriteDone,    LogStep::kLogSynced,          LogStep::kJournalCleared,
    LogStep::kJournalRemoved, LogStep::kRollbackHalfDone};

const Scenario kScenarios[] = {
    // A line that crosses a sector boundary, and two more after it.
    {"PlainAppends",
     Filler(500) + "\r\n",
     {"game line one", "game line two", "game line three"},
     {}},
    {"LastLineWithoutABreak", Filler(500), {"game line"}, {}},
    {"LastLoneCr", Filler(499) + "\r", {"game line"}, {}},
    {"OthersAppendAroundAPlainAppend",
     Filler(480) + "\r\n",
     {"game line one", "game line two"},
     {LogStep::kLocked, LogStep::kLineWritten}},
    {"MendNearTheStart", kStray, {"game line one", "game line two"}, {}},
    {"MendOfTheLastSector", Lines(1500) + "stray\nbreak\r\n", {"game line"}, {}},
    // More sectors rewritten than every combination of them can be tried.
    {"MendOfManySectors", kStray + Lines(5000), {"game line"}, {}},
    {"MendOfALogWithoutALastBreak", "first\nsecond\r\n" + Lines(900) + "last", {"game line"}, {}},
    {"MendWithOthersBeforeTheRoom", kStray, {"game line"}, {LogStep::kJournalSynced}},
    {"MendWithOthersBehindTheRoom", kStray, {"game line"}, {LogStep::kSpaceReserved}},
    {"MendWithOthersEverywhere",
     kStray,
     {"game line"},
     {LogStep::kLocked, LogStep::kJournalSynced, LogStep::kSpaceReserved, LogStep::kRewriteDone}},
    // The room crosses a sector boundary: a power cut can keep its first part alone, with
    // another program's line appended behind it afterwards.
    // Forty stray breaks: the room's first part is the old content's last 40 bytes mended.
    {"MendWithTheRoomAcrossASector",
     EndingAt("first line\r\n" + std::string(40, '\n') + Lines(1500), 500),
     {"game line"},
     {}},
    {"MendWithTheRoomAcrossASectorAndOthersAtEveryStep",
     EndingAt(kStray, 500),
     {"game line"},
     kEveryStep},
    {"MendOfAStrayBreakPast64KB",
     Lines(70000) + "stray\nbreak\r\n" + Lines(3000),
     {"game line"},
     {},
     32},
    // A rewrite of several pieces of the log's buffer (256 KB each).
    {"MendOfSeveralPieces", kStray + Lines(270000), {"game line"}, {LogStep::kRewriteHalfDone}, 8},
    {"TwoAppendsWithOthersAtEveryStep", kStray, {"game line one", "game line two"}, kEveryStep},
};

INSTANTIATE_TEST_SUITE_P(GameLog, SimulatedPowerCut, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& p) {
                           return std::string(p.param.name);
                         });

}  // namespace
