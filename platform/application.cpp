#include "platform/application.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>
#include <QWidget>
#include <QWindow>
#include <vector>

#include "platform/modalloops.h"
#include "platform/programfolder.h"
#include "platform/sessionend.h"

namespace platform {

template <>
Application& Port<Application>::Real() {
  static Application app;
  return app;
}

Application& Application::Instance() { return Port<Application>::Get(); }

void Application::Initialize(int& argc, char** argv) {
  // Before anything can change the current folder, which argv[0] may be relative to.
  LocateProgram(argc > 0 ? argv[0] : nullptr);
  if (QCoreApplication::instance() == nullptr) {
    // Qt's window titles on X11 get " — <display name>" appended, and an empty one becomes
    // the application's name, which Qt takes from argv[0]. Our windows show exactly their
    // captions: no display name is ever set, and Qt gets an empty argv[0] so that the name
    // it falls back on is empty. The program's name reaches the desktop through WM_CLASS
    // instead: "-name" gives its instance part, and the class part is taken from the
    // application name once, when the first window is made (below).
    qt_args_ = {std::string(), "-name", kDesktopName};
    for (int i = 1; i < argc; ++i) qt_args_.emplace_back(argv[i]);
    for (std::string& arg : qt_args_) qt_argv_.push_back(arg.data());
    qt_argv_.push_back(nullptr);
    qt_argc_ = static_cast<int>(qt_args_.size());
    qt_app_ = new QApplication(qt_argc_, qt_argv_.data());
    GuardSessionEnd(qt_app_, kDesktopName);
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopName));
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
      QCoreApplication::setApplicationName(QString::fromLatin1(kDesktopName));
      QWindow probe;
      probe.create();  // fixes WM_CLASS for every window to come
    }
    QCoreApplication::setApplicationName(QString());  // empty: argv[0] is empty
  }
  if (qt_texts_ == nullptr) {
    // Qt's own texts (the context menus of edits and memos, for one) in Russian; the
    // program's own captions are its own texts and stay as they are.
    qt_texts_ = new QTranslator(QCoreApplication::instance());
    if (qt_texts_->load(QStringLiteral("qtbase_ru"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
      QCoreApplication::installTranslator(qt_texts_);
    }
  }
  // Closing a form must not end the program by itself: only the main form does.
  QApplication::setQuitOnLastWindowClosed(false);
}

void Application::Adopt(QWidget* form) {
  if (main_form_ == nullptr) main_form_ = form;
}

// Only our own texts show the title: a Qt display name would be appended to every
// window's title by the window system integration.
void Application::SetTitle(const Text& title) { title_ = title; }

Text Application::ExeName() const { return ProgramExeName(); }

void Application::Run() {
  if (terminated_ || main_form_ == nullptr) return;
  main_form_->show();
  main_form_->activateWindow();
  QApplication::exec();
}

void Application::Terminate() {
  if (terminated_) return;
  terminated_ = true;
  EndAllModalLoops();
  QCoreApplication::quit();
}

void Application::Shutdown() {
  ReleaseSessionEnd();
  EndAllModalLoops();
  main_form_ = nullptr;
  owned_.clear();  // destroyed below with every other window
  // Windows owned by another window go with their owner; guarded pointers skip them.
  std::vector<QPointer<QWidget>> windows;
  for (QWidget* window : QApplication::topLevelWidgets()) windows.emplace_back(window);
  for (auto& window : windows) delete window.data();
  qt_texts_ = nullptr;  // a child of the application object
  delete qt_app_;
  qt_app_ = nullptr;
}

}  // namespace platform
