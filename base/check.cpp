/*
 * Prints the broken rule to standard error, then aborts without running destructors or exit
 * handlers.
 */
#include "base/check.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

void AssertionFailed(const char* condition, const char* why, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: assertion failed: %s (%s)\n", file, line, condition, why);
  std::abort();
}

}  // namespace platform
