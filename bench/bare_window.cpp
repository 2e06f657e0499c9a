// A bare Qt window: what the game's start-up time and memory are measured against. The
// same Qt, the same platform plugin, one empty top-level widget; with the argument "text",
// a label with one line of text instead, so that it loads the fonts and the text shaping
// that any window with words in it needs.
#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <memory>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const bool text = argc > 1 && QString::fromLocal8Bit(argv[1]) == QStringLiteral("text");
  std::unique_ptr<QWidget> window =
      text ? std::make_unique<QLabel>(QStringLiteral("Игра в 15")) : std::make_unique<QWidget>();
  window->setWindowTitle(QStringLiteral("bare"));
  window->resize(640, 480);
  window->show();
  return QApplication::exec();
}
