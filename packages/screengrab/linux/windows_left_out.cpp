#include "windows_left_out.h"

#include <X11/Xatom.h>

namespace screengrab {
namespace {

std::optional<unsigned long> cardinalProperty(Display* display, Window window, Atom name) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::optional<unsigned long> value;
    if (XGetWindowProperty(display, window, name, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                           &remaining, &data) == Success &&
        data && type == XA_CARDINAL && format == 32 && items == 1) {
        value = *reinterpret_cast<const unsigned long*>(data);
    }
    if (data) XFree(data);
    return value;
}

void setCardinal(Display* display, Window window, Atom name, unsigned long value) {
    XChangeProperty(display, window, name, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&value), 1);
}

}  // namespace

WindowsLeftOut::WindowsLeftOut(XConnection& connection, const std::set<Window>& windows)
    : _display(connection.display()),
      _opacity(XInternAtom(_display, "_NET_WM_WINDOW_OPACITY", False)) {
    for (const Window window : windows) {
        _kept.push_back({window, cardinalProperty(_display, window, _opacity)});
        setCardinal(_display, window, _opacity, 0);
    }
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
