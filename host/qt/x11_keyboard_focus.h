#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "host/qt/x11_own_connection.h"

class QSocketNotifier;
class QWindow;

namespace quorvel::host {

// The keyboard for windows kept out of the window manager: no manager gives them
// the focus, so the program takes it when one of them is activated and hands it
// back to the window that had it once they no longer want keys; when that window
// is gone, the window manager chooses.
//
// The program takes the focus at the server's current time, which the manager has
// not seen: the server ignores a focus change older than the last one, so the
// manager cannot take the keys back by itself meanwhile. An activation that the
// user asks of the manager (a task bar, a switcher, `wmctrl -a`) is watched for and
// given the keys here. The program gives the keys back at a time the manager has
// seen (a change of a root property, which every manager watches), so that its
// own focus changes work again from then on.
class X11KeyboardFocus {
  public:
    // `isOurs` tells whether an X window is one of the program's.
    explicit X11KeyboardFocus(std::function<bool(xcb_window_t)> isOurs);
    ~X11KeyboardFocus();
    X11KeyboardFocus(const X11KeyboardFocus&) = delete;
    X11KeyboardFocus& operator=(const X11KeyboardFocus&) = delete;

    void take(QWindow* window);
    // Back to the window that had the focus before the program took it, when one
    // of the program's windows still holds it or it was lost with one of them.
    void giveBack();

  private:
    xcb_window_t _focused() const;
    bool _viewable(xcb_window_t window) const;
    // The server's time, told to whoever watches `window`'s properties.
    xcb_timestamp_t _serverTime(xcb_window_t window);
    void _watchActivations(bool watch);
    void _stopHolding();
    // A request answered: every event the server sent before is then in xcb's queue.
    void _roundTrip();
    void _onEvents();
    // Handles the events that replies left in xcb's queue.
    void _readQueued();
    // Remembers an activation the user asked for while the program holds the keys,
    // and the time the server told last.
    void _note(const xcb_generic_event_t* event);
    // Serves the activations read so far, those found in xcb's queue included.
    void _serveRequests();
    // Gives the keys to the window the user asked for; false when there is none to
    // give them to.
    bool _serveActivation();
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
    xcb_window_t _clock = XCB_NONE;
    std::uint32_t _rootMask = XCB_EVENT_MASK_NO_EVENT;
    std::unique_ptr<QSocketNotifier> _notifier;
    xcb_window_t _previous = XCB_NONE;
    xcb_window_t _requested = XCB_NONE;
    xcb_timestamp_t _toldTime = XCB_CURRENT_TIME;
    bool _holding = false;
};

}  // namespace quorvel::host
