/*
 * Opens a second xcb connection to the default display, only under Qt's xcb platform, and finds
 * the root window of the screen that connection chose.
 */
#include "host/qt/x11_own_connection.h"

#include <QGuiApplication>

namespace quorvel::host {

X11OwnConnection::X11OwnConnection() {
    if (QGuiApplication::platformName() != "xcb") return;
    _connection = xcb_connect(nullptr, &_screenNumber);
    if (xcb_connection_has_error(_connection) != 0) {
        xcb_disconnect(_connection);
        _connection = nullptr;
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(_connection));
    // Steps the roots iterator to the screen number xcb_connect reported, for example 1 for
    // display :0.1.
    for (int i = 0; i < _screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
    _root = screens.data->root;
}

X11OwnConnection::~X11OwnConnection() {
    if (_connection != nullptr) xcb_disconnect(_connection);
}

}  // namespace quorvel::host
