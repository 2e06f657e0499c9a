// Controls: what is placed on a form's client area, the client area itself included, with
// the bounds, visibility, font and focus they all share.
#pragma once

#include <initializer_list>

#include "widgets/component.h"
#include "widgets/fonts.h"

namespace platform {

// A rectangle in its parent's client coordinates.
struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

class Control : public Component {
 public:
  using Component::Component;

  // Places the control on its parent.
  void SetBounds(const Rect& bounds);
  Rect Bounds() const;
  // Moves the control, keeping its size.
  void SetPosition(int left, int top);
  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;

  // The control's own visibility: a shown control inside a hidden parent stays Visible()
  // and appears with the parent.
  void Show();
  void Hide();
  bool Visible() const;

  void SetFont(const Font& font);
  // Gives the control the keyboard focus.
  void SetFocus();
  // The control never takes the focus itself: Tab passes it by (a form whose focus stays on
  // its controls).
  void RefuseFocus();
  // Paints the control now, before this returns.
  void Repaint();
};

// Tab moves the focus through the controls in the order given.
void SetTabOrder(std::initializer_list<Control*> controls);

}  // namespace platform
