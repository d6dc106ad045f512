// SPDX-License-Identifier: GPL-3.0-or-later
// No Qt here: X11's headers define macros (None, Bool, Status) that clash with Qt's.
#include "platform/qt/LockKeys.h"

#if defined(FANTARO_HAVE_X11)
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#endif

namespace fantaro {

#if defined(FANTARO_HAVE_X11)
namespace {

Display* LockDisplay() {
    // One connection of our own for the whole run; opening one per query would be slow.
    static Display* display = XOpenDisplay(nullptr);
    return display;
}

bool Indicator(Display* display, const char* name, bool& on) {
    const Atom atom = XInternAtom(display, name, True);
    if (atom == 0) return false;
    Bool state = False;
    Bool exists = False;
    if (!XkbGetNamedIndicator(display, atom, nullptr, &state, nullptr, &exists) || !exists) return false;
    on = state != False;
    return true;
}

}  // namespace

LockKeyState QueryLockKeys() {
    LockKeyState s;
    Display* display = LockDisplay();
    if (display == nullptr) return s;
    const bool caps = Indicator(display, "Caps Lock", s.caps);
    const bool num = Indicator(display, "Num Lock", s.num);
    const bool scroll = Indicator(display, "Scroll Lock", s.scroll);
    s.known = caps && num && scroll;
    if (!s.known) s = LockKeyState{};
    return s;
}

bool X11DisplayReachable() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    XCloseDisplay(display);
    return true;
}
#else
LockKeyState QueryLockKeys() { return LockKeyState{}; }
bool X11DisplayReachable() { return false; }
#endif

}  // namespace fantaro
