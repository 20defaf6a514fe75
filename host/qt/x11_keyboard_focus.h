#pragma once

#include <xcb/xcb.h>

#include <functional>
#include <vector>

#include "host/qt/x11_own_connection.h"

class QWindow;

namespace quorvel::host {

// The keyboard for windows kept out of the window manager: no manager gives them
// the focus, so the program takes it when one of them is activated and hands it
// back to the window that had it once they no longer want keys; when that window
// is gone, the window manager chooses.
//
// Every focus change of the program's is made at a time the window manager has
// seen as well (a change of a root property, which every manager watches): the
// server ignores a focus change older than the last one, so a focus set at a time
// the manager has not seen yet would make it ignore the manager's own next ones
// (another program activated, a click, the window after a closed one).
class X11KeyboardFocus {
  public:
    // `isOurs` tells whether an X window is one of the program's.
    explicit X11KeyboardFocus(std::function<bool(xcb_window_t)> isOurs);

    void take(QWindow* window);
    // Back to the window that had the focus before the program took it, when one
    // of the program's windows still holds it or it was lost with one of them.
    void giveBack();

  private:
    xcb_window_t _focused() const;
    bool _viewable(xcb_window_t window) const;
    xcb_timestamp_t _timeSeenByAll();
    // The focused window when it is another program's, else none.
    xcb_window_t _otherProgramsWindow(xcb_window_t focused) const;
    // The manager's windows, from the bottom up where it tells; none without a
    // manager.
    std::vector<xcb_window_t> _managedWindows() const;
    xcb_window_t _topmostManagedWindow() const;
    void _askManagerToActivate(xcb_window_t window, xcb_timestamp_t time);

    std::function<bool(xcb_window_t)> _isOurs;
    X11OwnConnection _own;
    xcb_connection_t* _connection;
    xcb_window_t _root;
    xcb_atom_t _timeAtom = XCB_NONE;
    xcb_atom_t _activeWindowAtom = XCB_NONE;
    xcb_atom_t _stackingAtom = XCB_NONE;
    xcb_atom_t _clientListAtom = XCB_NONE;
    xcb_window_t _previous = XCB_NONE;
    bool _holding = false;
};

}  // namespace quorvel::host
