// Helper process for the window title test, run on a real X server. Starts the way the
// program does, then shows in turn: the main window with its empty caption, the main
// window after its first tick, the parameters dialog, the help window, a message box and
// the alert. For each it prints "window <what> <X window id>" and waits for a line on
// standard input (the test reads the title meanwhile); "done" ends the run.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <iostream>
#include <string>

#include "dialogs/helpwindow.h"
#include "dialogs/paramsdialog.h"
#include "game/mainwindow.h"
#include "support/sign_in.h"
#include "text/text.h"
#include "utils/alertdialog.h"
#include "widgets/application.h"
#include "widgets/messagebox.h"
#include "widgets/qtaccess.h"
#include "widgets/timer.h"

using namespace platform::literals;

namespace {

// Lets the title reach the X server, reports the window and waits for the go-ahead.
void Report(const char* what, QWidget* window) {
  const auto id = static_cast<unsigned long>(window->winId());
  QCoreApplication::processEvents();
  QGuiApplication::sync();
  std::cout << "window " << what << ' ' << id << std::endl;
  std::string line;
  if (!std::getline(std::cin, line)) std::exit(3);
}

// Reports the modal window that `find` gives as soon as it is shown, then closes it with
// `close`; polls from inside the window's own modal loop.
void ReportWhenShown(const char* what, const std::function<QWidget*()>& find,
                     const std::function<void(QWidget*)>& close) {
  auto* poll = new QTimer;
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, [=] {
    QWidget* window = find();
    if (window == nullptr || !window->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    Report(what, window);
    close(window);
  });
  poll->start();
}

QWidget* VisibleMessageBox() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (qobject_cast<QMessageBox*>(w) != nullptr && w->isVisible()) return w;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  auto& app = platform::Application::Instance();
  app.Initialize(argc, argv);
  app.SetTitle("Игра в 15"_ansi);
  testsupport::AnswerName ann("Ann"_ansi);

  auto* main_window = app.CreateForm<Unit1::TForm1>();
  main_window->Timer1->SetEnabled(false);
  platform::QtOf(main_window)->show();
  Report("main-empty", platform::QtOf(main_window));
  main_window->Timer1->Fire();
  Report("main", platform::QtOf(main_window));

  auto* params = app.CreateForm<Unit2::TForm2>();
  platform::QtOf(params)->show();
  Report("params", platform::QtOf(params));
  platform::QtOf(params)->hide();

  auto* help = app.CreateForm<Unit3::TForm3>();
  platform::QtOf(help)->show();
  Report("help", platform::QtOf(help));
  platform::QtOf(help)->hide();

  ReportWhenShown("box", VisibleMessageBox,
                  [](QWidget* box) { static_cast<QMessageBox*>(box)->done(0); });
  platform::MessageBoxA("Ширина поля должна быть от 3 до 10"_ansi, "Ввод ширины поля"_ansi,
                        platform::MB_OK);

  ReportWhenShown(
      "alert", []() -> QWidget* { return platform::QtOf(Utils::AlertForm); },
      [](QWidget* alert) { alert->close(); });
  Utils::AlertDialog("Игра в "_ansi, "Проверка"_ansi, 2);

  std::cout << "done" << std::endl;
  app.Shutdown();
  return 0;
}
