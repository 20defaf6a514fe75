// Captures on the server: the screen is rebuilt from each visible top-level
// window's own contents, in stacking order over the desktop background and
// without the excluded windows, into one 32-bit picture that is read once. The
// root window's pixels cannot serve: a compositing manager has already drawn the
// excluded windows into them.
#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <set>
#include <vector>

#include "frame_canvas.h"
#include "screengrab.h"
#include "window_tree.h"
#include "x_connection.h"

namespace screengrab {

// The displays (RandR monitors) in root pixels.
std::vector<Rect> displayRects(Display* display);
// The union of the displays (RandR monitors) in root pixels; the root when there
// are none.
Rect virtualScreen(Display* display);

// Null on failure (the thread's error text says why).
CaptureFrame* captureScreen(XConnection& connection, const std::vector<Window>& excluded);
CaptureFrame* captureWindow(XConnection& connection, Window window);

// The pieces a recording composes its frames with, frame after frame.
// True when the server can compose: windows keep their own contents (Composite)
// and RENDER and XFIXES draw them.
bool composingPossible(XConnection& connection);
// The top-level windows that hold the listed ones; gone ones are left out.
std::set<Window> excludedTopLevels(XConnection& connection, const std::vector<Window>& excluded);
// The screen's `area` (root coordinates, the canvas's size) without the excluded
// top-level windows; false when it could not be composed (the connection says why).
bool compose(XConnection& connection, const FrameCanvas& canvas, const Rect& area,
             const std::set<Window>& excluded, bool redirected);
// Where the window shows (root coordinates, without a client-drawn shadow); nothing
// when it is gone or hidden (the thread's error text says why).
std::optional<Rect> windowFrame(XConnection& connection, Window window);
// The window's own contents with its frame's top-left at the canvas's, and the
// `overlays` (top-level windows) over it where they cover it; false when the
// window closed or was hidden (the thread's error text says why).
bool composeWindow(XConnection& connection, const FrameCanvas& canvas, Window window,
                   const std::vector<Window>& overlays);

}  // namespace screengrab
