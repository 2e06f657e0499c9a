/*
 * Passes each call on to the QWidget behind the control. Bounds and visibility are read from that
 * widget every time, so no copy here can go stale.
 */
#include "widgets/control.h"

#include "widgets/qtwidgets.h"

namespace platform {

QWidget* Native::WidgetOf(const Control* control) {
  // Gives null for a null control. The cast is unchecked, so a Control may only stand for a
  // QWidget.
  return static_cast<QWidget*>(ObjectOf(control));
}

namespace {
QWidget& WidgetOf(const Control& control) { return *Native::WidgetOf(&control); }
}  // namespace

void Control::SetBounds(const Rect& bounds) {
  WidgetOf(*this).setGeometry(bounds.left, bounds.top, bounds.width, bounds.height);
}

Rect Control::Bounds() const {
  const QRect r = WidgetOf(*this).geometry();
  return Rect{r.x(), r.y(), r.width(), r.height()};
}

void Control::SetPosition(int left, int top) { WidgetOf(*this).move(left, top); }
int Control::Left() const { return WidgetOf(*this).x(); }
int Control::Top() const { return WidgetOf(*this).y(); }
int Control::Width() const { return WidgetOf(*this).width(); }
int Control::Height() const { return WidgetOf(*this).height(); }

void Control::Show() { WidgetOf(*this).show(); }
void Control::Hide() { WidgetOf(*this).hide(); }
// isVisible() would also turn false whenever a parent is hidden.
bool Control::Visible() const { return !WidgetOf(*this).isHidden(); }

void Control::SetFont(const Font& font) { WidgetOf(*this).setFont(QtFont(font)); }
void Control::SetFocus() { WidgetOf(*this).setFocus(); }
void Control::RefuseFocus() { WidgetOf(*this).setFocusPolicy(Qt::NoFocus); }
void Control::Repaint() { WidgetOf(*this).repaint(); }

void SetTabOrder(std::initializer_list<Control*> controls) {
  QWidget* previous = nullptr;
  for (Control* control : controls) {
    QWidget* widget = Native::WidgetOf(control);
    // Qt links two widgets at a time: A, B, C become A to B, then B to C.
    if (previous != nullptr) QWidget::setTabOrder(previous, widget);
    previous = widget;
  }
}

}  // namespace platform
