// The contents of one top-level window as a picture on the server, and where on
// the screen it shows.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrender.h>

#include "window_tree.h"
#include "x_connection.h"

namespace screengrab {

// With its own pixmap where the window is redirected (then nothing that covers it
// shows), and its shape. Both are the server's copies, taken at once: a window
// that closes afterwards is still drawn as it was. Invalid when the window closed
// or was hidden in the meantime, or has no pixmap of its own (a compositing
// manager's overlay).
class WindowPicture {
  public:
    WindowPicture(XConnection& connection, const WindowState& window, bool redirected);
    ~WindowPicture();
    WindowPicture(const WindowPicture&) = delete;
    WindowPicture& operator=(const WindowPicture&) = delete;

    bool valid() const { return _picture != None; }
    // Nothing shows through it.
    bool opaque() const { return !_translucent; }
    // The window's shape with its outer top-left at (left, top) of the canvas; the
    // caller destroys it.
    XserverRegion shapeAt(int left, int top) const;
    // Where the screen shows the window, with its outer top-left at (left, top) of
    // the canvas and only within `visible` (canvas coordinates): its shape, and
    // when it has an alpha channel that a compositing manager honours
    // (`blended`), only its pixels that are not wholly transparent. The caller
    // destroys it.
    XserverRegion shownAt(int left, int top, const Rect& visible, bool blended) const;
    // Draws the window with its outer top-left at (left, top) of the target, only
    // within `visible` (target coordinates) and within `clip` (its shape when None).
    void drawOnto(Picture target, int left, int top, const Rect& visible,
                  XserverRegion clip = None) const;

  private:
    void release();
    XserverRegion nonTransparentAt(int left, int top, const Rect& visible) const;

    Display* _display;
    Pixmap _pixmap = None;
    Picture _picture = None;
    XserverRegion _shape = None;
    int _border = 0;
    bool _translucent = false;
    int _origin = 0;
};

}  // namespace screengrab
