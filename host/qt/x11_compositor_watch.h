#pragma once

#include <xcb/xcb.h>

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>

#include "host/qt/x11_own_connection.h"

class QSocketNotifier;

namespace quorvel::host {

// Whether a compositing manager runs on the program's screen: the owner of the
// `_NET_WM_CM_S<screen>` selection, followed on a connection of its own as
// managers start and stop. Without one the X server shows a translucent window's
// pixels as they are stored.
class X11CompositorWatch : public QObject {
  public:
    // `changed` hears every start and stop, with whether one runs now.
    explicit X11CompositorWatch(std::function<void(bool)> changed);
    ~X11CompositorWatch() override;
    X11CompositorWatch(const X11CompositorWatch&) = delete;
    X11CompositorWatch& operator=(const X11CompositorWatch&) = delete;

    // Also true where it cannot be known (no X server, no XFixes): the windows are
    // then shown as Qt shows them.
    bool running() const { return _running; }

  private:
    void _onEvents();

    std::function<void(bool)> _changed;
    X11OwnConnection _own;
    // The connection once the watch is in place.
    xcb_connection_t* _connection = nullptr;
    xcb_atom_t _selection = XCB_NONE;
    std::uint8_t _fixesEventBase = 0;
    bool _running = true;
    std::unique_ptr<QSocketNotifier> _notifier;
};

}  // namespace quorvel::host
