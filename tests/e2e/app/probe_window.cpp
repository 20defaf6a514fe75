/*
 * Opens its own X connection and maps a window with a solid background that asks only for button
 * presses. Those presses queue on that connection until `takeButtonPresses` counts them. Each call
 * syncs, so the server has handled the request before it returns.
 */
#include "probe_window.h"

#include <X11/Xlib.h>

ProbeWindow::ProbeWindow(const std::string& display, int x, int y, int width, int height,
                         unsigned long colour)
    : _display(XOpenDisplay(display.c_str())) {
    if (!_display) return;
    XSetWindowAttributes attributes{};
    // Placed exactly where asked, whether or not a window manager runs.
    attributes.override_redirect = True;
    attributes.background_pixel = colour;
    attributes.event_mask = ButtonPressMask;
    _window =
        XCreateWindow(_display, DefaultRootWindow(_display), x, y, static_cast<unsigned>(width),
                      static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
    XMapWindow(_display, _window);
    // Syncing ensures the window exists and is mapped when the constructor returns.
    XSync(_display, False);
}

ProbeWindow::~ProbeWindow() {
    if (_display) XCloseDisplay(_display);
}

void ProbeWindow::setColour(unsigned long colour) {
    XSetWindowBackground(_display, _window, colour);
    XClearWindow(_display, _window);
    XSync(_display, False);
}

int ProbeWindow::takeButtonPresses() {
    // Syncing first brings presses the server has already delivered into the queue before it is
    // drained.
    XSync(_display, False);
    int presses = 0;
    while (XPending(_display) > 0) {
        XEvent event;
        XNextEvent(_display, &event);
        if (event.type == ButtonPress) ++presses;
    }
    return presses;
}
