#include "widgets/canvaslabel.h"

#include "widgets/qtwidgets.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include "widgets/errorreport.h"

namespace platform {

namespace {

MouseButton ButtonOf(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton:
      return MouseButton::Left;
    case Qt::RightButton:
      return MouseButton::Right;
    case Qt::MiddleButton:
      return MouseButton::Middle;
    default:
      return MouseButton::Other;
  }
}

}  // namespace

qt::CanvasLabel::CanvasLabel(QWidget* parent, int width, int height)
    : QWidget(parent), canvas_(width, height) {
  setFixedSize(width, height);
  setFocusPolicy(Qt::NoFocus);
  // Every paint covers its whole rectangle from the surface; nothing is erased first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  hide();
}

Canvas& qt::CanvasLabel::GetCanvas() {
  FollowScale();
  return canvas_;
}

void qt::CanvasLabel::FollowScale() {
  const double ratio = devicePixelRatioF();
  if (ratio == canvas_.Scale()) return;
  canvas_.SetScale(ratio);
  update();
}

void qt::CanvasLabel::showEvent(QShowEvent* event) {
  FollowScale();
  QWidget::showEvent(event);
}

void qt::CanvasLabel::Repaint() {
  FollowScale();
  canvas_.ControlRepaint(rect());
  canvas_.TakeChanged();
  repaint();
}

void qt::CanvasLabel::Flush() {
  const QRect changed = canvas_.TakeChanged();
  if (!changed.isEmpty()) update(changed);
}

void qt::CanvasLabel::paintEvent(QPaintEvent* event) {
  FollowScale();
  QPainter painter(this);
  const QRect r = event->rect();
  const double scale = canvas_.Scale();
  if (scale == 1.0) {
    // Rectangle by rectangle, each one the clip: where a control above covers part of the
    // board (the main window's fourth label covers its last column), the region is not one
    // rectangle, and Qt then fills the image span by span on a pool of threads that keep
    // some 0.6 MB each instead of copying it.
    for (const QRect& part : event->region()) {
      painter.setClipRect(part);
      painter.drawImage(part.topLeft(), canvas_.Image(), part);
    }
    return;
  }
  // The image's own pixels, one to one onto the screen's: no smoothing.
  const QRect source = canvas_.ImageRect(r);
  painter.drawImage(QPointF(source.x() / scale, source.y() / scale), canvas_.Image(), source);
}

void qt::CanvasLabel::mousePressEvent(QMouseEvent* event) { MouseDown(*event); }

// Qt delivers the second press of a double click as a double-click event only.
void qt::CanvasLabel::mouseDoubleClickEvent(QMouseEvent* event) { MouseDown(*event); }

void qt::CanvasLabel::MouseDown(const QMouseEvent& event) {
  if (!on_mouse_down) return;
  const QPoint at = event.position().toPoint();
  const MouseButton button = ButtonOf(event.button());
  const unsigned shift = ShiftOf(event.modifiers());
  auto handler = on_mouse_down;
  Guarded([&] { handler(button, shift, at.x(), at.y()); });
}

// ---- The board area as the program sees it

CanvasLabel::CanvasLabel(Control* parent, int width, int height)
    : Control(Native::For(new qt::CanvasLabel(Native::WidgetOf(parent), width, height))),
      on_mouse_down(Impl().on_mouse_down) {}
qt::CanvasLabel& CanvasLabel::Impl() const { return ImplOf<qt::CanvasLabel>(*this); }
Surface& CanvasLabel::GetCanvas() { return Impl().GetCanvas(); }
void CanvasLabel::Repaint() { Impl().Repaint(); }
void CanvasLabel::Flush() { Impl().Flush(); }

}  // namespace platform
