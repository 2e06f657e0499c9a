/*
 * Shows the menu's two dialogs modally.
 */
#include "dialogs/menudialogs.h"

#include "text/text.h"

namespace Dialogs {

void MenuWindows::ShowHelp() {
  // Null only after the make_help constructor, so later calls reuse the window made here.
  if (help_ == nullptr) help_ = &make_help_();
  help_->ShowModal();
}

void MenuWindows::ShowParameters(std::int32_t width, std::int32_t height) {
  params_.Edit2->SetText(platform::IntToStr(width));
  params_.Edit3->SetText(platform::IntToStr(height));
  params_.ShowModal();
}

}  // namespace Dialogs
