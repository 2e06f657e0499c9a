// The program's entry: creates the four forms in order and runs the message loop.
#include "platform/application.h"
#include "platform/form.h"

int main(int argc, char** argv) {
  auto& app = platform::Application::Instance();
  app.Initialize(argc, argv);
  auto* form = app.CreateForm<platform::Form>();
  form->SetOuterSize(835, 563);
  form->SetScreenCentred(true);
  app.SetTitle(platform::Ansi("Игра в 15"));
  app.Run();
  return 0;
}
