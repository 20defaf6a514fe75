/*
 * Reads the root window's children, which X lists bottom to top, and gives each one from the
 * lowest of the program's windows or of those mapped later upward a stacking role: the program's
 * own, below them, above them, or anywhere. The window manager is recognised by the id base of its
 * _NET_SUPPORTING_WM_CHECK window, and unmanaged windows that hold a client with WM_STATE within
 * three levels count as frames and go below. Errors of every reply go to the error sink.
 */
#include "host/qt/x11_root_stack.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string_view>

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

xcb_atom_t atomNamed(xcb_connection_t* connection, std::string_view name) {
    const auto atom = owned(xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()),
        nullptr));
    return atom ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
}

}  // namespace

X11RootStack::X11RootStack(xcb_connection_t* connection, xcb_window_t root, ErrorSink errors)
    : _connection(connection),
      _root(root),
      _wmState(atomNamed(connection, "WM_STATE")),
      _managerCheck(atomNamed(connection, "_NET_SUPPORTING_WM_CHECK")),
      _errors(std::move(errors)) {}

template <typename Reply>
Reply* X11RootStack::_checked(Reply* reply, xcb_generic_error_t* error) {
    if (error != nullptr) {
        _errors(*error);
        std::free(error);
    }
    return reply;
}

std::optional<xcb_window_t> X11RootStack::_checkWindowOf(xcb_window_t window) {
    xcb_generic_error_t* error = nullptr;
    const auto check = owned(_checked(
        xcb_get_property_reply(
            _connection,
            xcb_get_property(_connection, 0, window, _managerCheck, XCB_ATOM_WINDOW, 0, 1), &error),
        error));
    // Fewer than four bytes means the property is absent or empty; otherwise its first 32-bit
    // value names the check window.
    if (!check || xcb_get_property_value_length(check.get()) < 4) return std::nullopt;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(check.get()));
}

std::optional<xcb_window_t> X11RootStack::_managerIdBase() {
    const std::optional<xcb_window_t> check = _checkWindowOf(_root);
    // A manager that ended leaves the root's property behind, naming a window gone.
    if (!check || _checkWindowOf(*check) != check) return std::nullopt;
    // Clearing the id mask leaves the client's id base: with a mask of 0x001fffff, a check window
    // 0x00a00004 gives 0x00a00000, shared by every window the manager created.
    return *check & ~xcb_get_setup(_connection)->resource_id_mask;
}

std::unordered_set<xcb_window_t> X11RootStack::_frames(const std::vector<xcb_window_t>& windows) {
    std::unordered_set<xcb_window_t> frames;
    // Each window's descendants of one level, with the window they belong to.
    std::vector<std::pair<xcb_window_t, xcb_window_t>> level;
    for (const xcb_window_t window : windows) level.emplace_back(window, window);
    // Goes down at most kFrameDepth levels; children of windows already found to be frames are
    // dropped after each level, so their subtrees are not searched again.
    for (int depth = 0; depth < kFrameDepth && !level.empty(); ++depth) {
        std::vector<xcb_query_tree_cookie_t> trees;
        // All tree requests of a level are sent before any reply is awaited, as are the property
        // requests below, so each level costs one round trip per kind of request.
        for (const auto& entry : level) trees.push_back(xcb_query_tree(_connection, entry.second));
        std::vector<std::pair<xcb_window_t, xcb_window_t>> children;
        for (std::size_t i = 0; i < trees.size(); ++i) {
            xcb_generic_error_t* error = nullptr;
            const auto tree =
                owned(_checked(xcb_query_tree_reply(_connection, trees[i], &error), error));
            if (!tree) continue;
            const xcb_window_t* first = xcb_query_tree_children(tree.get());
            const int count = xcb_query_tree_children_length(tree.get());
            for (int c = 0; c < count; ++c) children.emplace_back(level[i].first, first[c]);
        }
        std::vector<xcb_get_property_cookie_t> states;
        for (const auto& entry : children) {
            states.push_back(
                xcb_get_property(_connection, 0, entry.second, _wmState, XCB_ATOM_ANY, 0, 0));
        }
        for (std::size_t i = 0; i < states.size(); ++i) {
            xcb_generic_error_t* error = nullptr;
            const auto state =
                owned(_checked(xcb_get_property_reply(_connection, states[i], &error), error));
            // The frame found is the top-level window the child descends from, not the child
            // itself.
            if (state && state->type != XCB_ATOM_NONE) frames.insert(children[i].first);
        }
        std::erase_if(children,
                      [&frames](const auto& entry) { return frames.contains(entry.first); });
        level = std::move(children);
    }
    return frames;
}

X11RootStack::Run X11RootStack::read(const std::vector<xcb_window_t>& ours,
                                     const std::unordered_set<xcb_window_t>& mappedLater) {
    const std::optional<xcb_window_t> managerBase = _managerIdBase();
    xcb_generic_error_t* error = nullptr;
    const auto tree = owned(_checked(
        xcb_query_tree_reply(_connection, xcb_query_tree(_connection, _root), &error), error));
    if (!tree) return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    // Below the lowest of ours and of the windows that may have to stand above them,
    // nothing matters.
    int lowest = count;
    // The first match is the lowest: with 5 children and ours at index 2, lowest is 2 and only
    // indices 2 to 4 are read.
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
    // Zero when the run starts at the bottom or nothing matched.
    run.beneath = lowest > 0 && lowest < count ? children[lowest - 1] : 0;
    const xcb_window_t idMask = xcb_get_setup(_connection)->resource_id_mask;
    // The program's own windows, created on its connection.
    const xcb_window_t programBase = ours.front() & ~idMask;
    // Outside the manager's management: its own windows and those that bypass it.
    std::vector<xcb_window_t> unmanaged;
    for (int i = lowest; i < count; ++i) {
        const xcb_window_t window = children[i];
        xcb_generic_error_t* attributesError = nullptr;
        const auto attributes = owned(_checked(
            xcb_get_window_attributes_reply(
                _connection, cookies[static_cast<std::size_t>(i - lowest)], &attributesError),
            attributesError));
        if (!attributes) continue;
        StackingRole role = StackingRole::belowOurs;
        if (std::ranges::find(ours, window) != ours.end()) {
            role = StackingRole::ours;
        } else if (attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
            role = StackingRole::anywhere;
        } else if ((window & ~idMask) == programBase) {
            // Managed ones go below those kept on top; the program stacks those that
            // bypass the manager itself (a window set no longer topmost).
            role = attributes->override_redirect != 0 ? StackingRole::anywhere
                                                      : StackingRole::belowOurs;
        } else if (attributes->override_redirect != 0 ||
                   (managerBase && (window & ~idMask) == *managerBase)) {
            unmanaged.push_back(window);
            // Unmanaged windows must stand above ours only when they were mapped later.
            role = mappedLater.contains(window) ? StackingRole::aboveOurs : StackingRole::anywhere;
        }
        run.windows.push_back({window, role});
    }
    const std::unordered_set<xcb_window_t> frames = _frames(unmanaged);
    for (StackedWindow& entry : run.windows) {
        // An unmanaged window holding a client is a frame, so it goes below ours like the managed
        // windows.
        if (frames.contains(entry.window)) entry.role = StackingRole::belowOurs;
    }
    return run;
}

}  // namespace quorvel::host
