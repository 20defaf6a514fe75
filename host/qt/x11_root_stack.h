#pragma once

#include <xcb/xcb.h>

#include <functional>
#include <optional>
#include <unordered_set>
#include <vector>

#include "host/qt/x11_stacking_plan.h"

namespace quorvel::host {

// The root's children as the server stacks them, each with the role it has for
// the program's windows, read on the stacking watcher's connection.
class X11RootStack {
  public:
    struct Run {
        // From the lowest window that matters up; see planStacking.
        std::vector<StackedWindow> windows;
        xcb_window_t beneath = 0;
    };
    // Told every error a reply brings (a window gone since the tree was read among
    // them: it then stands nowhere).
    using ErrorSink = std::function<void(const xcb_generic_error_t&)>;

    X11RootStack(xcb_connection_t* connection, xcb_window_t root, ErrorSink errors);

    // `ours` is not empty, the program's first window first. `mappedLater` holds the windows mapped
    // since the watcher started: those of them outside the window manager's management (other
    // programs' menus and lockers, the manager's own menus and switchers) stand above ours; a
    // manager's frames, also when they bypass the manager's protocol, below.
    Run read(const std::vector<xcb_window_t>& ours,
             const std::unordered_set<xcb_window_t>& mappedLater);

  private:
    // The window manager's own windows: created on its connection, whose ids share
    // the high bits of its check window's. None without a manager.
    std::optional<xcb_window_t> _managerIdBase();
    // The window `window`'s _NET_SUPPORTING_WM_CHECK names.
    std::optional<xcb_window_t> _checkWindowOf(xcb_window_t window);
    // Those of `windows` that hold a client the manager manages (it has WM_STATE):
    // frames. A menu or a locker holds none.
    std::unordered_set<xcb_window_t> _frames(const std::vector<xcb_window_t>& windows);
    template <typename Reply>
    Reply* _checked(Reply* reply, xcb_generic_error_t* error);

    xcb_connection_t* _connection;
    xcb_window_t _root;
    xcb_atom_t _wmState = XCB_ATOM_NONE;
    xcb_atom_t _managerCheck = XCB_ATOM_NONE;
    ErrorSink _errors;
};

}  // namespace quorvel::host
