// A service that tests may stand in for: one of the system (the clocks, the drives, the
// program's location, directory search, the log's system calls and its steps, the
// keyboard's state, sound, message boxes, modal loops, the application object) or one of
// the game's own (the sign-in gate and the refusal without a name, game/signin.h). The
// program always reaches the service through Port<Service>::Get(); tests replace it for a
// scope with ScopedOverride (tests/support/scoped_override.h), which puts the previous one
// back.
//
// Each service's own source file defines its real implementation as the specialization
//   template <> Service& platform::Port<Service>::Real() { static RealService s; return s; }
// and its header declares that specialization after the class.
#pragma once

#include <utility>

namespace platform {

template <class Service>
class Port {
 public:
  static Service& Get() { return *Current(); }

  // Puts `stand_in` in place (nullptr: the real one) and returns what was in place.
  static Service* Replace(Service* stand_in) {
    return std::exchange(Current(), stand_in != nullptr ? stand_in : &Real());
  }

 private:
  static Service& Real();
  static Service*& Current() {
    static Service* current = &Real();
    return current;
  }
};

}  // namespace platform
