#include "host/qt/x11_root_stack.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace quorvel::host {

namespace {

template <typename Reply>
using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
ReplyPointer<Reply> owned(Reply* reply) {
    return ReplyPointer<Reply>(reply, &std::free);
}

// Frames nest their client a level or two down (a frame, a wrapper, the client).
constexpr int kFrameDepth = 3;

}  // namespace

X11RootStack::X11RootStack(xcb_connection_t* connection, xcb_window_t root, ErrorSink errors)
    : _connection(connection), _root(root), _errors(std::move(errors)) {
    constexpr char kWmState[] = "WM_STATE";
    const auto atom = owned(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, sizeof kWmState - 1, kWmState), nullptr));
    if (atom) _wmState = atom->atom;
}

template <typename Reply>
Reply* X11RootStack::_checked(Reply* reply, xcb_generic_error_t* error) {
    if (error != nullptr) {
        // A window may go at any moment; it then simply stands nowhere.
        if (error->error_code != XCB_WINDOW) _errors(*error);
        std::free(error);
    }
    return reply;
}

bool X11RootStack::_holdsManagedClient(xcb_window_t window) {
    std::vector<xcb_window_t> level{window};
    for (int depth = 0; depth < kFrameDepth && !level.empty(); ++depth) {
        std::vector<xcb_query_tree_cookie_t> trees;
        for (const xcb_window_t parent : level)
            trees.push_back(xcb_query_tree(_connection, parent));
        std::vector<xcb_window_t> children;
        for (const xcb_query_tree_cookie_t cookie : trees) {
            xcb_generic_error_t* error = nullptr;
            const auto tree =
                owned(_checked(xcb_query_tree_reply(_connection, cookie, &error), error));
            if (!tree) continue;
            const xcb_window_t* first = xcb_query_tree_children(tree.get());
            children.insert(children.end(), first,
                            first + xcb_query_tree_children_length(tree.get()));
        }
        std::vector<xcb_get_property_cookie_t> states;
        for (const xcb_window_t child : children) {
            states.push_back(xcb_get_property(_connection, 0, child, _wmState, XCB_ATOM_ANY, 0, 0));
        }
        bool found = false;
        for (const xcb_get_property_cookie_t cookie : states) {
            xcb_generic_error_t* error = nullptr;
            const auto state =
                owned(_checked(xcb_get_property_reply(_connection, cookie, &error), error));
            found = found || (state && state->type != XCB_ATOM_NONE);
        }
        if (found) return true;
        level = std::move(children);
    }
    return false;
}

X11RootStack::Run X11RootStack::read(const std::vector<xcb_window_t>& ours,
                                     const std::unordered_set<xcb_window_t>& mappedLater) {
    xcb_generic_error_t* error = nullptr;
    const auto tree = owned(_checked(
        xcb_query_tree_reply(_connection, xcb_query_tree(_connection, _root), &error), error));
    if (!tree) return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    // Below the lowest of ours and of the windows that must stand above them,
    // nothing matters.
    int lowest = count;
    for (int i = 0; i < count && lowest == count; ++i) {
        if (std::ranges::find(ours, children[i]) != ours.end() ||
            mappedLater.contains(children[i])) {
            lowest = i;
        }
    }
    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    for (int i = lowest; i < count; ++i) {
        cookies.push_back(xcb_get_window_attributes(_connection, children[i]));
    }
    Run run;
    run.beneath = lowest > 0 && lowest < count ? children[lowest - 1] : 0;
    for (int i = lowest; i < count; ++i) {
        const xcb_window_t window = children[i];
        xcb_generic_error_t* attributesError = nullptr;
        const auto attributes = owned(_checked(
            xcb_get_window_attributes_reply(
                _connection, cookies[static_cast<std::size_t>(i - lowest)], &attributesError),
            attributesError));
        if (!attributes) continue;
        StackingRole role = StackingRole::anywhere;
        if (std::ranges::find(ours, window) != ours.end()) {
            role = StackingRole::ours;
        } else if (attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
            role = StackingRole::anywhere;
        } else if (attributes->override_redirect == 0 || _holdsManagedClient(window)) {
            role = StackingRole::belowOurs;
        } else if (mappedLater.contains(window)) {
            role = StackingRole::aboveOurs;
        }
        run.windows.push_back({window, role});
    }
    return run;
}

}  // namespace quorvel::host
