#include "host/qt/x11_keyboard_focus.h"

#include <QGuiApplication>
#include <QWindow>
#include <cstdlib>
#include <memory>

namespace quorvel::host {

namespace {

// The focus "window" that sends keys to the window under the pointer.
constexpr xcb_window_t kPointerRoot = 1;

xcb_connection_t* qtConnection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_window_t focusedWindow(xcb_connection_t* connection) {
    std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> reply(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr),
        &std::free);
    return reply ? reply->focus : XCB_NONE;
}

bool viewable(xcb_connection_t* connection, xcb_window_t window) {
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> reply(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window),
                                        nullptr),
        &std::free);
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

}  // namespace

void X11KeyboardFocus::take(QWindow* window) {
    if (xcb_connection_t* connection = qtConnection()) {
        const xcb_window_t focused = focusedWindow(connection);
        // PointerRoot and None are no window to return to.
        if (focused > kPointerRoot && !_isOurs(focused)) _previous = focused;
    }
    // Qt gives a window kept out of the window manager the focus directly.
    window->requestActivate();
}

void X11KeyboardFocus::giveBack() {
    xcb_connection_t* connection = qtConnection();
    if (connection == nullptr || !_isOurs(focusedWindow(connection))) return;
    const xcb_window_t target =
        _previous != XCB_NONE && viewable(connection, _previous) ? _previous : kPointerRoot;
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, target, XCB_CURRENT_TIME);
    xcb_flush(connection);
    _previous = XCB_NONE;
}

}  // namespace quorvel::host
