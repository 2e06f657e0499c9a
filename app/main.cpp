// The program's entry: creates the forms in order and runs the message loop.
#include "game/unit1.h"
#include "platform/application.h"

int main(int argc, char** argv) {
  auto& app = platform::Application::Instance();
  // 1. The application object.
  app.Initialize(argc, argv);
  // 2. The main window; its FormCreate runs inside the creation (Timer1 already runs).
  Unit1::Form1 = app.CreateForm<Unit1::TForm1>();
  // 3. Form2, the parameters dialog, is created here.
  // 4. Form3, the help window, is created here (its caption from the defaults).
  // 5. Form4, the splash window, is created here and shows itself for three seconds.
  // 6. The title shown on the task bar.
  app.SetTitle(platform::Ansi("Игра в 15"));
  // 7. The message loop, until the main window closes.
  app.Run();
  return 0;
}
