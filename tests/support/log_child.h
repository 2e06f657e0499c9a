// The log tests' helper program (tests/child_gamelog.cpp) as a child process, with pipes
// on its standard input and output.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

struct Child {
  pid_t pid = -1;
  int to_child = -1;    // its stdin
  int from_child = -1;  // its stdout
};

// Starts the program with these arguments; a pid of -1 when it cannot be started.
Child StartChild(const std::string& program, const std::vector<std::string>& args);

// Waits for the child; its exit code, or 128 + the signal that ended it.
int FinishChild(Child& c);

// What is left to read from a descriptor, to its end.
std::string ReadRest(int fd);

}  // namespace testsupport
