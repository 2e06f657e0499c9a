// The program's entry: creates the forms in order and runs the message loop.
#include "dialogs/helpwindow.h"
#include "dialogs/menudialogs.h"
#include "dialogs/paramsdialog.h"
#include "dialogs/splashwindow.h"
#include "game/gamestate.h"
#include "game/mainwindow.h"
#include "widgets/accessibility.h"
#include "widgets/application.h"

using namespace platform::literals;

int main(int argc, char** argv) {
  auto& app = platform::Application::Instance();
  // 1. The application object.
  app.Initialize(argc, argv);
  // What screen readers read of the windows.
  platform::InstallAccessibility();
  // 2. The main window; its FormCreate runs inside the creation (Timer1 already runs).
  app.CreateForm<Unit1::TForm1>();
  // 3. Form2, the parameters dialog.
  Unit2::Form2 = app.CreateForm<Unit2::TForm2>();
  // 4. Form3, the help window (its caption from the defaults, the game's name now). It is
  // made when it is first shown: its text box and pictures (some 0.7 MB) are not needed
  // before.
  const platform::Text help_game_name = Unit1::GameName();
  auto make_help = [&app, help_game_name]() -> Unit3::TForm3& {
    Unit3::Form3 = app.CreateForm<Unit3::TForm3>(help_game_name);
    return *Unit3::Form3;
  };
  // The menu of the main window opens them.
  Dialogs::MenuWindows menu_windows(*Unit2::Form2, make_help);
  Unit1::SetMenuDialogs(&menu_windows);
  // 5. Form4, the splash window, shows itself for three seconds as it is created.
  app.CreateForm<Unit4::TForm4>();
  // 6. The application title (the caption of the general error report).
  app.SetTitle("Игра в 15"_ansi);
  // 7. The message loop, until the main window closes.
  app.Run();
  app.Shutdown();
  Unit1::SetMenuDialogs(nullptr);
  return 0;
}
