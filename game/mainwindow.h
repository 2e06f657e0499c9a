// The main window Form1: its layout, the sign-in hooks of the game window, and the
// handlers that drive play (start-up, F2, presses on the board, the 100 ms frame).
#pragma once

#include <functional>

#include "core/board.h"
#include "game/gamestate.h"
#include "platform/canvaslabel.h"
#include "platform/controls.h"
#include "platform/form.h"
#include "platform/menu.h"
#include "platform/text.h"
#include "platform/timer.h"

namespace Unit1 {

class TForm1;

// The single main window, created by the entry point; it registers itself as it is
// built and unregisters as it is destroyed.
extern TForm1* Form1;

// The sign-in gate. When set, FormCreate asks it for the player's name (it receives the
// log path) and stops there when the answer is empty; when refusal is set, FormKeyDown
// runs it for any key while no player is signed in. Unset, start-up goes on as if a name
// had been given and PlayerName stays empty.
extern std::function<platform::Text(const platform::Text& log_file_name)> SignInGate;
extern std::function<void()> RefuseWithoutName;

// Outer size of the main window.
constexpr int kFormWidth = 835;
constexpr int kFormHeight = 563;
// Side of the board area Label1.
constexpr int kBoardArea = 505;

class TForm1 : public platform::Form, public BoardPainter {
 public:
  // Builds the window and its components (Timer1 runs from here on), then runs
  // FormCreate; an error leaving it goes to the general error report.
  TForm1();
  ~TForm1() override;

  // Puts a menu bar into the window's frame, keeping the outer size.
  void AttachMenu(platform::MainMenu* menu);

  // Components, stacked from back to front as Label2, Label3, Label1, Label4.
  platform::CanvasLabel* Label1 = nullptr;  // the board area
  platform::Label* Label2 = nullptr;        // key hints
  platform::Label* Label3 = nullptr;        // status
  platform::Label* Label4 = nullptr;        // prompt or game line
  platform::Timer* Timer1 = nullptr;

  // Handlers. Errors pass through them to whoever runs them (the platform guards every
  // event it delivers).
  void FormCreate();
  void FormKeyDown(int key, unsigned shift);
  void FormMouseDown(platform::MouseButton button, unsigned shift, int x, int y);
  void Timer1Timer();

  // BoardPainter on the board area.
  void DrawCell(std::int32_t column, std::int32_t row, Color colour, std::int32_t value) override;
  void Repaint() override;
};

}  // namespace Unit1
