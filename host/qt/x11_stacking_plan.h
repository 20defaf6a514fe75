#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <vector>

namespace quorvel::host {

// Where a child of the root must stand relative to the program's windows.
enum class StackingRole : std::uint8_t {
    // One of the program's windows (an overlay's input-only twin among them).
    ours,
    // A window the window manager stacks, or one of the manager's own frames: below
    // the program's windows.
    belowOurs,
    // A window another program mapped outside the window manager after the
    // program's windows were up (a menu, a switcher, a notification, a locker):
    // above them.
    aboveOurs,
    // Hidden, or there before the program: it keeps its place.
    anywhere,
};

struct StackedWindow {
    xcb_window_t window = 0;
    StackingRole role = StackingRole::anywhere;
};

// One ConfigureWindow request: `window` just above `sibling`, or at the bottom of
// the stack when `sibling` is 0.
struct StackingMove {
    xcb_window_t window = 0;
    xcb_window_t sibling = 0;
    bool operator==(const StackingMove&) const = default;
};

// The requests that put `ours` (the lowest first) in their order just above the
// topmost window that must be below them, and so below every window that must be
// above them and stands higher. `stack` is a run of the root's children from the
// lowest up that holds every window of `ours` that exists and every window of
// another role that matters; `beneath` is the child just below that run (0 when the
// run starts at the bottom). Empty when everything stands where it should.
std::vector<StackingMove> planStacking(const std::vector<StackedWindow>& stack,
                                       xcb_window_t beneath, const std::vector<xcb_window_t>& ours);

}  // namespace quorvel::host
