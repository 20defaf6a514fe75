#include "host/qt/x11_keyboard_focus.h"

#include <QSocketNotifier>
#include <QWindow>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel::host {

namespace {

// The focus "window" that sends keys to the window under the pointer.
constexpr xcb_window_t kPointerRoot = 1;
// Who asks for an activation: an application for itself, or a pager or a task bar
// for the user, which is never refused.
constexpr std::uint32_t kSourceApplication = 1;
constexpr std::uint32_t kSourceUser = 2;

template <typename Reply>
using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
ReplyPointer<Reply> owned(Reply* reply) {
    return ReplyPointer<Reply>(reply, &std::free);
}

xcb_atom_t atomNamed(xcb_connection_t* connection, std::string_view name) {
    const auto reply = owned(xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()),
        nullptr));
    return reply ? reply->atom : XCB_NONE;
}

}  // namespace

X11KeyboardFocus::X11KeyboardFocus(std::function<bool(xcb_window_t)> isOurs)
    : _isOurs(std::move(isOurs)), _connection(_own.get()), _root(_own.root()) {
    if (_connection == nullptr) return;
    _timeAtom = atomNamed(_connection, "_QUORVEL_FOCUS_TIME");
    _activeWindowAtom = atomNamed(_connection, "_NET_ACTIVE_WINDOW");
    _stackingAtom = atomNamed(_connection, "_NET_CLIENT_LIST_STACKING");
    _clientListAtom = atomNamed(_connection, "_NET_CLIENT_LIST");
    // Never mapped: only its property changes matter, which no manager watches.
    _clock = xcb_generate_id(_connection);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(_connection, 0, _clock, _root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(_connection);
    _notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(_connection),
                                                  QSocketNotifier::Read);
    QObject::connect(_notifier.get(), &QSocketNotifier::activated, _notifier.get(),
                     [this] { _onEvents(); });
}

X11KeyboardFocus::~X11KeyboardFocus() = default;

void X11KeyboardFocus::take(QWindow* window) {
    if (_connection != nullptr) {
        const xcb_window_t focused = _focused();
        // What came before the focus was read: requests of a time the program held
        // no keys are passed over.
        _readQueued();
        if (!_isOurs(focused)) _previous = _otherProgramsWindow(focused);
        _holding = true;
        _watchActivations(true);
    }
    // Qt gives a window kept out of the window manager the focus directly, once it
    // is mapped.
    window->requestActivate();
    if (_connection == nullptr) return;
    // Qt sets the focus at the time of the last event it read, which may be older
    // than the manager's last focus change (the server ignores it then): again now.
    // The manager does not see this time, so that it cannot take the keys back by
    // itself (as i3 does on every grab of a hotkey); what the user asks of it
    // through another program is served below.
    const xcb_timestamp_t time = _serverTime(_clock);
    const auto native = static_cast<xcb_window_t>(window->winId());
    if (_viewable(native)) {
        xcb_set_input_focus(_connection, XCB_INPUT_FOCUS_PARENT, native, time);
        xcb_flush(_connection);
    }
    _serveRequests();
}

void X11KeyboardFocus::giveBack() {
    if (_connection == nullptr) return;
    const xcb_window_t focused = _focused();
    _readQueued();
    // The user asked the manager for another window meanwhile: that one gets them.
    if (_serveActivation()) {
        _roundTrip();
        return;
    }
    // Another program's window has it already (the user clicked it, or the manager
    // activated it); nobody has it, or the manager's own window, when it reverted
    // from one of the program's windows as that one went.
    if (!_isOurs(focused) && (!_holding || _otherProgramsWindow(focused) != XCB_NONE)) {
        _stopHolding();
        return;
    }
    const xcb_timestamp_t time = _serverTime(_root);
    const xcb_window_t previous = _previous;
    _stopHolding();
    if (previous != XCB_NONE && _viewable(previous)) {
        xcb_set_input_focus(_connection, XCB_INPUT_FOCUS_POINTER_ROOT, previous, time);
    } else if (const xcb_window_t topmost = _topmostManagedWindow(); topmost != XCB_NONE) {
        _askManagerToActivate(topmost, time);
    } else {
        // No manager, or nothing it manages: the keys follow the pointer.
        xcb_set_input_focus(_connection, XCB_INPUT_FOCUS_POINTER_ROOT, kPointerRoot, time);
    }
    // Done before the caller goes on, the end of the process included.
    _roundTrip();
}

xcb_window_t X11KeyboardFocus::_otherProgramsWindow(xcb_window_t focused) const {
    // PointerRoot, None and the root are no window to return to.
    if (focused <= kPointerRoot || focused == _root || _isOurs(focused)) return XCB_NONE;
    const std::vector<xcb_window_t> managed = _managedWindows();
    // Without a manager, whoever set the focus.
    if (managed.empty()) return focused;
    // A managed window or one inside it; the manager's own window holds the keys
    // while no window is active.
    for (xcb_window_t window = focused; window != XCB_NONE && window != _root;) {
        if (std::find(managed.begin(), managed.end(), window) != managed.end()) return focused;
        const auto tree =
            owned(xcb_query_tree_reply(_connection, xcb_query_tree(_connection, window), nullptr));
        window = tree ? tree->parent : XCB_NONE;
    }
    return XCB_NONE;
}

std::vector<xcb_window_t> X11KeyboardFocus::_managedWindows() const {
    // Only a manager keeps these lists; some keep only the one in the order of mapping.
    for (const xcb_atom_t list : {_stackingAtom, _clientListAtom}) {
        const auto reply = owned(xcb_get_property_reply(
            _connection, xcb_get_property(_connection, 0, _root, list, XCB_ATOM_WINDOW, 0, 4096),
            nullptr));
        if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) == 0) {
            continue;
        }
        const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
        return {windows, windows + xcb_get_property_value_length(reply.get()) / 4};
    }
    return {};
}

xcb_window_t X11KeyboardFocus::_focused() const {
    const auto reply =
        owned(xcb_get_input_focus_reply(_connection, xcb_get_input_focus(_connection), nullptr));
    return reply ? reply->focus : XCB_NONE;
}

bool X11KeyboardFocus::_viewable(xcb_window_t window) const {
    const auto reply = owned(xcb_get_window_attributes_reply(
        _connection, xcb_get_window_attributes(_connection, window), nullptr));
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

xcb_timestamp_t X11KeyboardFocus::_serverTime(xcb_window_t window) {
    // An empty append changes nothing but tells the server's time to every client
    // that watches the window's properties: on the root, the manager among them.
    const std::uint32_t watch = _rootMask | XCB_EVENT_MASK_PROPERTY_CHANGE;
    if (window == _root)
        xcb_change_window_attributes(_connection, _root, XCB_CW_EVENT_MASK, &watch);
    xcb_change_property(_connection, XCB_PROP_MODE_APPEND, window, _timeAtom, XCB_ATOM_INTEGER, 32,
                        0, nullptr);
    if (window == _root) {
        xcb_change_window_attributes(_connection, _root, XCB_CW_EVENT_MASK, &_rootMask);
    }
    // The server sends the change's notification before the reply of a later
    // request: it is in xcb's queue then, with no wait for any other event.
    _toldTime = XCB_CURRENT_TIME;
    _roundTrip();
    _readQueued();
    return _toldTime;  // the current time when the server is gone
}

void X11KeyboardFocus::_watchActivations(bool watch) {
    // Activation requests go to the root for whoever watches its children.
    _rootMask = watch ? XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY : XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(_connection, _root, XCB_CW_EVENT_MASK, &_rootMask);
    xcb_flush(_connection);
}

void X11KeyboardFocus::_stopHolding() {
    _holding = false;
    _previous = XCB_NONE;
    _requested = XCB_NONE;
    _watchActivations(false);
}

void X11KeyboardFocus::_roundTrip() {
    std::free(xcb_get_input_focus_reply(_connection, xcb_get_input_focus(_connection), nullptr));
}

void X11KeyboardFocus::_onEvents() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(_connection)) {
        const auto owner = owned(event);
        _note(event);
    }
    if (xcb_connection_has_error(_connection) != 0) {
        // The server is gone; Qt's own connection reports that.
        _notifier->setEnabled(false);
        return;
    }
    _serveRequests();
}

void X11KeyboardFocus::_readQueued() {
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(_connection)) {
        const auto owner = owned(event);
        _note(event);
    }
}

void X11KeyboardFocus::_note(const xcb_generic_event_t* event) {
    const auto type = event->response_type & 0x7f;
    if (type == XCB_PROPERTY_NOTIFY) {
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (notify->atom == _timeAtom) _toldTime = notify->time;
        return;
    }
    if (type != XCB_CLIENT_MESSAGE || !_holding) return;
    const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
    // Requests of applications for themselves stay the manager's to judge; those of
    // task bars, pagers and switchers (and of old tools, which say nothing) are the
    // user's.
    if (message->type == _activeWindowAtom && message->format == 32 &&
        message->data.data32[0] != kSourceApplication && !_isOurs(message->window)) {
        _requested = message->window;
    }
}

void X11KeyboardFocus::_serveRequests() {
    // Replies read events into xcb's queue, where the socket's notifier never sees
    // them: a request among them is served now, not once other traffic comes.
    _readQueued();
    while (_requested != XCB_NONE) {
        _serveActivation();
        _readQueued();
    }
}

bool X11KeyboardFocus::_serveActivation() {
    const xcb_window_t requested = std::exchange(_requested, XCB_NONE);
    if (requested == XCB_NONE || !_viewable(requested)) return false;
    // The manager raised the window but cannot give it the keys: the program's
    // focus is newer than anything it has seen. Given here, at a time it has seen.
    const xcb_timestamp_t time = _serverTime(_root);
    _stopHolding();
    xcb_set_input_focus(_connection, XCB_INPUT_FOCUS_POINTER_ROOT, requested, time);
    xcb_flush(_connection);
    return true;
}

xcb_window_t X11KeyboardFocus::_topmostManagedWindow() const {
    const std::vector<xcb_window_t> managed = _managedWindows();
    for (auto window = managed.rbegin(); window != managed.rend(); ++window) {
        if (_viewable(*window)) return *window;
    }
    return XCB_NONE;
}

void X11KeyboardFocus::_askManagerToActivate(xcb_window_t window, xcb_timestamp_t time) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = _activeWindowAtom;
    message.data.data32[0] = kSourceUser;
    message.data.data32[1] = time;
    xcb_send_event(_connection, 0, _root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
}

}  // namespace quorvel::host
