// Reading the X window tree: the top-level windows (children of the root, which a
// window manager's frames are) and the client windows inside them.
#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <vector>

namespace screengrab {

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    int right() const { return x + width; }
    int bottom() const { return y + height; }
    bool empty() const { return width <= 0 || height <= 0; }
    Rect intersected(const Rect& other) const;
};

// A window's place and kind as the server reports it.
struct WindowState {
    Window id = None;
    Rect outer;  // root coordinates, border included
    int border = 0;
    int depth = 0;
    Visual* visual = nullptr;
    bool viewable = false;
    bool inputOutput = false;
};

// A window handle as texts show it: "0x" and lower-case hexadecimal.
std::string handleText(Window window);

// The root's children, bottom to top; empty when the tree cannot be read.
std::vector<Window> rootChildren(Display* display);
// The root's child that holds `window` (the window itself when it is one), or
// None when `window` is the root or no longer exists.
Window topLevelOf(Display* display, Window window);
// The window inside a top-level that the window manager treats as the client
// (it carries WM_STATE); the top-level itself when there is none.
Window clientOf(Display* display, Window topLevel);
// The window within its border, in root coordinates; nothing when it is gone.
std::optional<Rect> insideOnRoot(Display* display, Window window);
// The part of a top-level window that shows `client`, in root coordinates: the
// client grown by the frame the window manager declares, or less the margins a
// client that draws its own shadow declares; all of it when neither is declared.
Rect visibleFrame(Display* display, Window client, const WindowState& topLevel);
// The first `most` items of a window's property of `type` and format 32; nothing
// when it has none of that type.
std::optional<std::vector<unsigned long>> longsProperty(Display* display, Window window, Atom name,
                                                        Atom type, long most);
// A window's 32-bit CARDINAL property; nothing when it has none.
std::optional<unsigned long> cardinal(Display* display, Window window, Atom name);
// The windows a top-level window's _SCREENGRAB_LEFT_OUT_WITH property (WINDOW,
// format 32) names: other top-level windows that show parts of it and are left
// out of captures with it. Empty when it has none.
std::vector<Window> leftOutWith(Display* display, Window topLevel);
// The top-level windows whose client is this process's (_NET_WM_PID), bottom to
// top.
std::vector<Window> windowsOfThisProcess(Display* display);
// Nothing when the window no longer exists. `outer` is in root coordinates only
// for children of the root.
std::optional<WindowState> windowState(Display* display, Window window);

}  // namespace screengrab
