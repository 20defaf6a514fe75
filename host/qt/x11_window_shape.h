#pragma once

#include <xcb/xcb.h>

#include <QImage>
#include <QRect>
#include <optional>
#include <vector>

#include "host/qt/shape_coverage.h"
#include "host/qt/x11_fresh_ink.h"

namespace quorvel::host {

// A translucent window's bounding shape made of the pixels it paints, for
// desktops without a compositing manager: there the X server would show its
// transparent pixels black, and it shows only what lies inside the shape. Each
// frame's repainted area is shaped anew from its pixels and only what changed
// there goes to the server, so a frame costs what it repaints, not what the
// window holds.
//
// The server revalidates a mapped window's clip, and every window's below it,
// on each change of its shape, at a cost that follows the whole shape (for a
// page of handwriting, tens of thousands of rectangles). So the changes are made
// on a draft: an unmapped window of the program's own, whose shape the server
// changes without revalidating anything, and the window takes the draft's shape
// in one request: one revalidation a frame, whatever the frame adds and takes
// away. The shape holds one rectangle more, outside the window, that spares the
// server a test of every rectangle per change. A frame that only adds ink, as
// drawing does, leaves the window's shape alone: the new ink shows in a window of
// its own below it (X11FreshInk), until a frame takes ink away or that window's
// shape grows large, and the window's shape takes the ink over. The coverage follows the window's
// frames while it is shown whole too, so that it takes its shape at once when a
// compositing manager stops.
class X11WindowShape {
  public:
    explicit X11WindowShape(xcb_connection_t* connection) : _connection(connection) {}
    ~X11WindowShape();
    X11WindowShape(const X11WindowShape&) = delete;
    X11WindowShape& operator=(const X11WindowShape&) = delete;

    // Called with each frame before Qt sends it, while the window is shaped:
    // `repainted` in the device pixels of `pixels`, the window's backing store. A
    // window not followed before, or whose pixels changed size, is shaped from
    // all of them.
    void reshape(xcb_window_t window, const QImage& pixels, const std::vector<QRect>& repainted);
    // The same while the window is whole: only what it paints is kept, which
    // costs the server nothing.
    void follow(xcb_window_t window, const QImage& pixels, const std::vector<QRect>& repainted);
    // The window takes the shape of what it painted last, when its frames were
    // followed.
    void show(xcb_window_t window);
    // The window whole again.
    void unshape(xcb_window_t window);
    // Where the window went (root pixels).
    void moveTo(QPoint position) { _fresh.moveTo(position); }
    // The window that shows the newest ink just below the shaped one, while it is
    // on the screen.
    xcb_window_t freshInkWindow() const { return _fresh.mappedWindow(); }

  private:
    // Brings the coverage up to the frame; what that changed, or nothing when the
    // coverage started afresh.
    std::optional<ShapeChange> _cover(xcb_window_t window, const QImage& pixels,
                                      const std::vector<QRect>& repainted);
    xcb_window_t _draftWindow();
    // The draft takes what the fresh ink shows.
    void _foldFreshIntoDraft();
    // The window takes the draft's shape in one request.
    void _takeDraft(xcb_window_t window);
    void _send(xcb_window_t window, std::uint8_t operation, const std::vector<QRect>& rects,
               std::uint8_t ordering);

    xcb_connection_t* _connection;
    // The native window the coverage is of.
    xcb_window_t _followedWindow = XCB_NONE;
    ShapeCoverage _coverage;
    // Holds the shape the window takes next; made on first use.
    xcb_window_t _draft = XCB_NONE;
    // Whether the draft holds the coverage: frames followed while the window was
    // whole changed only the coverage.
    bool _draftCurrent = false;
    // Shows the ink of the frames that only added some.
    X11FreshInk _fresh{_connection};
};

}  // namespace quorvel::host
