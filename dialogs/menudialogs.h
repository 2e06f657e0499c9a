// The main window's menu opening the parameters dialog Form2 and the help window Form3:
// the dialogs library's side of the menu's MenuDialogs.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "dialogs/helpwindow.h"
#include "dialogs/paramsdialog.h"
#include "game/menu.h"

namespace Dialogs {

class MenuWindows : public Unit1::MenuDialogs {
 public:
  // The windows must outlive this object (or the menu's use of it).
  MenuWindows(Unit2::TForm2& params, Unit3::TForm3& help) : params_(params), help_(&help) {}
  // The help window is made by make_help when it is first shown.
  MenuWindows(Unit2::TForm2& params, std::function<Unit3::TForm3&()> make_help)
      : params_(params), make_help_(std::move(make_help)) {}
  void ShowHelp() override;
  // Writes width into Edit2 and height into Edit3; Edit1 keeps what it holds.
  void ShowParameters(std::int32_t width, std::int32_t height) override;

 private:
  Unit2::TForm2& params_;
  Unit3::TForm3* help_ = nullptr;
  std::function<Unit3::TForm3&()> make_help_;
};

}  // namespace Dialogs
