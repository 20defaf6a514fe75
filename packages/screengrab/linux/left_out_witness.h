// Tells a frame a compositing manager painted after windows were left out from the
// one it was still painting when they were, by pixels of one left-out window read
// before it turned transparent: its opaque pixels, which show its own colours; for
// a window without any, its translucent pixels as the screen showed them. A frame
// that still shows (nearly) all of them was painted from before.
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

    // Whether the screen still shows the window; false when it had no pixel to tell
    // by.
    bool stillShown() const;

  private:
    struct Pixel {
        int x;  // within the bounds
        int y;
        std::uint32_t rgb;
    };

    // Keeps the window's pixels of at least `alpha` as `pixels` has them; false
    // when there are none.
    bool keep(const std::vector<std::uint32_t>& pixels, const Rect& shown, std::uint32_t alpha);
    // Takes the kept pixels' colours from the screen.
    void takeColoursFromScreen();
    // The screen's pixels within the bounds, row by row; empty when the server
    // could not give them.
    std::vector<std::uint32_t> screenPixels() const;

    Display* _display;
    Rect _bounds;  // of the kept pixels, root coordinates
    std::vector<Pixel> _kept;
};

}  // namespace screengrab
