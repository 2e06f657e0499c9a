// The player sign-in gate: the name prompt in FormCreate, and the refusal that ends the
// program at the first key when no name was given. Both are ports (base/port.h): the
// program uses the real ones, tests stand in their own through ScopedOverride.
#pragma once

#include "base/port.h"
#include "text/text.h"

namespace platform {
class Form;
}  // namespace platform

namespace Unit1 {

// Asked by FormCreate once the log exists. The real gate shows the name prompt, which
// appends the sign-in line (or the no-name line) to the log at log_file_name, stores the
// answer in name and admits the player when the answer is not empty. An error (the log
// cannot be written) passes through and leaves name as it was.
class SignInGate {
 public:
  virtual ~SignInGate() = default;
  // Whether the game may be played.
  virtual bool SignIn(const platform::Text& log_file_name, platform::Text& name) = 0;
};

// Run by FormKeyDown for any key while no player is signed in. The real refusal is the
// information alert that explains why the game cannot be played (its answer ignored),
// then window closes, which ends the program. An alert that cannot be shown (its sound
// fails to open) raises before the window is closed.
class NameRefusal {
 public:
  virtual ~NameRefusal() = default;
  virtual void Refuse(platform::Form& window) = 0;
};

}  // namespace Unit1

namespace platform {
template <>
Unit1::SignInGate& Port<Unit1::SignInGate>::Real();
template <>
Unit1::NameRefusal& Port<Unit1::NameRefusal>::Real();
}  // namespace platform
