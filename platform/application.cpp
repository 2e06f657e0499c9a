#include "platform/application.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>
#include <vector>

#include "platform/form.h"
#include "platform/sessionend.h"
#include "platform/winpath.h"

namespace platform {

Application& Application::Instance() {
  static Application app;
  return app;
}

void Application::Initialize(int& argc, char** argv) {
  if (QCoreApplication::instance() == nullptr) {
    qt_app_ = new QApplication(argc, argv);
    GuardSessionEnd(qt_app_);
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

void Application::Adopt(Form* form) {
  if (main_form_ == nullptr) main_form_ = form;
}

void Application::SetTitle(const Text& title) {
  title_ = title;
  QApplication::setApplicationDisplayName(ToQString(title));
}

Text Application::ExeName() const {
  std::string host = QCoreApplication::applicationFilePath().toStdString();
  return ToWindowsPath(host).value_or(Text());
}

void Application::Run() {
  if (terminated_ || main_form_ == nullptr) return;
  main_form_->show();
  main_form_->activateWindow();
  QApplication::exec();
}

void Application::Terminate() {
  if (terminated_) return;
  terminated_ = true;
  Form::EndAllModalLoops();
  QCoreApplication::quit();
}

void Application::Shutdown() {
  ReleaseSessionEnd();
  Form::EndAllModalLoops();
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

void Application::ProcessMessages() { QCoreApplication::processEvents(); }

void Application::ResetForTests() {
  main_form_ = nullptr;
  terminated_ = false;
  title_.clear();
}

}  // namespace platform
