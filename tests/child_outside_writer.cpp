// Helper program of the file-system test: another program that appends to the game log the
// way a shell's `>>` does, and the check of the log once everyone is done. Modes:
//   slow ID STOP DELAY_US   appends 64 KB lines to its standard output, each with one
//                           write(2) whose source pages arrive one at a time, DELAY_US apart
//                           (userfaultfd): the write takes long and others see it part by
//                           part, as from a disk under load
//   fast ID STOP            appends short lines to its standard output, one write(2) each,
//                           a millisecond apart
//   held ID DIR ROUNDS      ROUNDS rounds, each once the file DIR/start-R exists (R the
//                           round): appends a short line that ends in a lone LF, then a
//                           64 KB line whose write stops after its first page until the
//                           file DIR/go-R exists, and says so by the file DIR/held-R:
//                           whatever another program does meanwhile sees the line begun
//                           and not finished
//   check LOG WRITER...     checks the log against what each writer wrote; a WRITER is
//                           slow:ID:COUNT, fast:ID:COUNT, held:ID:COUNT or
//                           game:PREFIX:RESULTS (a file of "i rc" lines, as
//                           tests/child_gamelog's play mode writes)
// The slow and quick writers run until the file STOP exists. All write whole lines only,
// and say on standard error how many they wrote ("lines N"). Some of their lines end in a
// lone LF, which the game's next append mends into CR LF. The standard output must be
// open for appending.
// Exit codes: 0 done (check: nothing lost, torn, duplicated or added), 1 bad use or a
// failed check, 77 the mode cannot run here (no userfaultfd).
#include <fcntl.h>
#include <linux/userfaultfd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kSlowLine = 64 * 1024;  // bytes of a slow line with its CR LF
constexpr long kPage = 4096;

bool Stopped(const char* stop) { return access(stop, F_OK) == 0; }

// A writer's lines: the slow writer's are 64 KB, the held writer's every second one.
bool LongLine(const std::string& writer, long n) {
  return writer[0] == 's' || (writer[0] == 'h' && n % 2 == 1);
}

// The content of line n of a writer (without its break): a head that names it, then
// letters that depend on n and the place, so that any piece of it is checkable.
std::string Content(const std::string& writer, long n) {
  std::string text = writer + " " + std::to_string(n) + " ";
  const std::size_t size =
      LongLine(writer, n) ? kSlowLine - 2 : text.size() + static_cast<std::size_t>(n * 7919 % 3000);
  for (std::size_t k = text.size(); k < size; ++k) {
    text.push_back(static_cast<char>('a' + (static_cast<std::size_t>(n) + k) % 26));
  }
  return text;
}

// Every fourth slow line, every fifth quick one and every short held one ends in a lone
// LF, a break to mend.
bool EndsInLoneLf(const std::string& writer, long n) {
  if (writer[0] == 'h') return n % 2 == 0;
  return writer[0] == 's' ? n % 4 == 3 : n % 5 == 4;
}

std::string Line(const std::string& writer, long n) {
  return Content(writer, n) + (EndsInLoneLf(writer, n) ? "\n" : "\r\n");
}

bool AppendingOutput() {
  const int flags = fcntl(1, F_GETFL);
  return flags >= 0 && (flags & O_APPEND) != 0;
}

int Finish(long lines, int rc) {
  std::fprintf(stderr, "lines %ld\n", lines);
  return rc;
}

// Appends one line in one write(2); false when the write was short or failed.
bool WriteWhole(const char* data, std::size_t size) {
  ssize_t n;
  do {
    n = write(1, data, size);
  } while (n < 0 && errno == EINTR);
  if (n != static_cast<ssize_t>(size)) {
    std::fprintf(stderr, "write: %zd of %zu bytes (%s)\n", n, size, std::strerror(errno));
    return false;
  }
  return true;
}

int Fast(const std::string& writer, const char* stop) {
  long n = 0;
  for (; !Stopped(stop); ++n) {
    const std::string line = Line(writer, n);
    if (!WriteWhole(line.data(), line.size())) return Finish(n, 1);
    usleep(1000);
  }
  return Finish(n, 0);
}

// Waits, a minute at most, until the file is there.
void WaitForFile(const std::string& path) {
  for (int i = 0; i < 60000 && access(path.c_str(), F_OK) != 0; ++i) usleep(1000);
}

// A userfaultfd that also serves faults taken inside the kernel (write(2) copying from the
// buffer): root may have one, or anyone where the system allows it.
int KernelFaultsFd() {
  int fd = static_cast<int>(syscall(SYS_userfaultfd, O_CLOEXEC | O_NONBLOCK));
  if (fd < 0) {
    const int dev = open("/dev/userfaultfd", O_RDWR | O_CLOEXEC);
    if (dev >= 0) {
      fd = ioctl(dev, USERFAULTFD_IOC_NEW, O_CLOEXEC | O_NONBLOCK);
      close(dev);
    }
  }
  if (fd < 0) return -1;
  uffdio_api api{};
  api.api = UFFD_API;
  if (ioctl(fd, UFFDIO_API, &api) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A buffer whose pages are missing until a feeder thread hands them over, one at a time:
// a write(2) from it copies what it has, waits for the next page, and so on.
class SlowSource {
 public:
  // Whether it could be set up; the reason is on standard error when not.
  bool Start(long delay_us) {
    delay_us_ = delay_us;
    uffd_ = KernelFaultsFd();
    if (uffd_ < 0) {
      std::fprintf(stderr, "skipped: no userfaultfd that serves the kernel's faults (%s)\n",
                   std::strerror(errno));
      return false;
    }
    void* mapped =
        mmap(nullptr, kSlowLine, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return false;
    area_ = static_cast<char*>(mapped);
    uffdio_register reg{};
    reg.range.start = reinterpret_cast<unsigned long long>(area_);
    reg.range.len = kSlowLine;
    reg.mode = UFFDIO_REGISTER_MODE_MISSING;
    if (ioctl(uffd_, UFFDIO_REGISTER, &reg) != 0) {
      std::fprintf(stderr, "skipped: userfaultfd register: %s\n", std::strerror(errno));
      return false;
    }
    feeder_ = std::thread([this] { Feed(); });
    return true;
  }

  ~SlowSource() {
    done_.store(true);
    if (feeder_.joinable()) feeder_.join();
  }

  // Appends the line in one write(2). With a hold, the write stops once its first page is
  // in: the feeder creates the file `held` and waits for the file `go` before going on.
  bool Write(const std::string& line, const std::string& held = {}, const std::string& go = {}) {
    std::memcpy(source_, line.data(), line.size());
    held_ = held;
    go_ = go;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // Every page missing again: the write waits for each one.
    return madvise(area_, kSlowLine, MADV_DONTNEED) == 0 && WriteWhole(area_, line.size());
  }

 private:
  void Feed() {
    while (!done_.load()) {
      pollfd p{uffd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      uffd_msg msg{};
      if (read(uffd_, &msg, sizeof msg) != sizeof msg) continue;
      if (msg.event != UFFD_EVENT_PAGEFAULT) continue;
      const auto base = reinterpret_cast<unsigned long long>(area_);
      const auto page = msg.arg.pagefault.address & ~static_cast<unsigned long long>(kPage - 1);
      if (page > base && !held_.empty()) Hold();
      usleep(static_cast<useconds_t>(delay_us_));
      uffdio_copy copy{};
      copy.dst = page;
      copy.src = reinterpret_cast<unsigned long long>(source_) + (page - base);
      copy.len = kPage;
      (void)ioctl(uffd_, UFFDIO_COPY, &copy);  // EEXIST: the page came in meanwhile
    }
  }

  // Says that the write is held, and waits to be let go.
  void Hold() {
    std::fclose(std::fopen(held_.c_str(), "w"));
    WaitForFile(go_);
    held_.clear();
  }

  long delay_us_ = 0;
  int uffd_ = -1;
  char* area_ = nullptr;
  char source_[kSlowLine];
  std::string held_, go_;
  std::atomic<bool> done_{false};
  std::thread feeder_;
};

int Slow(const std::string& writer, const char* stop, long delay_us) {
  static SlowSource source;
  if (!source.Start(delay_us)) return 77;
  long n = 0;
  for (; !Stopped(stop); ++n) {
    if (!source.Write(Line(writer, n))) return Finish(n, 1);
  }
  return Finish(n, 0);
}

// Rounds, each begun once DIR/start-R exists (R the round): a short line that ends in a
// lone LF, then a 64 KB line held after its first page (see SlowSource::Write) until
// DIR/go-R; DIR/held-R says it is held.
int Held(const std::string& writer, const std::string& dir, long rounds) {
  static SlowSource source;
  if (!source.Start(0)) return 77;
  long n = 0;
  for (long r = 0; r < rounds; ++r) {
    const std::string round = std::to_string(r);
    WaitForFile(dir + "/start-" + round);
    const std::string stray = Line(writer, n);
    if (!WriteWhole(stray.data(), stray.size())) return Finish(n, 1);
    ++n;
    if (!source.Write(Line(writer, n), dir + "/held-" + round, dir + "/go-" + round)) {
      return Finish(n, 1);
    }
    ++n;
  }
  return Finish(n, 0);
}

// ---------------------------------------------------------------------------------------
// The check

enum class Break { kCrLf, kLf, kCr, kNone };

struct Piece {
  std::string_view text;
  Break end;
};

// The log cut at every break: CR LF, lone LF, lone CR.
std::vector<Piece> Pieces(std::string_view log) {
  std::vector<Piece> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (log[i] != '\r' && log[i] != '\n') continue;
    Break end = Break::kLf;
    std::size_t next = i + 1;
    if (log[i] == '\r') {
      if (next < log.size() && log[next] == '\n') {
        end = Break::kCrLf;
        ++next;
      } else {
        end = Break::kCr;
      }
    }
    pieces.push_back({log.substr(start, i - start), end});
    start = next;
    i = next - 1;
  }
  if (start < log.size()) pieces.push_back({log.substr(start), Break::kNone});
  return pieces;
}

// Piece i's offset in the log, with the heads and breaks of the pieces around it.
std::string Around(std::string_view log, const std::vector<Piece>& pieces, std::size_t i) {
  static const char* const kBreaks[] = {"CR LF", "LF", "CR", "no break"};
  std::string out = "at byte " + std::to_string(pieces[i].text.data() - log.data()) + ":";
  for (std::size_t k = i > 2 ? i - 2 : 0; k < pieces.size() && k <= i + 2; ++k) {
    const Piece& p = pieces[k];
    out += std::string(k == i ? " [" : " \"") + std::string(p.text.substr(0, 24)) +
           (p.text.size() > 24 ? "..." : "") + (k == i ? "]" : "\"") + " " +
           kBreaks[static_cast<int>(p.end)] + ",";
  }
  return out;
}

// One writer: its lines, and what the check found of each.
struct Writer {
  std::string name;
  bool game = false;
  long count = 0;              // lines written (outside) or appended (game)
  std::vector<bool> expected;  // for a game: the append was acknowledged
  std::vector<int> whole;      // whole copies found
  std::vector<int> heads;      // pieces that begin like the line but are not it
  long failed = 0;             // game appends that reported a failure
  long mended = 0;             // lone-LF lines that now end in CR LF
  long bad_break = 0;          // a line ended otherwise than it was written or mended
  long out_of_order = 0;
  long last_seen = -1;
};

bool ReadResults(const std::string& path, Writer& w) {
  std::ifstream in(path);
  if (!in) return false;
  long i = 0;
  int rc = 0;
  while (in >> i >> rc) {
    if (i != w.count) return false;
    w.expected.push_back(rc == 0);
    if (rc != 0) ++w.failed;
    ++w.count;
  }
  return true;
}

int Check(const std::string& log_path, int argc, char** argv) {
  std::ifstream in(log_path, std::ios::binary);
  if (!in) return 1;
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  std::vector<Writer> writers;
  for (int a = 0; a < argc; ++a) {
    std::string spec = argv[a];
    const auto c1 = spec.find(':');
    const auto c2 = spec.find(':', c1 + 1);
    if (c1 == std::string::npos || c2 == std::string::npos) return 1;
    const std::string kind = spec.substr(0, c1);
    Writer w;
    if (kind == "game") {
      w.name = spec.substr(c1 + 1, c2 - c1 - 1);
      w.game = true;
      if (!ReadResults(spec.substr(c2 + 1), w)) return 1;
    } else if (kind == "slow" || kind == "fast" || kind == "held") {
      w.name = kind + spec.substr(c1 + 1, c2 - c1 - 1);
      w.count = std::atol(spec.c_str() + c2 + 1);
      w.expected.assign(static_cast<std::size_t>(w.count), true);
    } else {
      return 1;
    }
    w.whole.assign(static_cast<std::size_t>(w.count), 0);
    w.heads.assign(static_cast<std::size_t>(w.count), 0);
    writers.push_back(std::move(w));
  }

  long empty = 0, foreign = 0, lines = 0, torn_shown = 0;
  std::string first_foreign, first_empty;
  const std::vector<Piece> pieces = Pieces(log);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const Piece& p = pieces[i];
    ++lines;
    if (p.text.empty()) {
      // Where it is and what stands around it, so that a rare one can be told apart.
      if (empty++ == 0) first_empty = Around(log, pieces, i);
      continue;
    }
    if (p.text == "first line" && lines == 1) continue;  // the seed
    bool known = false;
    for (Writer& w : writers) {
      const std::string_view name = w.name;
      if (p.text.size() <= name.size() + 1 || p.text.substr(0, name.size()) != name ||
          p.text[name.size()] != ' ') {
        continue;
      }
      const long n = std::atol(std::string(p.text.substr(name.size() + 1, 20)).c_str());
      if (n < 0 || n >= w.count) continue;
      known = true;
      const auto at = static_cast<std::size_t>(n);
      const std::string whole = w.game ? w.name + " " + std::to_string(n) : Content(w.name, n);
      if (p.text != whole) {
        if (w.heads[at]++ == 0 && ++torn_shown <= 5) {
          std::printf("  %s line %ld is broken after %zu of its %zu bytes\n", w.name.c_str(), n,
                      p.text.size(), whole.size());
        }
        break;
      }
      ++w.whole[at];
      if (n <= w.last_seen) ++w.out_of_order;
      w.last_seen = n;
      // A game line ends in CR LF; another program's ends as written, or in CR LF once a
      // lone LF was mended; the last line of all may still lack its break only if written so.
      const bool lone_lf = !w.game && EndsInLoneLf(w.name, n);
      if (p.end == Break::kCrLf && lone_lf) ++w.mended;
      if (p.end != Break::kCrLf && !(lone_lf && p.end == Break::kLf)) ++w.bad_break;
      break;
    }
    if (!known) {
      if (foreign == 0) first_foreign = std::string(p.text.substr(0, 60));
      ++foreign;
    }
  }

  bool ok = foreign == 0 && empty == 0;
  long total_written = 0, total_lost = 0, total_torn = 0, total_dup = 0;
  for (const Writer& w : writers) {
    long written = 0, lost = 0, torn = 0, dup = 0, failed_present = 0;
    for (long n = 0; n < w.count; ++n) {
      const auto at = static_cast<std::size_t>(n);
      const int found = w.whole[at] + w.heads[at];
      if (!w.expected[at]) {
        if (found > 0) ++failed_present;
        continue;
      }
      ++written;
      if (found == 0) ++lost;
      if (w.heads[at] > 0 && w.whole[at] == 0) ++torn;
      if (found > 1) dup += found - 1;
    }
    std::printf(
        "  %-8s written %6ld  lost %ld  torn %ld  duplicated %ld  failed %ld%s  mended %ld  "
        "bad breaks %ld  out of order %ld\n",
        w.name.c_str(), written, lost, torn, dup, w.failed,
        failed_present > 0 ? " (in the log anyway!)" : "", w.mended, w.bad_break, w.out_of_order);
    ok = ok && lost == 0 && torn == 0 && dup == 0 && failed_present == 0 && w.bad_break == 0 &&
         w.out_of_order == 0;
    total_written += written;
    total_lost += lost;
    total_torn += torn;
    total_dup += dup;
  }
  std::printf(
      "  total    written %6ld  lost %ld  torn %ld  duplicated %ld  empty lines %ld  "
      "pieces of no writer %ld\n",
      total_written, total_lost, total_torn, total_dup, empty, foreign);
  if (foreign > 0) std::printf("  first piece of no writer: \"%s\"\n", first_foreign.c_str());
  if (empty > 0) std::printf("  first empty line: %s\n", first_empty.c_str());
  std::printf("RESULT written=%ld lost=%ld torn=%ld duplicated=%ld empty=%ld foreign=%ld\n",
              total_written, total_lost, total_torn, total_dup, empty, foreign);
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 1;
  const std::string mode = argv[1];
  if (mode == "check") return Check(argv[2], argc - 3, argv + 3);
  if (mode != "slow" && mode != "fast" && mode != "held") return 1;
  if (!AppendingOutput()) {
    std::fprintf(stderr, "the standard output must be open for appending (>>)\n");
    return 1;
  }
  const std::string writer = mode + argv[2];
  if (mode == "fast" && argc == 4) return Fast(writer, argv[3]);
  if (mode == "slow" && argc == 5) return Slow(writer, argv[3], std::atol(argv[4]));
  if (mode == "held" && argc == 5) return Held(writer, argv[3], std::atol(argv[4]));
  return 1;
}
