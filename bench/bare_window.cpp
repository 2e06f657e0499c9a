// A bare Qt window: what the game's start-up time and memory are measured against. The
// same Qt, the same platform plugin, and what the game's main window is made of: a menu
// bar, four labels and a timer that fires every 100 ms.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("bare"));
  window.menuBar()->addMenu(QStringLiteral("Игра"))->addAction(QStringLiteral("Новая игра"));
  auto* panel = new QWidget(&window);
  auto* column = new QVBoxLayout(panel);
  QLabel* labels[4];
  for (QLabel*& label : labels) {
    label = new QLabel(QStringLiteral("Игра в 15"), panel);
    column->addWidget(label);
  }
  window.setCentralWidget(panel);
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout,
                   [&] { labels[3]->setText(QStringLiteral("Тик %1").arg(++ticks)); });
  timer.start(100);
  window.resize(640, 480);
  window.show();
  return QApplication::exec();
}
