#pragma once

#include <xcb/xcb.h>

#include <QImage>
#include <QRect>
#include <vector>

#include "host/qt/shape_coverage.h"

namespace quorvel::host {

// A translucent window's bounding shape made of the pixels it paints, for
// desktops without a compositing manager: there the X server would show its
// transparent pixels black, and it shows only what lies inside the shape. Each
// frame's repainted area is shaped anew from its pixels and only what changed
// there goes to the server, so a frame costs what it repaints, not what the
// window holds.
class X11WindowShape {
  public:
    explicit X11WindowShape(xcb_connection_t* connection) : _connection(connection) {}

    // Called with each frame before Qt sends it: `repainted` in the device pixels
    // of `pixels`, the window's backing store. A window not shaped before, or
    // whose pixels changed size, is shaped from all of them.
    void reshape(xcb_window_t window, const QImage& pixels, const std::vector<QRect>& repainted);
    // The window whole again.
    void unshape(xcb_window_t window);

  private:
    void _send(xcb_window_t window, std::uint8_t operation, const std::vector<QRect>& rects,
               std::uint8_t ordering);

    xcb_connection_t* _connection;
    // The native window the coverage is of: a new one starts unshaped.
    xcb_window_t _shapedWindow = XCB_NONE;
    ShapeCoverage _coverage;
};

}  // namespace quorvel::host
