#include "host/qt/x11_window_stack.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <algorithm>
#include <cstdlib>
#include <optional>

namespace quorvel::host {

namespace {

template <typename Reply>
using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
ReplyPointer<Reply> owned(Reply* reply) {
    return ReplyPointer<Reply>(reply, &std::free);
}

struct Sibling {
    xcb_window_t window = 0;
    bool viewable = false;
    bool bypassesManager = false;
};

// The root's children from the lowest up, with what decides whether one of them
// may stand above the program's windows. Only the windows from the lowest of
// `ours` up are asked about: those below it do not matter.
std::vector<Sibling> siblingsFrom(xcb_connection_t* connection, xcb_window_t root,
                                  const std::vector<xcb_window_t>& ours) {
    const auto tree =
        owned(xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
    if (!tree) return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    int lowest = count;
    for (int i = 0; i < count; ++i) {
        if (std::find(ours.begin(), ours.end(), children[i]) != ours.end()) {
            lowest = i;
            break;
        }
    }
    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    for (int i = lowest; i < count; ++i) {
        cookies.push_back(xcb_get_window_attributes(connection, children[i]));
    }
    std::vector<Sibling> siblings;
    for (int i = lowest; i < count; ++i) {
        const auto attributes = owned(xcb_get_window_attributes_reply(
            connection, cookies[static_cast<std::size_t>(i - lowest)], nullptr));
        // A window gone since the tree was read stands nowhere.
        if (!attributes) continue;
        siblings.push_back({children[i], attributes->map_state == XCB_MAP_STATE_VIEWABLE,
                            attributes->override_redirect != 0});
    }
    return siblings;
}

// The topmost shown window of another client that the window manager stacks, if it
// stands above one of ours or ours are out of their order; empty when all is well.
struct Verdict {
    bool inOrder = true;
    std::optional<xcb_window_t> above;
};

Verdict judge(const std::vector<Sibling>& siblings, const std::vector<xcb_window_t>& ours) {
    Verdict verdict;
    std::size_t next = 0;
    for (const Sibling& sibling : siblings) {
        const auto place = std::find(ours.begin(), ours.end(), sibling.window);
        if (place != ours.end()) {
            const auto index = static_cast<std::size_t>(place - ours.begin());
            if (index < next) verdict.inOrder = false;
            next = index + 1;
        } else if (sibling.viewable && !sibling.bypassesManager) {
            verdict.above = sibling.window;
            verdict.inOrder = false;
        }
    }
    return verdict;
}

}  // namespace

X11WindowStack::X11WindowStack(std::function<std::vector<xcb_window_t>()> order)
    : _order(std::move(order)) {
    if (QGuiApplication::platformName() != "xcb") return;
    int screenNumber = 0;
    _connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(_connection) != 0) {
        xcb_disconnect(_connection);
        _connection = nullptr;
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(_connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
    _root = screens.data->root;
    // Every map and restack of the root's children, whoever makes it.
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(_connection, _root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(_connection);
    _notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(_connection),
                                                  QSocketNotifier::Read);
    connect(_notifier.get(), &QSocketNotifier::activated, this, [this] { _onEvents(); });
}

X11WindowStack::~X11WindowStack() {
    _notifier.reset();
    if (_connection != nullptr) xcb_disconnect(_connection);
}

void X11WindowStack::_onEvents() {
    bool stackingChanged = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(_connection)) {
        switch (event->response_type & 0x7f) {
            case XCB_MAP_NOTIFY:
            case XCB_CONFIGURE_NOTIFY:
            case XCB_CIRCULATE_NOTIFY:
            case XCB_REPARENT_NOTIFY:
                stackingChanged = true;
                break;
            default:
                break;
        }
        std::free(event);
    }
    if (xcb_connection_has_error(_connection) != 0) {
        // The server is gone; the program's own connection reports that.
        _notifier->setEnabled(false);
        return;
    }
    if (stackingChanged) restack();
}

void X11WindowStack::restack() {
    if (_connection == nullptr) return;
    const std::vector<xcb_window_t> ours = _order();
    if (ours.empty()) return;
    const Verdict verdict = judge(siblingsFrom(_connection, _root, ours), ours);
    if (verdict.inOrder) return;
    // Each just above the one before, the lowest just above the other client's
    // window: whatever bypasses the manager above that stays above.
    std::optional<xcb_window_t> below = verdict.above;
    for (const xcb_window_t window : ours) {
        if (below) {
            const std::uint32_t values[] = {*below, XCB_STACK_MODE_ABOVE};
            xcb_configure_window(_connection, window,
                                 XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
        }
        below = window;
    }
    xcb_flush(_connection);
}

void X11WindowStack::placeBelowKeptOnTop(xcb_window_t window) {
    if (_connection == nullptr) return;
    const std::vector<xcb_window_t> ours = _order();
    if (ours.empty()) {
        const std::uint32_t onTop = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(_connection, window, XCB_CONFIG_WINDOW_STACK_MODE, &onTop);
    } else {
        const std::uint32_t values[] = {ours.front(), XCB_STACK_MODE_BELOW};
        xcb_configure_window(_connection, window,
                             XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
    }
    xcb_flush(_connection);
}

}  // namespace quorvel::host
