#pragma once

#include <xcb/xcb.h>

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace quorvel::host {

// Keeps the program's windows above every other window on X11. They are kept out
// of the window manager (a manager would frame, raise within its layer or tile
// them), so nothing else stacks them: this watches the root window's children on
// a connection of its own and, whenever another client's window comes above them,
// puts them back above it in their order. Windows that bypass the window manager
// themselves (menus, notifications, screen lockers) keep their place.
class X11WindowStack : public QObject {
  public:
    // `order` gives the windows to keep on top, the lowest first.
    explicit X11WindowStack(std::function<std::vector<xcb_window_t>()> order);
    ~X11WindowStack() override;
    X11WindowStack(const X11WindowStack&) = delete;
    X11WindowStack& operator=(const X11WindowStack&) = delete;

    // Puts the windows in their order above every other managed window now, when
    // they are not so already.
    void restack();
    // A window no longer kept on top: above every other window, just below the
    // lowest of those still kept on top.
    void placeBelowKeptOnTop(xcb_window_t window);

  private:
    void _onEvents();

    std::function<std::vector<xcb_window_t>()> _order;
    xcb_connection_t* _connection = nullptr;
    xcb_window_t _root = 0;
    std::unique_ptr<QSocketNotifier> _notifier;
};

}  // namespace quorvel::host
