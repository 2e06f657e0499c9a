// The widget layer's own types, the base of all: a component (a control, a timer, a menu
// item, a media player) stands for one object of the window system underneath, which only
// the widget layer sees. The two live and die together: destroying either destroys the
// other, and a component goes with the component that owns it.
#pragma once

namespace platform {

// The widget layer's link to a component's window-system object (widgets/qtwidgets.h).
class Native;

class Component {
 public:
  // A component of no window of its own (a media player), destroyed with owner; with no
  // owner, destroyed only by whoever made it.
  explicit Component(Component* owner);
  // A component for the object the link stands for (made by the widget layer).
  explicit Component(Native* native);
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  virtual ~Component();

 private:
  friend class Native;
  Native* native_ = nullptr;
};

}  // namespace platform
