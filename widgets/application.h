// The application object: start-up, title, the executable's path, the message loop.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/port.h"
#include "text/text.h"

namespace platform {

class Form;
class QtApplication;
class QtTexts;

// The program has one (Port<Application>::Real()); a test puts a fresh one in place for its
// own scope, so that no main form or end of the program outlives it.
class Application {
 public:
  static Application& Instance();

  Application() = default;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Creates the Qt application object when none exists yet (tests make their own) and
  // guards it against the end of the session (widgets/sessionend.h). Loads Qt's own
  // texts in Russian, the program's language, and gives every window the program's icon,
  // for the application object either way. When no display can be reached, says so in
  // one line on standard error, naming the display, and ends the program with status 1.
  void Initialize(int& argc, char** argv);

  // Creates a form and makes the first form created the main form.
  template <class F, class... Args>
  F* CreateForm(Args&&... args) {
    auto* form = new F(std::forward<Args>(args)...);
    Adopt(form);
    return form;
  }
  void Adopt(Form* form);
  Form* MainForm() const { return main_form_; }
  // Takes a window built at run time into the application's keeping: it lives until the
  // program ends and is destroyed with the application.
  void Own(Form* form) { owned_.push_back(form); }

  // The application's title: the general error report uses it as its caption. The desktop
  // knows the program by its desktop entry and WM_CLASS, not by this title.
  const Text& Title() const { return title_; }
  void SetTitle(const Text& title);

  // Full path of the executable in its Windows form, in the program folder (see
  // programfolder.h): the log lives beside it.
  Text ExeName() const;

  // The program's name on the desktop: its desktop entry and WM_CLASS.
  static constexpr char kDesktopName[] = "kletograd";
  // Its name as a person reads it (UTF-8), as its desktop entry gives it in Russian.
  static constexpr char kProgramName[] = "Клетоград";

  // Shows the main form and runs the message loop until the main form is closed.
  void Run();

  // Destroys every window, then the Qt application object; the entry point calls it
  // before returning, while Qt's own globals still exist. Nothing else destroys them:
  // never an exit handler (the application object outlives every exit but this one). On
  // Wayland it ends the program, with status 0, once the windows are gone.
  void Shutdown();

  // Ends the program: every modal loop ends as if cancelled and the message loop stops.
  void Terminate();
  bool Terminated() const { return terminated_; }

 private:
  Form* main_form_ = nullptr;
  Text title_;
  bool terminated_ = false;
  std::vector<Form*> owned_;
  // The command line that Qt gets; it must outlive the Qt application object.
  std::vector<std::string> qt_args_;
  std::vector<char*> qt_argv_;
  int qt_argc_ = 0;
  // Owned, but deleted only by Shutdown: a smart pointer in this static object would
  // have exit handlers destroy it.
  QtApplication* qt_app_ = nullptr;
  QtTexts* qt_texts_ = nullptr;
};
template <>
Application& Port<Application>::Real();

}  // namespace platform
