// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace fantaro {

// The keyboard's lock states, where the window system can tell them.
struct LockKeyState {
    bool known = false;  // false: the platform cannot tell, show nothing
    bool caps = false;
    bool num = false;
    bool scroll = false;
};

// Queries the X server named by DISPLAY. Unknown elsewhere (offscreen, Wayland without X).
[[nodiscard]] LockKeyState QueryLockKeys();

}  // namespace fantaro

namespace fantaro {

// Whether an X server answers at DISPLAY. Qt aborts the process when it cannot reach the
// display it was told to use, so start-up asks first.
[[nodiscard]] bool X11DisplayReachable();

}  // namespace fantaro
