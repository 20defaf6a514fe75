// The root window's own background as the server paints it where no window is:
// a colour, a pattern or a picture set on the root, whether or not a property
// publishes it. No request reads it back, so the server paints it into a window of
// ours that takes its background from the root and is redirected, so that it
// never shows.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xrender.h>

#include "window_tree.h"
#include "x_connection.h"

namespace screengrab {

class RootBackground {
  public:
    // The background over `area` (root coordinates).
    RootBackground(XConnection& connection, const Rect& area);
    ~RootBackground();
    RootBackground(const RootBackground&) = delete;
    RootBackground& operator=(const RootBackground&) = delete;

    // With the area's top-left at 0,0; None when the server could not paint it.
    Picture picture() const { return _picture; }

  private:
    Display* _display;
    Window _window = None;
    Pixmap _pixmap = None;
    Picture _picture = None;
};

}  // namespace screengrab
