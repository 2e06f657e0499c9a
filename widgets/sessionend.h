// The end of the desktop session under the program: the connection to the display breaks,
// or the session sends SIGTERM, SIGHUP or SIGINT. Either way the program ends at once,
// from its event loop, with a one-line message on standard error and a non-zero exit
// status, and writes nothing more to its log: like closing the main window by its title
// bar, with no closing line.
#pragma once

class QCoreApplication;

namespace platform {

// Guards the program's own application object app (tests, which make their own, go
// without); name is the program's own, for the message on a signal (Qt's application name
// is kept empty for the window titles). From here on:
// - an exit() that the platform calls while the application object lives (Qt's X plugin
//   does so when the display connection breaks) ends the process at once with that
//   status, before any exit handler can destroy windows or Qt's globals under the event
//   loop that is still running;
// - SIGTERM, SIGHUP and SIGINT are taken by a handler that only writes the signal's
//   number into a pipe; the event loop reads it and ends the program there with status
//   128 + the signal's number, as shells report a death by that signal. A signal that
//   was ignored at start (nohup, a background job) stays ignored.
void GuardSessionEnd(QCoreApplication* app, const char* name);

// The program's own orderly shutdown has begun: an exit() from here on is its own and
// runs every exit handler as usual.
void ReleaseSessionEnd();

}  // namespace platform
