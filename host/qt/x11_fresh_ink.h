#pragma once

#include <xcb/xcb.h>

#include <QImage>
#include <QRect>
#include <vector>

namespace quorvel::host {

// The newest ink of a shaped window, shown by a window of its own just below it.
// A shaped window's every change of shape costs the X server work that follows
// its whole shape (for a page of handwriting, tens of thousands of rectangles), so
// the ink a stroke adds is shown here instead, by a window whose shape holds only
// that ink: a frame that only adds ink changes this small shape and leaves the
// big one alone. The window is the shaped one's twin in geometry and visual, takes
// no input, and its background holds the pixels, so that the server repaints it by
// itself when something moves off it. What it shows goes back to the shaped window
// now and then (`clear`), which then shows that ink itself.
class X11FreshInk {
  public:
    explicit X11FreshInk(xcb_connection_t* connection) : _connection(connection) {}
    ~X11FreshInk();
    X11FreshInk(const X11FreshInk&) = delete;
    X11FreshInk& operator=(const X11FreshInk&) = delete;

    // Made for `shaped`, a window of `size` (device pixels), when it can be and is
    // not yet: the pixels go up as they are stored, so the window must be 32 bits
    // deep.
    void attach(xcb_window_t shaped, QSize size);
    // Where the shaped window went (root pixels).
    void moveTo(QPoint position);
    // Whether `count` more rectangles keep the shape small.
    bool accepts(std::size_t count) const;
    // Shows the `added` pixels of `pixels` (the backing store of `shaped`, straight
    // colours) below `shaped`, and the `repainted` ones it shows already anew. False
    // when it is not attached to that window at that size: the caller shapes the
    // window itself.
    bool show(xcb_window_t shaped, const QImage& pixels, const std::vector<QRect>& added,
              const std::vector<QRect>& repainted);
    // What it shows, in the order shown: the shaped window takes it over.
    const std::vector<QRect>& shown() const { return _shown; }
    // Shows nothing, after the shaped window took over what it showed.
    void clear();
    // Gone: a compositing manager shows the shaped window whole, or the shaped
    // window changed size or went.
    void forget();
    // The window while it is on the screen.
    xcb_window_t mappedWindow() const { return _mapped ? _window : XCB_NONE; }

  private:
    void _put(const QImage& pixels, const QRect& area);

    xcb_connection_t* _connection;
    xcb_window_t _shaped = XCB_NONE;
    xcb_window_t _window = XCB_NONE;
    xcb_pixmap_t _pixmap = XCB_NONE;
    xcb_gcontext_t _gc = XCB_NONE;
    QSize _size;
    QPoint _position;
    bool _mapped = false;
    std::vector<QRect> _shown;
    QRect _bounds;
};

}  // namespace quorvel::host
