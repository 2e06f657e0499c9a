// The main window Form1: its layout and the handlers that drive play (start-up, F2,
// presses on the board, the 100 ms frame).
#pragma once

#include "core/board.h"
#include "game/gamestate.h"
#include "game/menu.h"
#include "text/text.h"
#include "widgets/canvaslabel.h"
#include "widgets/controls.h"
#include "widgets/form.h"
#include "widgets/menu.h"
#include "widgets/timer.h"

namespace Unit1 {

class TForm1;

// The single main window, created by the entry point; it registers itself as it is
// built and unregisters as it is destroyed.
extern TForm1* Form1;

// Outer size of the main window.
constexpr int kFormWidth = 835;
constexpr int kFormHeight = 563;
// Side of the board area Label1.
constexpr int kBoardArea = 505;

class TForm1 : public platform::Form, public BoardPainter, public MenuWindow {
 public:
  // Builds the window and its components (Timer1 runs from here on), then runs
  // FormCreate; an error leaving it goes to the general error report.
  TForm1();
  ~TForm1() override;

  // MenuWindow: the menu bar in the window's frame (the outer size kept), and closing.
  void AttachMenu(platform::MainMenu* menu) override;
  void CloseWindow() override { Close(); }

  // Components, stacked from back to front as Label2, Label3, Label1, Label4.
  platform::CanvasLabel* Label1 = nullptr;  // the board area
  platform::Label* Label2 = nullptr;        // key hints
  platform::Label* Label3 = nullptr;        // status
  platform::Label* Label4 = nullptr;        // prompt or game line
  platform::Timer* Timer1 = nullptr;

  // Handlers. Errors pass through them to whoever runs them (the widget layer guards every
  // event it delivers).
  void FormCreate();
  void FormKeyDown(int key, unsigned shift) override;
  void FormMouseDown(platform::MouseButton button, unsigned shift, int x, int y);
  void Timer1Timer();

  // BoardPainter on the board area; Repaint serves the menu too.
  void DrawCell(std::int32_t column, std::int32_t row, Color colour, std::int32_t value) override;
  void Repaint() override;

 private:
  // What a screen reader hears of the board area, and its press on a tile.
  void ReadBoardAloud();
};

}  // namespace Unit1
