#pragma once

#include <xcb/xcb.h>

#include <functional>

class QWindow;

namespace quorvel::host {

// The keyboard for windows kept out of the window manager: no manager gives them
// the focus, so the program takes it when one of them is activated and hands it
// back to the window that had it once they no longer want keys.
class X11KeyboardFocus {
  public:
    // `isOurs` tells whether an X window is one of the program's.
    explicit X11KeyboardFocus(std::function<bool(xcb_window_t)> isOurs)
        : _isOurs(std::move(isOurs)) {}

    void take(QWindow* window);
    // Back to the window that had the focus before the program took it, when one of
    // the program's windows still holds it.
    void giveBack();

  private:
    std::function<bool(xcb_window_t)> _isOurs;
    xcb_window_t _previous = XCB_NONE;
};

}  // namespace quorvel::host
