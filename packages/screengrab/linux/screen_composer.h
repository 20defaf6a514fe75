// Captures on the server: the screen is rebuilt from each visible top-level
// window's own contents, in stacking order over the desktop background and
// without the excluded windows, into one 32-bit picture that is read once. The
// root window's pixels cannot serve: a compositing manager has already drawn the
// excluded windows into them.
#pragma once

#include <X11/Xlib.h>

#include <vector>

#include "screengrab.h"
#include "window_tree.h"
#include "x_connection.h"

namespace screengrab {

// The union of the displays (RandR monitors) in root pixels; the root when there
// are none.
Rect virtualScreen(Display* display);

// Null on failure (the thread's error text says why).
CaptureFrame* captureScreen(XConnection& connection, const std::vector<Window>& excluded);
CaptureFrame* captureWindow(XConnection& connection, Window window);

}  // namespace screengrab
