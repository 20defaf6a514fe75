#pragma once

#include <xcb/xcb.h>

namespace quorvel::host {

// An X connection of a unit's own, beside Qt's, to the display Qt uses, so that
// the events it reads and waits for never reach Qt's. Holds nothing when the
// platform is not X11 or the display cannot be reached.
class X11OwnConnection {
  public:
    X11OwnConnection();
    ~X11OwnConnection();
    X11OwnConnection(const X11OwnConnection&) = delete;
    X11OwnConnection& operator=(const X11OwnConnection&) = delete;

    xcb_connection_t* get() const { return _connection; }
    xcb_window_t root() const { return _root; }
    int screenNumber() const { return _screenNumber; }

  private:
    xcb_connection_t* _connection = nullptr;
    xcb_window_t _root = XCB_NONE;
    int _screenNumber = 0;
};

}  // namespace quorvel::host
