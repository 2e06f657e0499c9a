// For the widget layer's tests: the Qt objects behind the program's components, so that
// QTest can press and read real widgets. The program itself never includes this header.
#pragma once

#include <QAction>
#include <QImage>
#include <QWidget>

#include "widgets/qtwidgets.h"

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
auto QtOf(const C& component) -> decltype(QtOf(&component)) {
  return QtOf(&component);
}

// The canvas of a board area.
inline Canvas& CanvasOf(const CanvasLabel& label) { return QtOf(&label)->GetCanvas(); }

// A picture's pixels, and a picture of an image's.
inline QImage ImageOf(const Picture& picture) { return Native::ImageOf(picture); }
inline Picture PictureOf(const QImage& image) { return Native::PictureOf(image); }

}  // namespace platform
