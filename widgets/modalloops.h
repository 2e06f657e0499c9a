// The nested message loops of the modal windows now showing. Forms open and close them;
// the application object ends them all when the program ends, without knowing forms.
#pragma once

#include "base/port.h"

class QEventLoop;

namespace platform {

class Form;

// Registers a modal window's loop while it runs, and removes it when it has ended.
void OpenModalLoop(QEventLoop& loop);
void CloseModalLoop(QEventLoop& loop);

// Ends every modal loop (the program is ending).
void EndAllModalLoops();

// Runs the nested loop of a modal window that has just been shown. The real one runs the
// loop until the window closes; tests stand in scripts that drive the window instead, so
// that no test blocks on one.
class ModalLoop {
 public:
  virtual ~ModalLoop() = default;
  virtual void Run(Form& form, QEventLoop& loop) = 0;
};
template <>
ModalLoop& Port<ModalLoop>::Real();

}  // namespace platform
