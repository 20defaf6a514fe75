/*
 * Looks up a display's current rectangle in the X server's RandR monitor list, using Qt's own Xlib
 * display and matching each monitor by the name of its name atom.
 */
#include "host/qt/x11_monitors.h"

#include <xcb/xcb.h>

#include <QGuiApplication>

// Last: Xlib defines macros that Qt's headers use as names.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace quorvel::host {

std::optional<ScreenRect> x11MonitorBounds(const QString& name) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->display() || xcb_connection_has_error(x11->connection()) != 0) {
        return std::nullopt;
    }
    Display* display = x11->display();
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
    std::optional<ScreenRect> bounds;
    // The loop stops at the first monitor whose name matches; every name string fetched is freed
    // whether it matched or not.
    for (int i = 0; i < count && !bounds; ++i) {
        char* monitorName = XGetAtomName(display, monitors[i].name);
        if (monitorName && name == QString::fromUtf8(monitorName)) {
            bounds =
                ScreenRect{monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height};
        }
        if (monitorName) XFree(monitorName);
    }
    if (monitors) XRRFreeMonitors(monitors);
    return bounds;
}

}  // namespace quorvel::host
