/*
 * Shows a window of random opaque pixels and sends a fake hotkey through XTest. The constructor
 * opens its own X connection, fills a pixmap from a seeded generator, and makes it the background
 * of an override-redirect window. It then maps the window and waits for the server. The destructor
 * closes the connection.
 */
#include "noise_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdint>
#include <random>
#include <vector>

NoiseWindow::NoiseWindow(const std::string& display, int width, int height)
    : _display(XOpenDisplay(display.c_str())) {
    if (!_display) return;
    const int screen = DefaultScreen(_display);
    const Window root = RootWindow(_display, screen);
    const unsigned depth = static_cast<unsigned>(DefaultDepth(_display, screen));
    _pixmap = XCreatePixmap(_display, root, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), depth);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    // The fixed seed gives the same picture on every run.
    std::mt19937 random(42);
    // The top byte is set on each random pixel.
    for (auto& pixel : pixels) pixel = random() | 0xFF000000u;
    XImage* image =
        XCreateImage(_display, DefaultVisual(_display, screen), depth, ZPixmap, 0,
                     reinterpret_cast<char*>(pixels.data()), static_cast<unsigned>(width),
                     static_cast<unsigned>(height), 32, 0);
    GC gc = XCreateGC(_display, _pixmap, 0, nullptr);
    XPutImage(_display, _pixmap, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width),
              static_cast<unsigned>(height));
    XFreeGC(_display, gc);
    image->data = nullptr;  // the vector owns the pixels
    XDestroyImage(image);

    XSetWindowAttributes attributes{};
    // Override-redirect keeps the window manager from moving or decorating the window, so it stays
    // at 0,0 with the full size.
    attributes.override_redirect = True;
    attributes.background_pixmap = _pixmap;
    _window = XCreateWindow(_display, root, 0, 0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWOverrideRedirect | CWBackPixmap, &attributes);
    XMapWindow(_display, _window);
    // XSync waits until the server has handled the map, so the window is up before the constructor
    // returns.
    XSync(_display, False);
}

NoiseWindow::~NoiseWindow() {
    if (_display) XCloseDisplay(_display);
}

void NoiseWindow::pressHotkey(char character) {
    const KeySym modifiers[] = {XK_Control_L, XK_Alt_L, XK_Shift_L};
    for (KeySym key : modifiers) {
        XTestFakeKeyEvent(_display, XKeysymToKeycode(_display, key), True, CurrentTime);
    }
    // A Latin-1 character's code is also its keysym, for example '1' is XK_1.
    const KeyCode code = XKeysymToKeycode(_display, static_cast<KeySym>(character));
    XTestFakeKeyEvent(_display, code, True, CurrentTime);
    XTestFakeKeyEvent(_display, code, False, CurrentTime);
    for (KeySym key : modifiers) {
        XTestFakeKeyEvent(_display, XKeysymToKeycode(_display, key), False, CurrentTime);
    }
    // XFlush sends the queued fake events without waiting for a reply.
    XFlush(_display);
}
