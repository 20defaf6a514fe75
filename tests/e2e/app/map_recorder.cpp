/*
 * Keeps, for each top-level window, the geometry it had on screen while mapped, learned only from
 * create, configure, map and unmap events on the root window. The constructor subscribes to these
 * events. `poll` must be called repeatedly, because events are read only there. It files each
 * event under its window's id, and `_show` appends the current geometry whenever a mapped window
 * changes. `shownGeometries` later picks a window by the title read at its map.
 */
#include "map_recorder.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// A window can go between its event and the question about it.
int ignoreError(Display*, XErrorEvent*) {
    // Returning lets Xlib carry on after a request about a window that has already vanished fails.
    return 0;
}

}  // namespace

MapRecorder::MapRecorder(const std::string& display) : _display(XOpenDisplay(display.c_str())) {
    if (!_display) return;
    XSetErrorHandler(ignoreError);
    XSelectInput(_display, DefaultRootWindow(_display), SubstructureNotifyMask);
    // Syncing puts the subscription in place before the application starts, so none of its first
    // windows' events are missed.
    XSync(_display, False);
}

MapRecorder::~MapRecorder() {
    if (_display) XCloseDisplay(_display);
}

void MapRecorder::poll() {
    while (XPending(_display) > 0) {
        XEvent event;
        XNextEvent(_display, &event);
        switch (event.type) {
            case CreateNotify: {
                const XCreateWindowEvent& created = event.xcreatewindow;
                // Recording the geometry at creation means a window mapped without any configure
                // still shows its creation place.
                _windows[created.window].current = {created.x, created.y, created.width,
                                                    created.height};
                break;
            }
            case ConfigureNotify: {
                const XConfigureEvent& configured = event.xconfigure;
                Window& window = _windows[configured.window];
                window.current = {configured.x, configured.y, configured.width, configured.height};
                // A move while unmapped only updates `current`, and it is shown at the next map.
                if (window.mapped) _show(window);
                break;
            }
            case MapNotify: {
                Window& window = _windows[event.xmap.window];
                window.mapped = true;
                // The name is read once, at the first map that finds one.
                if (window.title.empty()) window.title = _title(event.xmap.window);
                _show(window);
                break;
            }
            case UnmapNotify:
                _windows[event.xunmap.window].mapped = false;
                break;
            default:
                break;
        }
    }
}

void MapRecorder::_show(Window& window) {
    // For example, geometries A, A, B, A give the entries A, B, A.
    if (window.shown.empty() || !(window.shown.back() == window.current)) {
        window.shown.push_back(window.current);
    }
}

std::string MapRecorder::_title(unsigned long window) const {
    Atom type = None;
    int format = 0;
    unsigned long length = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // Any type: the name may be a plain or a UTF-8 string.
    if (XGetWindowProperty(_display, window, XA_WM_NAME, 0, 1024, False, AnyPropertyType, &type,
                           &format, &length, &remaining, &data) != Success ||
        data == nullptr) {
        return {};
    }
    // Only 8-bit data is kept, and any other format gives an empty title.
    std::string title(reinterpret_cast<const char*>(data), format == 8 ? length : 0);
    XFree(data);
    return title;
}

std::vector<MapRecorder::Geometry> MapRecorder::shownGeometries(const std::string& title) const {
    // The map iterates in ascending id order, so among windows of the same title the lowest id
    // with a shown geometry wins.
    for (const auto& [id, window] : _windows) {
        if (window.title == title && !window.shown.empty()) return window.shown;
    }
    return {};
}
