// The Alt key as the whole program knows it. A window manager keeps Alt+F4 for itself and
// sends a close request; the program reads a request that comes while the player holds Alt
// as the key Alt+F4. Alt counts wherever the program's windows have the keyboard: its
// forms, and the menus and popups open over them, which take the keys while they are open.
#pragma once

#include <chrono>
#include <optional>

#include "base/port.h"

namespace platform {

// What the window system says about the keyboard, and how long a release still counts.
class KeyboardState {
 public:
  virtual ~KeyboardState() = default;
  // Whether Alt is down at this moment, as the window system says it (X11 and Wayland
  // do); none where there is no window system to ask.
  virtual std::optional<bool> AltDownNow() = 0;
  // A quick Alt+F4 can have Alt released before the window manager's request comes in:
  // for this long after the release a request still counts as Alt+F4. Longer than a window
  // manager needs to turn an F4 press into a request, even on a busy machine; shorter than
  // a player needs to let go of Alt and then reach a close box.
  virtual std::chrono::milliseconds GraceAfterAltRelease() = 0;
};
template <>
KeyboardState& Port<KeyboardState>::Real();

// Watches Alt's presses and releases on every window of the program, popups included,
// from now on (again after a new Qt application object). Forms call it.
void WatchAltKey();

// Whether a close request coming now is the key Alt+F4: the window system says Alt is
// down; or Alt's press reached one of the program's windows and neither its release nor
// a later key or click without Alt has; or it was released within the grace. A press
// that a close request has already used (UseAltPress) counts only while the window
// system still says Alt is down.
bool AltHeldForClose();

// The close request that came now has taken the Alt press: its release arms nothing.
void UseAltPress();

}  // namespace platform
