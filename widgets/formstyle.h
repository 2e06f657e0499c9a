// The kinds of forms: their border styles and the frame each draws around the client
// area, and a form's modal result before it has one.
#pragma once

namespace platform {

enum class BorderStyle { Sizeable, Dialog, None };

// Sizes of the window frame around the client area, as on the classic Windows desktop;
// outer sizes in the program are client size plus these.
struct FrameMetrics {
  int left = 0, top = 0, right = 0, bottom = 0;
};
FrameMetrics FrameOf(BorderStyle style, bool has_menu);

// A form's modal result: none yet, or the answer it closed with, as a message box answers
// (IDOK, IDCANCEL, IDYES, IDNO of messagebox.h).
inline constexpr int kNoModalResult = 0;

}  // namespace platform
