// The log store's steps, reported to a function for the length of a scope.
#pragma once

#include <functional>
#include <utility>

#include "logstore/internal/logsteps.h"

namespace testsupport {

class OnLogStep : public platform::LogSteps {
 public:
  explicit OnLogStep(std::function<void(platform::LogStep)> f) : f_(std::move(f)) {}
  void Reached(platform::LogStep step) override { f_(step); }

 private:
  std::function<void(platform::LogStep)> f_;
};

}  // namespace testsupport
