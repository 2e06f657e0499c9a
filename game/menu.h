// The main window's menu MainMenu1 and its three commands: help (F1), parameters (F5)
// and exit (Alt+F4). Opening either dialog stops the game; exit logs the closing line.
#pragma once

#include "platform/edits.h"
#include "platform/form.h"

class QAction;

namespace Unit1 {

class TForm1;

// The menu, in display order: N1 "Параметры" { N3, N6 (separator), N4 }, N5 "Справка" { N2 }.
extern platform::MainMenu* MainMenu1;
extern QAction* N1;
extern QAction* N3;
extern QAction* N6;
extern QAction* N4;
extern QAction* N5;
extern QAction* N2;

// The parameters dialog and the help window as the menu sees them. They live in the
// dialogs library, which builds on this one, so the entry point fills these in once it
// has created Form2 and Form3. A command whose window is missing skips showing it.
struct MenuDialogs {
  platform::Form* params = nullptr;         // Form2
  platform::Edit* params_width = nullptr;   // Form2's Edit2
  platform::Edit* params_height = nullptr;  // Form2's Edit3
  platform::Form* help = nullptr;           // Form3
};
extern MenuDialogs Dialogs;

// Builds MainMenu1 and puts it into the window's frame (the outer size stays).
void CreateMainMenu(TForm1& form);

// "Вызов справки" (F1): repaint, the made-up F1 key to FormKeyDown, state "Стоп",
// the help window shown modally, repaint.
void N2Click();
// "Вызов параметров" (F5): as N2Click, but fills the width and height edits from the
// parameters in force and shows the parameters dialog.
void N3Click();
// "Выход" (Alt+F4): appends the closing line to the game log, then closes the window.
void N4Click();

}  // namespace Unit1
