// Windows that follow a change of their screen's scale on Wayland.
#pragma once

namespace platform {

// On Wayland, Qt 6.4 takes a window's scale from an output only when the window enters it:
// when the output's own scale changes under the window (`swaymsg output X scale 2`), the
// window goes on drawing at the old scale and the compositor enlarges its picture. From
// this call on, a shown window whose scale is not its screen's gets a new surface, which
// takes the screen's scale, at once or, while a modal window or a menu is open, once it
// has closed. Each window is renewed once for each scale of its screen. Elsewhere (X11,
// offscreen) windows follow their screen by themselves, and this does nothing.
void FollowScreenScales();

}  // namespace platform
