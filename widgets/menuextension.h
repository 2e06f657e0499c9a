// The menu bar's extension button (the arrow to the items that do not fit) gets its icon when
// it is first shown instead of when the menu bar is made.
#pragma once

class QMenuBar;
class QWidget;

namespace platform {

// Qt's menu bar, as it is made, asks the style for that icon, and reading the style's picture
// loads every image-format plugin installed (some 0.2 MB resident) to ask each whether it
// reads PNG. Between BeginMenuBar (which passes the menu bar's parent through, for its
// constructor's first argument) and EndMenuBar, the icon is a blank stand-in; EndMenuBar
// has the button take the style's icon as Qt would have given it when it is first shown.
QWidget* BeginMenuBar(QWidget* parent);
void EndMenuBar(QMenuBar& bar);

}  // namespace platform
