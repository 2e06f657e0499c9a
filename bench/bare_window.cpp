// A bare Qt window: what the game's start-up time and memory are measured against. The
// same Qt, the same platform plugin, one empty top-level widget.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("bare"));
  window.resize(640, 480);
  window.show();
  return QApplication::exec();
}
