// The main window's menu MainMenu1 and its three commands: help (F1), parameters (F5)
// and exit (Alt+F4). Opening either dialog stops the game; exit logs the closing line.
#pragma once

#include <cstdint>

#include "widgets/menu.h"

namespace Unit1 {

// The window the menu belongs to, as the menu sees it; the main window implements it.
class MenuWindow {
 public:
  virtual ~MenuWindow() = default;
  // Puts a menu bar into the window's frame, keeping the outer size.
  virtual void AttachMenu(platform::MainMenu* menu) = 0;
  // Repaints the whole window at once.
  virtual void Repaint() = 0;
  // The window's key handler, given a key as if it had been pressed.
  virtual void FormKeyDown(int key, unsigned shift) = 0;
  // Closes the window, which ends the program.
  virtual void CloseWindow() = 0;
};

// The menu, in display order: N1 "Параметры" { N3, N6 (separator), N4 }, N5 "Справка" { N2 }.
extern platform::MainMenu* MainMenu1;
extern platform::MenuItem* N1;
extern platform::MenuItem* N3;
extern platform::MenuItem* N6;
extern platform::MenuItem* N4;
extern platform::MenuItem* N5;
extern platform::MenuItem* N2;

// The windows the menu opens, as the menu sees them. The dialogs library, which builds
// on this one, implements it; the entry point hands one to the menu once it has created
// Form2 and Form3.
class MenuDialogs {
 public:
  virtual ~MenuDialogs() = default;
  // Shows the help window modally.
  virtual void ShowHelp() = 0;
  // Fills the width and height edits of the parameters dialog, then shows it modally.
  virtual void ShowParameters(std::int32_t width, std::int32_t height) = 0;
};

// The dialogs the commands open; nullptr restores the start-up choice, which opens no
// window (a main window tested on its own).
void SetMenuDialogs(MenuDialogs* dialogs);

// Builds MainMenu1 and puts it into the window's frame (the outer size stays).
void CreateMainMenu(MenuWindow& form);

// "Вызов справки" (F1): repaint, the made-up F1 key to FormKeyDown, state "Стоп",
// the help window shown modally, repaint.
void N2Click();
// "Вызов параметров" (F5): as N2Click, but fills the width and height edits from the
// parameters in force and shows the parameters dialog.
void N3Click();
// "Выход" (Alt+F4): appends the closing line to the game log, then closes the window.
void N4Click();

}  // namespace Unit1
