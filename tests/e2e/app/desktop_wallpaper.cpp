/*
 * Sets a solid-colour wallpaper on an X display for as long as the object lives. The constructor
 * opens its own connection, fills a 64 × 64 pixmap with the colour's pixel value from rootPixelOf,
 * and publishes it both in the root's _XROOTPMAP_ID property and as the root's background. The
 * destructor deletes the property, sets the background to black, and frees the pixmap before
 * closing the connection.
 */
#include "desktop_wallpaper.h"

#include "root_pixels.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

DesktopWallpaper::DesktopWallpaper(const std::string& display, unsigned long colour)
    : _display(XOpenDisplay(display.c_str())) {
    // Without a connection the object holds nothing, and the destructor returns at once too.
    if (_display == nullptr) return;
    const Window root = DefaultRootWindow(_display);
    _pixmap =
        XCreatePixmap(_display, root, 64, 64, DefaultDepth(_display, DefaultScreen(_display)));
    const GC gc = XCreateGC(_display, _pixmap, 0, nullptr);
    XSetForeground(_display, gc, rootPixelOf(_display, colour));
    XFillRectangle(_display, _pixmap, gc, 0, 0, 64, 64);
    XFreeGC(_display, gc);
    XChangeProperty(_display, root, XInternAtom(_display, "_XROOTPMAP_ID", False), XA_PIXMAP, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&_pixmap), 1);
    XSetWindowBackgroundPixmap(_display, root, _pixmap);
    // With exposures: a compositing manager repaints the desktop from the new pixmap
    // only where the root is exposed.
    XClearArea(_display, root, 0, 0, 0, 0, True);
    // Flushes and waits, so that the wallpaper is on the server when the constructor returns.
    XSync(_display, False);
}

DesktopWallpaper::~DesktopWallpaper() {
    if (_display == nullptr) return;
    const Window root = DefaultRootWindow(_display);
    XDeleteProperty(_display, root, XInternAtom(_display, "_XROOTPMAP_ID", False));
    XSetWindowBackground(_display, root, BlackPixel(_display, DefaultScreen(_display)));
    XClearWindow(_display, root);
    XFreePixmap(_display, _pixmap);
    XCloseDisplay(_display);
}
