// For the widget layer's tests: the Qt objects behind the program's components, so that
// QTest can press and read real widgets. The program itself never includes this header.
#pragma once

#include <QAction>
#include <QImage>
#include <QWidget>
#include <memory>
#include <type_traits>

#include "widgets/canvas.h"
#include "widgets/canvaslabel.h"
#include "widgets/component.h"
#include "widgets/control.h"
#include "widgets/controls.h"
#include "widgets/edits.h"
#include "widgets/form.h"
#include "widgets/maskedit.h"
#include "widgets/menu.h"
#include "widgets/picture.h"
#include "widgets/qtwidgets.h"
#include "widgets/timer.h"

namespace platform {

// The Qt object of a component, as the most specific Qt class the widget layer makes for it.
inline QWidget* QtOf(const Control* c) { return Native::WidgetOf(c); }
inline qt::Form* QtOf(const Form* c) { return static_cast<qt::Form*>(Native::WidgetOf(c)); }
inline qt::Label* QtOf(const Label* c) { return static_cast<qt::Label*>(Native::WidgetOf(c)); }
inline qt::ColumnLabel* QtOf(const ColumnLabel* c) {
  return static_cast<qt::ColumnLabel*>(Native::WidgetOf(c));
}
inline qt::Button* QtOf(const Button* c) { return static_cast<qt::Button*>(Native::WidgetOf(c)); }
inline qt::BitBtn* QtOf(const BitBtn* c) { return static_cast<qt::BitBtn*>(Native::WidgetOf(c)); }
inline qt::Image* QtOf(const Image* c) { return static_cast<qt::Image*>(Native::WidgetOf(c)); }
inline qt::Edit* QtOf(const Edit* c) { return static_cast<qt::Edit*>(Native::WidgetOf(c)); }
inline qt::UpDown* QtOf(const UpDown* c) { return static_cast<qt::UpDown*>(Native::WidgetOf(c)); }
inline qt::Memo* QtOf(const Memo* c) { return static_cast<qt::Memo*>(Native::WidgetOf(c)); }
inline qt::MaskEdit* QtOf(const MaskEdit* c) {
  return static_cast<qt::MaskEdit*>(Native::WidgetOf(c));
}
inline qt::MainMenu* QtOf(const MainMenu* c) {
  return static_cast<qt::MainMenu*>(Native::WidgetOf(c));
}
inline qt::CanvasLabel* QtOf(const CanvasLabel* c) {
  return static_cast<qt::CanvasLabel*>(Native::WidgetOf(c));
}
inline QAction* QtOf(const MenuItem* c) { return static_cast<QAction*>(Native::ObjectOf(c)); }
inline qt::Timer* QtOf(const Timer* c) { return static_cast<qt::Timer*>(Native::ObjectOf(c)); }
template <class C>
requires std::is_base_of_v<Component, C>
auto QtOf(const C& component) -> decltype(QtOf(&component)) { return QtOf(&component); }
template <class C>
auto QtOf(const std::unique_ptr<C>& component) -> decltype(QtOf(component.get())) {
  return QtOf(component.get());
}

// The canvas of a board area.
inline Canvas& CanvasOf(const CanvasLabel& label) { return QtOf(&label)->GetCanvas(); }

// A picture's pixels, and a picture of an image's.
inline QImage ImageOf(const Picture& picture) { return Native::ImageOf(picture); }
inline Picture PictureOf(const QImage& image) { return Native::PictureOf(image); }

}  // namespace platform
