/*
 * Creates one ordinary top-level X window on its own Xlib connection and lets the tests query and
 * act on it through that same connection. The constructor opens the display, then creates, names,
 * hints, optionally shapes and maps the window. Events selected at creation wait on the connection
 * until `_readEvents` drains them into the two counters, which the take methods return and reset.
 * `shownArea` and `isBelow` read the server's current view: the window's origin translated to root
 * coordinates, and its place among the root's children.
 */
#include "desktop_client.h"

#include "root_pixels.h"
#include "root_stacking.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

DesktopClient::DesktopClient(const std::string& display, Area wanted, unsigned long colour,
                             bool fullScreen, const std::vector<Area>& shape)
    : _display(XOpenDisplay(display.c_str())) {
    // If the display cannot be opened, no window is made: `_window` stays 0 and `valid()` reports
    // false.
    if (!_display) return;
    XSetWindowAttributes attributes{};
    // With a background pixel set, the server fills the window itself whenever it is exposed, so
    // the window shows its colour with no drawing code here.
    attributes.background_pixel = rootPixelOf(_display, colour);
    // Only the press and key events among these are counted; focus events are read and dropped.
    attributes.event_mask = ButtonPressMask | KeyPressMask | FocusChangeMask;
    _window = XCreateWindow(_display, DefaultRootWindow(_display), wanted.x, wanted.y,
                            static_cast<unsigned>(wanted.width),
                            static_cast<unsigned>(wanted.height), 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWBackPixel | CWEventMask, &attributes);
    XStoreName(_display, _window, "Desktop client");
    XSizeHints size{};
    // USPosition and USSize mark the place and size as chosen by the user, which asks a manager to
    // keep them; a tiling manager may still move the window.
    size.flags = USPosition | USSize;
    size.x = wanted.x;
    size.y = wanted.y;
    size.width = wanted.width;
    size.height = wanted.height;
    XSetWMNormalHints(_display, _window, &size);
    XWMHints hints{};
    // An input hint of True declares that the window takes keyboard focus, so a manager can give
    // it the keys when it is clicked.
    hints.flags = InputHint | StateHint;
    hints.input = True;
    hints.initial_state = NormalState;
    XSetWMHints(_display, _window, &hints);
    if (fullScreen) {
        Atom state = XInternAtom(_display, "_NET_WM_STATE_FULLSCREEN", False);
        // The state is set before mapping, so an EWMH manager maps the window full-screen at once;
        // with no manager it keeps `wanted`.
        XChangeProperty(_display, _window, XInternAtom(_display, "_NET_WM_STATE", False), XA_ATOM,
                        32, PropModeReplace, reinterpret_cast<unsigned char*>(&state), 1);
    }
    if (!shape.empty()) {
        std::vector<XRectangle> rectangles;
        for (const Area& area : shape) {
            // Each area is narrowed to XRectangle's 16-bit fields, so shape rectangles must lie
            // within those ranges.
            rectangles.push_back({static_cast<short>(area.x), static_cast<short>(area.y),
                                  static_cast<unsigned short>(area.width),
                                  static_cast<unsigned short>(area.height)});
        }
        // ShapeSet at offset 0,0 makes the bounding shape exactly the union of the rectangles, so
        // whatever lies below shows outside them. It is done before mapping so the window is never
        // seen unshaped.
        XShapeCombineRectangles(_display, _window, ShapeBounding, 0, 0, rectangles.data(),
                                static_cast<int>(rectangles.size()), ShapeSet, Unsorted);
    }
    XMapWindow(_display, _window);
    // XFlush sends the requests without waiting for a reply, and mapping through a manager is
    // asynchronous, so callers poll `shownArea`.
    XFlush(_display);
}

DesktopClient::~DesktopClient() {
    if (_display) XCloseDisplay(_display);
}

// Empty until the window is viewable. The width and height are the client's own; a frame is not
// included.
std::optional<DesktopClient::Area> DesktopClient::shownArea() {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(_display, _window, &attributes) ||
        attributes.map_state != IsViewable) {
        return std::nullopt;
    }
    int x = 0, y = 0;
    Window child = 0;
    // The client's origin is converted to root coordinates, so any offset from a manager's frame
    // is included; a client at 0,20 inside a frame at 2150,100 gives 2150,120.
    XTranslateCoordinates(_display, _window, DefaultRootWindow(_display), 0, 0, &x, &y, &child);
    return Area{x, y, attributes.width, attributes.height};
}

void DesktopClient::_readEvents() {
    // XSync waits for the server, so every event it generated before the call is queued before
    // XPending counts them.
    XSync(_display, False);
    while (XPending(_display) > 0) {
        XEvent event;
        XNextEvent(_display, &event);
        if (event.type == ButtonPress) ++_presses;
        if (event.type == KeyPress) ++_keys;
    }
}

// Returns the count and zeroes it: with two presses waiting, the first call gives 2 and the next
// gives 0.
int DesktopClient::takeButtonPresses() {
    _readEvents();
    const int presses = _presses;
    _presses = 0;
    return presses;
}

int DesktopClient::takeKeyPresses() {
    _readEvents();
    const int keys = _keys;
    _keys = 0;
    return keys;
}

bool DesktopClient::hasKeyboardFocus() {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(_display, &focus, &revert);
    // Only the client window itself counts; focus on its frame or on the root gives false.
    return focus == _window;
}

void DesktopClient::requestActivation() {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = _window;
    event.xclient.message_type = XInternAtom(_display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    // The message goes to the root with the substructure masks so an EWMH manager receives it; the
    // data fields stay zero, which leaves out the source and the time.
    XSendEvent(_display, DefaultRootWindow(_display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(_display);
}

bool DesktopClient::isBelow(unsigned long other) {
    // The window compared is the root child that `topLevelWindowOf` returns for the client, such
    // as its frame, not the client itself.
    const Window own = topLevelWindowOf(_display, _window);
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // XQueryTree lists the root's children bottom to top, so a larger index is higher: in [own, x,
    // other] `own` is at 0 and `other` at 2, which gives true.
    if (!XQueryTree(_display, DefaultRootWindow(_display), &rootReturn, &parent, &children,
                    &count)) {
        return false;
    }
    int ownAt = -1, otherAt = -1;
    for (unsigned int i = 0; i < count; ++i) {
        if (children[i] == own) ownAt = static_cast<int>(i);
        if (children[i] == other) otherAt = static_cast<int>(i);
    }
    if (children) XFree(children);
    // False when either window is not a direct child of the root.
    return ownAt >= 0 && otherAt > ownAt;
}
