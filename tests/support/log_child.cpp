/*
 * Starts a program with pipes for its standard input and output and collects its end. Read the
 * output with ReadRest() before FinishChild(), which closes both pipes.
 */
#include "support/log_child.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

Child StartChild(const std::string& program, const std::vector<std::string>& args) {
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return {};
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return {};
  }
  std::string name = program;
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  argv.push_back(name.data());
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // The copies made by dup2() lack the close-on-exec flag, so the program keeps them and loses
    // the pipes' original descriptors.
    dup2(in[0], 0);
    dup2(out[1], 1);
    execv(name.c_str(), argv.data());
    _exit(127);
  }
  close(in[0]);
  // While the parent held this write end, ReadRest() would never see the end of the output.
  close(out[1]);
  if (pid < 0) {
    close(in[1]);
    close(out[0]);
    return {};
  }
  return Child{pid, in[1], out[0]};
}

int FinishChild(Child& c) {
  // Closed before the wait, so that a child reading to the end of its input can finish.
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

}  // namespace testsupport
