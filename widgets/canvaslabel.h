// The board area: a fixed-size control showing a drawing surface of its own size.
#pragma once

#include <functional>

#include "widgets/control.h"
#include "widgets/keys.h"
#include "widgets/surface.h"

namespace platform {

namespace qt {
class CanvasLabel;
}  // namespace qt

// Drawing goes to the surface; Flush() shows what changed. When the window system asks
// for a repaint (uncovered, restored, resized) the control shows the surface as it is,
// so the picture survives; only Repaint() turns it white. Hidden until shown; never
// takes the focus. The surface draws at the screen's own scale, and when that changes
// (the window moved to another screen, the screen's scale changed) draws its picture
// again at the new one before it is next shown.
class CanvasLabel : public Control {
 public:
  CanvasLabel(Control* parent, int width, int height);

  Surface& GetCanvas();

  // The control's explicit repaint: the whole surface turns white (with the pen kept and
  // the brush and font reset) and the control is painted before this returns.
  void Repaint();
  // Schedules a paint of the part of the surface that changed since the last flush.
  void Flush();

  // Press of any mouse button (the second press of a double click too), with the
  // modifier keys (ShiftState) and the position on the surface.
  std::function<void(MouseButton button, unsigned shift, int x, int y)>& on_mouse_down;

 private:
  qt::CanvasLabel& Impl() const;
};

}  // namespace platform
