/*
 * Starts a child with posix_spawn, talks to it over two pipes and collects its exit status. The
 * constructor sets pid_ only when the spawn worked, and Wait, Kill and Terminate return at once
 * without it. Whichever waitpid call collects the child fills status_; from then on no signal is
 * sent, since the system may give the number to another process. RunCommand builds on ReadLine and
 * Wait and leaves a child that still runs to the destructor.
 */
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace testsupport {
namespace {

// The result points into the strings of texts, so they must stay alive and unchanged until the
// spawn is done. The closing null marks the end of the array for posix_spawn.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

Process::Process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 int dir_fd) {
  int to_child[2] = {-1, -1}, from_child[2] = {-1, -1};
  // Close-on-exec keeps the original pipe ends out of the child, while the copies dup2 makes on 0
  // and 1 stay open. Otherwise the child would hold a write end of its own input and never see
  // that input end.
  if (pipe2(to_child, O_CLOEXEC) != 0) return;
  if (pipe2(from_child, O_CLOEXEC) != 0) {
    close(to_child[0]);
    close(to_child[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
  posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
  if (dir_fd >= 0) posix_spawn_file_actions_addfchdir_np(&actions, dir_fd);
  std::vector<std::string> args = argv, vars = env;
  std::vector<char*> arg_ptrs = Pointers(args), env_ptrs = Pointers(vars);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0].c_str(), &actions, nullptr, arg_ptrs.data(), env_ptrs.data()) ==
      0) {
    pid_ = pid;
  }
  posix_spawn_file_actions_destroy(&actions);
  // With its own copy of the child's write end still open, the parent would never meet the end of
  // the output in ReadLine.
  close(to_child[0]);
  close(from_child[1]);
  in_ = to_child[1];
  out_ = from_child[0];
  signal(SIGPIPE, SIG_IGN);  // a child that ended must not end the test with it
}

Process::~Process() {
  Kill();
  CloseFd(in_);
  CloseFd(out_);
}

std::optional<std::string> Process::ReadLine(std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The buffer is searched before the clock is read, so a line already received comes back even
    // with no time left. From "ab\ncd" this call gives "ab", and "cd" waits for the rest of its
    // line.
    const std::size_t nl = buffer_.find('\n');
    if (nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0 || out_ < 0) return std::nullopt;
    pollfd p{out_, POLLIN, 0};
    const int rc = poll(&p, 1, static_cast<int>(left.count()));
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0) return std::nullopt;
    char chunk[4096];
    const ssize_t n = read(out_, chunk, sizeof chunk);
    if (n <= 0) return std::nullopt;
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

bool Process::WriteLine(const std::string& line) {
  const std::string text = line + "\n";
  return in_ >= 0 && write(in_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

std::optional<int> Process::Wait(std::chrono::milliseconds timeout) {
  if (status_ || pid_ <= 0) return status_;
  WaitFor(
      [this] {
        // WaitFor tests before it looks at the clock, so a timeout of zero still makes one check
        // without blocking.
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
        return status_.has_value();
      },
      timeout);
  return status_;
}

void Process::Kill() {
  if (pid_ <= 0 || status_) return;
  kill(pid_, SIGKILL);
  int status = 0;
  if (waitpid(pid_, &status, 0) == pid_) status_ = status;
}

void Process::Terminate(std::chrono::milliseconds timeout) {
  if (pid_ <= 0 || status_) return;
  kill(pid_, SIGTERM);
  if (!Wait(timeout)) Kill();
}

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& changes,
                                         const std::vector<std::string>& removed) {
  // An entry without '=' counts as a name in full, because substr then takes the whole string.
  const auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e, name = name_of(entry);
    bool replaced = false;
    for (const std::string& c : changes) replaced = replaced || name_of(c) == name;
    for (const std::string& r : removed) replaced = replaced || r == name;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), changes.begin(), changes.end());
  return env;
}

std::optional<std::string> RunCommand(const std::vector<std::string>& argv,
                                      const std::vector<std::string>& env,
                                      std::chrono::milliseconds timeout) {
  Process process(argv, env);
  if (!process.Started()) return std::nullopt;
  std::string output;
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    std::optional<std::string> line = process.ReadLine(left);
    if (!line) break;
    output += *line + "\n";
  }
  std::optional<int> status = process.Wait(std::chrono::milliseconds(5000));
  if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) return std::nullopt;
  return output;
}

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  // For "/a:/b" the entries start at 0 and 3; at then becomes 6, past the size of 5, and the loop
  // ends.
  for (std::size_t at = 0; at <= dirs.size();) {
    std::size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(at, end - at) + "/" + name;
    if (!candidate.empty() && candidate[0] == '/' && access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    at = end + 1;
  }
  return {};
}

}  // namespace testsupport
