#pragma once

#include <xcb/xcb.h>

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

#include "host/qt/restack_budget.h"
#include "host/qt/x11_own_connection.h"
#include "host/qt/x11_root_stack.h"

class QSocketNotifier;

namespace quorvel::host {

// Keeps the program's windows above every other window on X11. They are kept out
// of the window manager (a manager would frame, raise within its layer or tile
// them), so nothing else stacks them: this watches the root window's children on
// a connection of its own and puts them back in their order just above the topmost
// window the manager stacks (its frames among them, whatever the manager does),
// and below every window that another program maps outside the manager after
// them (menus, switchers, notifications, screen lockers). A program that fights
// for the top gets a bounded number of restacks a second.
class X11WindowStack : public QObject {
  public:
    // `order` gives the windows to keep on top, the lowest first.
    explicit X11WindowStack(std::function<std::vector<xcb_window_t>()> order);
    ~X11WindowStack() override;
    X11WindowStack(const X11WindowStack&) = delete;
    X11WindowStack& operator=(const X11WindowStack&) = delete;

    // Puts the windows in their order where they belong now, when they are not so
    // already.
    void restack();
    // A window no longer kept on top: above every other window, just below the
    // lowest of those still kept on top.
    void placeBelowKeptOnTop(xcb_window_t window);

  private:
    // Handles every event read, also those that replies left in xcb's queue, and
    // restacks when the stacking needs it and the budget allows.
    void _run();
    // True when one of the events read may have changed the stacking.
    bool _readEvents();
    // Applies the restack needed now; false when the budget has none left.
    bool _restackOnce();
    void _backOff();
    // Logs an error on the connection, but that of a window gone.
    void _onError(const xcb_generic_error_t& error) const;

    std::function<std::vector<xcb_window_t>()> _order;
    X11OwnConnection _own;
    xcb_connection_t* _connection = nullptr;
    xcb_window_t _root = 0;
    std::optional<X11RootStack> _rootStack;
    std::unique_ptr<QSocketNotifier> _notifier;
    std::unordered_set<xcb_window_t> _mappedLater;
    RestackBudget _budget;
    QTimer _retry;
    bool _wanted = false;
    bool _toldBackingOff = false;
};

}  // namespace quorvel::host
