// Captures on the server, into one 32-bit picture that is read once: the screen as
// it shows (under a compositing manager the picture it presented, its own desktop
// background and shadows included), and only where an excluded window shows on
// it, what lies below rebuilt from each top-level window's own contents in
// stacking order over the desktop background.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xrender.h>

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
// The top-level windows that hold the listed ones, and those each of them names as
// left out with it (leftOutWith); gone ones are left out.
std::set<Window> excludedTopLevels(XConnection& connection, const std::vector<Window>& excluded);
// The screen's `area` (root coordinates, the canvas's size) without the excluded
// top-level windows, over `backdrop` (the area's desktop, top-left at 0,0) where
// no window is, else over the desktop's background as far as the server knows it;
// false when it could not be composed (the connection says why).
bool compose(XConnection& connection, const FrameCanvas& canvas, const Rect& area,
             const std::set<Window>& excluded, bool redirected, Picture backdrop = None);
// Under a compositing manager: the screen's `area` copied into `target` (top-left
// at 0,0) as it shows with the excluded top-level windows taken off it for this
// one grab, once the manager has painted what lies below them in a frame that no
// longer shows them (they show again at its next frame); false, with nothing
// copied, when it did not paint so within the safety bound.
bool grabLeftOut(XConnection& connection, Picture target, const Rect& area,
                 const std::set<Window>& excluded);
// The screen's `area` as it shows now, copied into `target` (top-left at 0,0):
// under a compositing manager the picture it presented.
void copyScreen(Display* display, Picture target, const Rect& area);
// True when a compositing manager paints the screen.
bool compositingManagerRuns(Display* display);
// Where the window shows (root coordinates, without a client-drawn shadow); nothing
// when it is gone or hidden (the thread's error text says why).
std::optional<Rect> windowFrame(XConnection& connection, Window window);
// What shows around a window and through its translucent edges: composed from the
// windows behind it, or for one picture under a compositing manager, grabbed from
// the screen with the `own` windows left out (only the manager knows what it
// paints there: its background, a frame around a shaped client).
enum class Surroundings { composed, grabbed };
// The window's own contents with its visible frame's top-left at the canvas's,
// over the screen as it shows around and behind it without the `own` top-level
// windows, and the `overlays` (top-level windows) over it where they cover it;
// false when the window closed or was hidden (the thread's error text says why).
bool composeWindow(XConnection& connection, const FrameCanvas& canvas, Window window,
                   const std::vector<Window>& overlays, const std::set<Window>& own,
                   Surroundings surroundings = Surroundings::composed);

}  // namespace screengrab
