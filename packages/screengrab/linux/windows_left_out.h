// Windows taken off the screen for one grab under a compositing manager, without
// unmapping or reshaping them (neither their toolkit nor the pointer notices):
// each is made wholly transparent with the opacity that every compositing manager
// honours, so that it paints what lies below, and gets its opacity back when this
// ends.
#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <set>
#include <vector>

#include "x_connection.h"

namespace screengrab {

class WindowsLeftOut {
  public:
    WindowsLeftOut(XConnection& connection, const std::set<Window>& windows);
    ~WindowsLeftOut();
    WindowsLeftOut(const WindowsLeftOut&) = delete;
    WindowsLeftOut& operator=(const WindowsLeftOut&) = delete;

  private:
    struct Kept {
        Window window;
        std::optional<unsigned long> opacity;  // none when it had none of its own
    };

    Display* _display;
    Atom _opacity;
    std::vector<Kept> _kept;
};

}  // namespace screengrab
