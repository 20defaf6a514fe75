#include "root_background.h"

#include <X11/extensions/Xcomposite.h>

namespace screengrab {

RootBackground::RootBackground(XConnection& connection, const Rect& area)
    : _display(connection.display()) {
    XSetWindowAttributes attributes{};
    attributes.background_pixmap = ParentRelative;
    attributes.override_redirect = True;
    _window = XCreateWindow(_display, connection.root(), area.x, area.y, area.width, area.height, 0,
                            CopyFromParent, InputOutput, CopyFromParent,
                            CWBackPixmap | CWOverrideRedirect, &attributes);
    // Below every other window, and drawn only into its own pixmap: the screen never
    // shows it, and programs that watch what stands above them never meet it.
    XLowerWindow(_display, _window);
    XCompositeRedirectWindow(_display, _window, CompositeRedirectManual);
    XMapWindow(_display, _window);
    _pixmap = XCompositeNameWindowPixmap(_display, _window);
    const int screen = DefaultScreen(_display);
    _picture = XRenderCreatePicture(
        _display, _pixmap, XRenderFindVisualFormat(_display, DefaultVisual(_display, screen)), 0,
        nullptr);
    if (!connection.sync()) {
        connection.forgetFailure();
        XRenderFreePicture(_display, _picture);
        _picture = None;
        connection.sync();
        connection.forgetFailure();
    }
}

RootBackground::~RootBackground() {
    if (_picture) XRenderFreePicture(_display, _picture);
    if (_pixmap) XFreePixmap(_display, _pixmap);
    XDestroyWindow(_display, _window);
}

}  // namespace screengrab
