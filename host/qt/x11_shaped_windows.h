#pragma once

#include <xcb/xcb.h>

#include <QPointer>
#include <QWindow>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "host/qt/x11_compositor_watch.h"
#include "host/qt/x11_input_twins.h"
#include "host/qt/x11_unblended_window.h"

namespace quorvel::host {

// The program's translucent windows on X11, shown right with or without a
// compositing manager: without one each is shaped to what it paints, with its
// newest ink in a window below it, and an overlay that takes the mouse gets an
// input twin; with one they are whole and blended. Switches live as managers
// start and stop.
class X11ShapedWindows {
  public:
    // `compositingChanged` hears every switch, once the windows have switched.
    explicit X11ShapedWindows(std::function<void(bool)> compositingChanged);

    // A new native window, before it is first shown; only translucent ones are kept.
    void track(QWindow* window);
    // An overlay that takes the mouse or lets it through.
    void setTakesMouse(QWindow* overlay, bool takesMouse);
    // `order` with each shown input twin just above its overlay, and each window
    // showing a shaped window's newest ink just below it.
    std::vector<xcb_window_t> withCompanions(const std::vector<xcb_window_t>& order) const;

  private:
    void _onCompositingChanged(bool running);
    xcb_window_t _freshInkWindowOf(xcb_window_t window) const;

    std::function<void(bool)> _compositingChanged;
    X11InputTwins _twins;
    // Empty where the program does not run on X11.
    xcb_connection_t* _connection = nullptr;
    std::map<QWindow*, std::unique_ptr<X11UnblendedWindow>> _windows;
    X11CompositorWatch _compositor;
};

}  // namespace quorvel::host
