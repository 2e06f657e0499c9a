// The main window's unit compiled as the game library compiles it (tests/CMakeLists.txt),
// as it is or with one thing added: an include of Qt at its top, or a call of a member
// that the Qt object behind a control has, at its end. Neither compiles above the widget
// layer: Qt's headers are not reachable there, and the controls are the widget layer's
// own types.
#ifdef ADD_QT_INCLUDE
#include <QWidget>
#endif

#include "game/mainwindow.cpp"

#ifdef ADD_QT_MEMBER_CALL
namespace Unit1 {
void MoveTheKeyHints() { Form1->Label2->move(504, 0); }
}  // namespace Unit1
#endif
