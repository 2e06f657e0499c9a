// Forms: top-level windows with Windows-style outer sizes, a client area, modal showing
// with a nested loop, and close requests that take effect after the handler returns.
#pragma once

#include <functional>

#include "text/text.h"
#include "widgets/color.h"
#include "widgets/control.h"
#include "widgets/formstyle.h"
#include "widgets/keys.h"
#include "widgets/messagebox.h"

namespace platform {

class Button;
class MainMenu;
namespace qt {
class Form;
}  // namespace qt

class Form : public Control {
 public:
  explicit Form(BorderStyle style = BorderStyle::Sizeable);
  ~Form() override;

  // The client area: every control is a child of it and placed in client coordinates.
  Control* Client() const { return client_; }

  void SetOuterSize(int width, int height);
  void SetClientSize(int width, int height);
  int OuterWidth() const;
  int OuterHeight() const;
  int ClientWidth() const;
  int ClientHeight() const;
  BorderStyle Style() const;

  void SetCaption(const Text& caption);
  Text Caption() const;
  // Background colour of the client area.
  void SetColor(Color colour);

  // A menu bar sits in the frame above the client area.
  void SetMenuBar(MainMenu* menu);
  MainMenu* MenuBar() const { return menu_; }

  // The default button: Enter anywhere in the form presses it, unless the focused
  // control is a button (then Enter presses that one).
  void SetDefaultButton(Button* button);
  Button* DefaultButton() const { return default_button_; }

  // Centres the outer rectangle on the primary screen, now and at every showing.
  void SetScreenCentred(bool on);

  // Makes the form a splash window: no frame, and kept out of task bars and window
  // switchers (_NET_WM_WINDOW_TYPE_SPLASH on X11). Wayland has no such type: there the
  // window goes by the program's name, not by its caption. Call before the form is first
  // shown.
  void MakeSplash();

  // Shows the form modally in a nested message loop; returns the modal result.
  int ShowModal();

  // For a hidden form that will not show again: lets go of the copy of its pixels kept
  // for the window system (on X11 a shared-memory image of the window's size). The window
  // itself stays; were it shown again, it would be drawn afresh.
  void ReleaseScreenCopy();
  // The answer the form closes with (kNoModalResult while it is open); a handler may set
  // it before it closes the form.
  int ModalResult() const;
  void SetModalResult(int result);

  // Requests the form to close. In a modal loop the loop ends after the running
  // handler has returned; otherwise the form closes now. Either way the close
  // handler runs once, then the form is hidden. Closing the main form ends the program.
  void Close();

  // A close request from the desktop (the close box, the window manager's Alt+F4, a task
  // bar's "close") calls Close(), except one that comes while the player holds Alt: a
  // window manager takes Alt+F4 for itself and sends a close request, but the Alt press
  // has reached the program first. Such a request is the key Alt+F4, and runs the menu
  // item with that shortcut when the form has one (widgets/altkey.h says when Alt counts).

  // The handlers live with the window-system object, which runs them; these name them.
  // The close handler (OnClose); may be replaced or cleared by any handler.
  std::function<void()>& on_close;
  // Key-down handler: virtual-key code (keys.h) and held modifiers. Tab and Shift+Tab
  // without Ctrl or Alt are taken by focus navigation and never reach it.
  std::function<void(int key, unsigned shift)>& on_key_down;

  // Whether a close has been requested and not yet carried out (in a modal loop: the
  // loop is ending).
  bool Closing() const;

 private:
  qt::Form& Impl() const;

  Control* client_ = nullptr;
  MainMenu* menu_ = nullptr;
  Button* default_button_ = nullptr;
};

}  // namespace platform
