/*
 * Saves each window's own _NET_WM_WINDOW_OPACITY, sets it to 0 for the object's lifetime, and on
 * destruction puts it back, or deletes it where the window had none.
 */
#include "windows_left_out.h"

#include <X11/Xatom.h>

#include "window_tree.h"

namespace screengrab {
namespace {

void setCardinal(Display* display, Window window, Atom name, unsigned long value) {
    XChangeProperty(display, window, name, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&value), 1);
}

}  // namespace

WindowsLeftOut::WindowsLeftOut(XConnection& connection, const std::set<Window>& windows)
    : _display(connection.display()),
      _opacity(XInternAtom(_display, "_NET_WM_WINDOW_OPACITY", False)) {
    for (const Window window : windows) {
        // The old value is read before it is overwritten.
        _kept.push_back({window, cardinal(_display, window, _opacity)});
        setCardinal(_display, window, _opacity, 0);
    }
    // Flushed so the changes reach the server now, not with some later request.
    XFlush(_display);
}

WindowsLeftOut::~WindowsLeftOut() {
    for (const Kept& kept : _kept) {
        if (kept.opacity) {
            setCardinal(_display, kept.window, _opacity, *kept.opacity);
        } else {
            XDeleteProperty(_display, kept.window, _opacity);
        }
    }
    XFlush(_display);
}

}  // namespace screengrab
