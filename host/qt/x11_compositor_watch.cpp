/*
 * Follows which client owns the compositing-manager selection of the program's screen, on an X
 * connection of its own, and reports each change to a callback. The constructor sets up XFixes,
 * interns the selection's atom, asks for owner-change notices on the root window and then reads
 * the current owner. After that, a socket notifier drives _onEvents, which drains the queued
 * events and keeps the state of the last notice. If any setup step fails, no notifier is made and
 * running() keeps its default of true.
 */
#include "host/qt/x11_compositor_watch.h"

#include <xcb/xfixes.h>

#include <QSocketNotifier>
#include <cstdlib>
#include <string>

#include "host/host_log.h"
#include "host/qt/xcb_reply.h"

namespace quorvel::host {

namespace {

const LogTag log("[WindowManager]");

}  // namespace

X11CompositorWatch::X11CompositorWatch(std::function<void(bool)> changed)
    : _changed(std::move(changed)) {
    // Without a connection of its own, or without XFixes, the watch stays off.
    if (_own.get() == nullptr) return;
    const xcb_query_extension_reply_t* fixes = xcb_get_extension_data(_own.get(), &xcb_xfixes_id);
    if (fixes == nullptr || fixes->present == 0) return;
    _connection = _own.get();
    // The extension's events are numbered from this base; _onEvents compares against it.
    _fixesEventBase = fixes->first_event;
    // The version must be agreed before any other request of the extension.
    std::free(xcb_xfixes_query_version_reply(_connection,
                                             xcb_xfixes_query_version(_connection, 5, 0), nullptr));
    // For screen 0 the name is _NET_WM_CM_S0.
    const std::string name = "_NET_WM_CM_S" + std::to_string(_own.screenNumber());
    const auto atom = ownedReply(xcb_intern_atom_reply(
        _connection,
        xcb_intern_atom(_connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
        nullptr));
    // If interning fails, no events are selected and no notifier is made, so no change is ever
    // reported.
    if (!atom) return;
    _selection = atom->atom;
    xcb_xfixes_select_selection_input(_connection, _own.root(), _selection,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    // Asked after the watch is in place, so that no change falls between the two.
    const auto owner = ownedReply(xcb_get_selection_owner_reply(
        _connection, xcb_get_selection_owner(_connection, _selection), nullptr));
    // A failed owner query counts as no manager running.
    _running = owner && owner->owner != XCB_NONE;
    log.line(std::string("Compositing manager ") + (_running ? "running" : "not running"));
    _notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(_connection),
                                                  QSocketNotifier::Read);
    connect(_notifier.get(), &QSocketNotifier::activated, this, [this] { _onEvents(); });
}

X11CompositorWatch::~X11CompositorWatch() {
    // Before the connection it watches goes.
    _notifier.reset();
}

void X11CompositorWatch::_onEvents() {
    bool running = _running;
    // Only the last selection notice in a batch decides, so a stop followed by a start within one
    // batch reports no change.
    while (xcb_generic_event_t* event = xcb_poll_for_event(_connection)) {
        // Masking the top bit treats events sent by another client like the server's own.
        if ((event->response_type & 0x7f) == _fixesEventBase + XCB_XFIXES_SELECTION_NOTIFY) {
            const auto* notify = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(event);
            // A window-destroy or client-close notice means the owner went away, so only a new
            // owner other than none counts as running.
            running = notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER &&
                      notify->owner != XCB_NONE;
        }
        std::free(event);
    }
    // The loop also ends when the connection breaks, so the error check comes after it; the
    // notifier is disabled so that it stops firing.
    if (xcb_connection_has_error(_connection) != 0) {
        // The server is gone; the program's own connection reports that.
        _notifier->setEnabled(false);
        return;
    }
    // The callback hears only real transitions, and _running is set first, so running() agrees
    // with the value passed.
    if (running == _running) return;
    _running = running;
    log.line(std::string("Compositing manager ") + (running ? "started" : "stopped"));
    _changed(running);
}

}  // namespace quorvel::host
