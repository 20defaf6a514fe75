/*
 * Watches one X display for windows mapped at the root and feeds it input through XTest. Selecting
 * substructure events on the root queues a MapNotify for each child of the root that maps.
 * forgetMaps discards that queue, and waitForMappedWindow reads from there on until a match or the
 * deadline.
 */
#include "desktop_probe.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>

#include <memory>

DesktopProbe::DesktopProbe(const std::string& display) : _display(XOpenDisplay(display.c_str())) {
    if (!_display) return;
    // A window may go between its map and our questions about it.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XSelectInput(_display, DefaultRootWindow(_display), SubstructureNotifyMask);
    // Makes the selection take effect before the caller starts a program.
    XSync(_display, False);
}

DesktopProbe::~DesktopProbe() {
    if (_display) XCloseDisplay(_display);
}

void DesktopProbe::forgetMaps() {
    // Discards every event still queued, earlier maps included.
    XSync(_display, True);
}

std::optional<DesktopProbe::Mapped> DesktopProbe::waitForMappedWindow(const std::string& title,
                                                                      int minWidth,
                                                                      Clock::time_point deadline) {
    while (Clock::now() < deadline) {
        if (!XPending(_display)) {
            pollfd ready{ConnectionNumber(_display), POLLIN, 0};
            // Sleeps at most 20 ms for the connection to become readable, then rechecks the
            // deadline.
            poll(&ready, 1, 20);
            continue;
        }
        XEvent event;
        XNextEvent(_display, &event);
        if (event.type != MapNotify) continue;
        // Taken at the event, before the round trips that check the window.
        const auto seen = Clock::now();
        char* name = nullptr;
        XFetchName(_display, event.xmap.window, &name);
        const std::unique_ptr<char, int (*)(void*)> held(name, XFree);
        XWindowAttributes attributes{};
        if (!name || title != name ||
            !XGetWindowAttributes(_display, event.xmap.window, &attributes) ||
            attributes.width < minWidth) {
            continue;
        }
        int x = 0, y = 0;
        Window child = 0;
        // Gives the window's origin in root coordinates.
        XTranslateCoordinates(_display, event.xmap.window, DefaultRootWindow(_display), 0, 0, &x,
                              &y, &child);
        return Mapped{seen, x, y, attributes.width, attributes.height};
    }
    return std::nullopt;
}

std::optional<DesktopProbe::Clock::time_point> DesktopProbe::waitForMap(
    const std::string& title, int minWidth, Clock::time_point deadline) {
    const auto mapped = waitForMappedWindow(title, minWidth, deadline);
    return mapped ? std::optional(mapped->when) : std::nullopt;
}

void DesktopProbe::click(int x, int y) {
    XTestFakeMotionEvent(_display, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(_display, 1, True, CurrentTime);
    XTestFakeButtonEvent(_display, 1, False, CurrentTime);
    XFlush(_display);
}

void DesktopProbe::drag(const std::vector<std::pair<int, int>>& points) {
    if (points.empty()) return;
    for (std::size_t i = 0; i < points.size(); ++i) {
        XTestFakeMotionEvent(_display, -1, points[i].first, points[i].second, CurrentTime);
        // The button goes down only once the pointer is at the first point, so the drag starts
        // there. Syncing after each step keeps the server's order.
        if (i == 0) XTestFakeButtonEvent(_display, 1, True, CurrentTime);
        XSync(_display, False);
    }
    XTestFakeButtonEvent(_display, 1, False, CurrentTime);
    XSync(_display, False);
}

void DesktopProbe::pressHotkey(char character) {
    const KeySym modifiers[] = {XK_Control_L, XK_Alt_L, XK_Shift_L};
    for (KeySym key : modifiers) {
        XTestFakeKeyEvent(_display, XKeysymToKeycode(_display, key), True, CurrentTime);
    }
    const KeyCode code = XKeysymToKeycode(_display, static_cast<KeySym>(character));
    // The character is used as its own keysym, which holds for ASCII letters and digits. It is
    // pressed while Ctrl, Alt and Shift are held.
    XTestFakeKeyEvent(_display, code, True, CurrentTime);
    XTestFakeKeyEvent(_display, code, False, CurrentTime);
    for (KeySym key : modifiers) {
        XTestFakeKeyEvent(_display, XKeysymToKeycode(_display, key), False, CurrentTime);
    }
    XFlush(_display);
}
