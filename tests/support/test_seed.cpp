/*
 * Picks the seed from the environment or the random device and puts it into a trace that lives as
 * long as the TestSeed.
 */
#include "support/test_seed.h"

#include <cerrno>
#include <cstdlib>
#include <random>
#include <string>

namespace testsupport {

std::uint32_t ChooseSeed() {
  if (const char* given = std::getenv("GAME_TEST_SEED"); given != nullptr && *given != '\0') {
    char* end = nullptr;
    errno = 0;
    const unsigned long long seed = std::strtoull(given, &end, 10);
    // A number with trailing characters, or one above 32 bits, fails the test, which then goes on
    // with a fresh seed.
    if (errno == 0 && *end == '\0' && seed <= 0xFFFFFFFFull)
      return static_cast<std::uint32_t>(seed);
    ADD_FAILURE() << "GAME_TEST_SEED is not a number from 0 to 4294967295: " << given;
  }
  return std::random_device{}();
}

TestSeed::TestSeed()
    : value_(ChooseSeed()),
      trace_(__FILE__, __LINE__,
             "random seed " + std::to_string(value_) +
                 "; replay it with GAME_TEST_SEED=" + std::to_string(value_)) {}

}  // namespace testsupport
