// Tells a frame a compositing manager painted after windows were left out from the
// one it was still painting when they were: the opaque pixels of one left-out
// window, read before it turned transparent. A frame that still shows (nearly) all
// of them was painted from before.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xrender.h>

#include <cstdint>
#include <vector>

#include "window_tree.h"
#include "x_connection.h"

namespace screengrab {

class LeftOutWitness {
  public:
    // `shown` is the window's part of the screen (root coordinates).
    LeftOutWitness(XConnection& connection, const WindowState& window, const Rect& shown);

    // Whether the screen still shows the window; false when it had no opaque pixel
    // to tell by.
    bool stillShown() const;

  private:
    struct Pixel {
        int x;  // within the bounds
        int y;
        std::uint32_t rgb;
    };

    Display* _display;
    Rect _bounds;  // of the opaque pixels, root coordinates
    std::vector<Pixel> _opaque;
};

}  // namespace screengrab
