// Stand-ins for the sign-in gate and the refusal without a name (game/signin.h), each in
// place for its lifetime.
#pragma once

#include <functional>
#include <utility>

#include "game/signin.h"
#include "support/scoped_override.h"
#include "text/text.h"

namespace testsupport {

// Answers the prompt with a name of its own, logging nothing: a name admits the player,
// none does not, as the real prompt's answer does.
class AnswerName : public Unit1::SignInGate {
 public:
  explicit AnswerName(platform::Text name) : name_(std::move(name)) {}
  bool SignIn(const platform::Text& /*log_file_name*/, platform::Text& name) override {
    name = name_;
    return !name.empty();
  }

 private:
  platform::Text name_;
  ScopedOverride<Unit1::SignInGate> override_{*this};
};

// Asks nothing and lets the game start with the name it has (empty in a fresh state): a
// main window tested on its own. The test programs start with it in place.
class NoSignIn : public Unit1::SignInGate {
 public:
  bool SignIn(const platform::Text& /*log_file_name*/, platform::Text& /*name*/) override {
    return true;
  }

 private:
  ScopedOverride<Unit1::SignInGate> override_{*this};
};

// Counts the refusals and runs the given action for each (by default nothing happens).
class CountRefusals : public Unit1::NameRefusal {
 public:
  explicit CountRefusals(std::function<void(platform::Form&)> action = {})
      : action_(std::move(action)) {}
  void Refuse(platform::Form& window) override {
    ++refusals;
    if (action_) action_(window);
  }
  int refusals = 0;

 private:
  std::function<void(platform::Form&)> action_;
  ScopedOverride<Unit1::NameRefusal> override_{*this};
};

}  // namespace testsupport
