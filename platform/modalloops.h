// The nested message loops of the modal windows now showing. Forms open and close them;
// the application object ends them all when the program ends, without knowing forms.
#pragma once

class QEventLoop;

namespace platform {

// Registers a modal window's loop while it runs, and removes it when it has ended.
void OpenModalLoop(QEventLoop& loop);
void CloseModalLoop(QEventLoop& loop);

// Ends every modal loop (the program is ending).
void EndAllModalLoops();

}  // namespace platform
