// A seed for a test's randomness. A fresh one each run, so that runs try different
// inputs; GAME_TEST_SEED=<number> in the environment gives a seed back to replay a failure.
// For as long as it lives, every failure of the test names the seed and how to replay it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

namespace testsupport {

class TestSeed {
 public:
  TestSeed();
  TestSeed(const TestSeed&) = delete;
  TestSeed& operator=(const TestSeed&) = delete;

  std::uint32_t value() const { return value_; }
  operator std::uint32_t() const { return value_; }

 private:
  std::uint32_t value_;
  ::testing::ScopedTrace trace_;
};

// The seed that GAME_TEST_SEED gives, or a fresh one from the system's random source.
std::uint32_t ChooseSeed();

}  // namespace testsupport
