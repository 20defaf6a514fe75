// Windows that a test or benchmark puts on the screen through an X connection of
// its own, as another program would: plain coloured ones and translucent ones of
// a 32-bit visual (like the application's overlays), without a window manager's
// frame.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "eventually.h"

namespace quorvel::testing {

class XWindowScene {
  public:
    XWindowScene() : _display(XOpenDisplay(nullptr)) {}
    ~XWindowScene() {
        if (!_display) return;
        for (const Window window : _windows) XDestroyWindow(_display, window);
        XCloseDisplay(_display);
    }
    XWindowScene(const XWindowScene&) = delete;
    XWindowScene& operator=(const XWindowScene&) = delete;

    Display* display() const { return _display; }

    // A mapped window filled with one 0xRRGGBB colour by the server, once the screen
    // shows it; with `shape`, only those rectangles of it (window coordinates) are
    // the window.
    Window solid(int x, int y, int width, int height, unsigned long rgb,
                 std::vector<XRectangle> shape = {}) {
        XSetWindowAttributes attributes{};
        attributes.background_pixel = rgb;
        attributes.override_redirect = True;
        const Window window = XCreateWindow(_display, DefaultRootWindow(_display), x, y, width,
                                            height, 0, CopyFromParent, InputOutput, CopyFromParent,
                                            CWBackPixel | CWOverrideRedirect, &attributes);
        if (!shape.empty()) {
            XShapeCombineRectangles(_display, window, ShapeBounding, 0, 0, shape.data(),
                                    static_cast<int>(shape.size()), ShapeSet, Unsorted);
        }
        show(window);
        const XRectangle part = shape.empty() ? XRectangle{0, 0, static_cast<unsigned short>(width),
                                                           static_cast<unsigned short>(height)}
                                              : shape.front();
        waitUntilShown(x + part.x, y + part.y, part.width, part.height, rgb);
        return window;
    }

    // A mapped window of a 32-bit visual filled with one premultiplied 0xAARRGGBB
    // colour; None when the server has no such visual.
    Window translucent(int x, int y, int width, int height, unsigned long argb) {
        XVisualInfo visual{};
        if (!XMatchVisualInfo(_display, DefaultScreen(_display), 32, TrueColor, &visual)) {
            return None;
        }
        XSetWindowAttributes attributes{};
        attributes.colormap =
            XCreateColormap(_display, DefaultRootWindow(_display), visual.visual, AllocNone);
        attributes.background_pixel = argb;
        attributes.border_pixel = 0;
        attributes.override_redirect = True;
        const Window window = XCreateWindow(
            _display, DefaultRootWindow(_display), x, y, width, height, 0, 32, InputOutput,
            visual.visual, CWColormap | CWBackPixel | CWBorderPixel | CWOverrideRedirect,
            &attributes);
        return show(window);
    }

    void setTitleAndClass(Window window, const std::string& title, const std::string& instance,
                          const std::string& className) {
        XChangeProperty(_display, window, XInternAtom(_display, "_NET_WM_NAME", False),
                        XInternAtom(_display, "UTF8_STRING", False), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title.data()),
                        static_cast<int>(title.size()));
        const std::string classes = instance + '\0' + className + '\0';
        XChangeProperty(_display, window, XA_WM_CLASS, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(classes.data()),
                        static_cast<int>(classes.size()));
        XSync(_display, False);
    }

    void raise(Window window) {
        XRaiseWindow(_display, window);
        XSync(_display, False);
    }

    void destroy(Window window) {
        XDestroyWindow(_display, window);
        XSync(_display, False);
        std::erase(_windows, window);
    }

    // What the screen shows at a point, as 0xRRGGBB.
    unsigned long screenPixel(int x, int y) const {
        XImage* image =
            XGetImage(_display, DefaultRootWindow(_display), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return 0xffffffff;
        const unsigned long pixel = XGetPixel(image, 0, 0) & 0xffffff;
        XDestroyImage(image);
        return pixel;
    }

  private:
    // xcompmgr now and then never paints a window mapped while another one that it
    // had not seen yet came and went (a window the test closed at once): a window
    // is on the screen before the scene goes on, so closing it harms no other.
    // Without a compositing manager the server painted it already.
    void waitUntilShown(int x, int y, int width, int height, unsigned long rgb) {
        const int screen = DefaultScreen(_display);
        const int left = std::max(x, 0);
        const int top = std::max(y, 0);
        const int right = std::min(x + width, DisplayWidth(_display, screen));
        const int bottom = std::min(y + height, DisplayHeight(_display, screen));
        if (left >= right || top >= bottom) return;
        eventually([&] { return screenPixel((left + right) / 2, (top + bottom) / 2) == rgb; });
    }

    Window show(Window window) {
        _windows.push_back(window);
        XMapWindow(_display, window);
        XSync(_display, False);
        return window;
    }

    Display* _display;
    std::vector<Window> _windows;
};

}  // namespace quorvel::testing
