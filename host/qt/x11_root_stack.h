#pragma once

#include <xcb/xcb.h>

#include <functional>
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
    // Told every error a reply brings, but that of a window gone since the tree was
    // read.
    using ErrorSink = std::function<void(const xcb_generic_error_t&)>;

    X11RootStack(xcb_connection_t* connection, xcb_window_t root, ErrorSink errors);

    // `mappedLater` holds the windows mapped outside the window manager since the
    // watcher started: other programs' menus and popups stand above ours, a
    // manager's frames among them below.
    Run read(const std::vector<xcb_window_t>& ours,
             const std::unordered_set<xcb_window_t>& mappedLater);

  private:
    // A window manager's frame holds the client it manages, which has WM_STATE; a
    // menu or a locker holds none.
    bool _holdsManagedClient(xcb_window_t window);
    template <typename Reply>
    Reply* _checked(Reply* reply, xcb_generic_error_t* error);

    xcb_connection_t* _connection;
    xcb_window_t _root;
    xcb_atom_t _wmState = XCB_ATOM_NONE;
    ErrorSink _errors;
};

}  // namespace quorvel::host
