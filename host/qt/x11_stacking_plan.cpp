/*
 * Computes the ConfigureWindow moves that put the program's present windows, in their given order,
 * just above the topmost window that must stay below them. It checks the current order of the
 * windows that matter against the wanted one and returns nothing when they already agree.
 */
#include "host/qt/x11_stacking_plan.h"

#include <algorithm>

namespace quorvel::host {

std::vector<StackingMove> planStacking(const std::vector<StackedWindow>& stack,
                                       xcb_window_t beneath,
                                       const std::vector<xcb_window_t>& ours) {
    const auto standsIn = [&stack](xcb_window_t window) {
        return std::ranges::any_of(stack, [window](const StackedWindow& entry) {
            return entry.window == window && entry.role == StackingRole::ours;
        });
    };
    std::vector<xcb_window_t> present;
    std::ranges::copy_if(ours, std::back_inserter(present), standsIn);
    // None of ours stands in the run, so there is nothing to move.
    if (present.empty()) return {};

    xcb_window_t anchor = beneath;
    std::ptrdiff_t anchorAt = -1;
    // The last belowOurs entry wins, making the anchor the topmost of them; without any, the
    // anchor stays `beneath`.
    for (std::size_t i = 0; i < stack.size(); ++i) {
        if (stack[i].role == StackingRole::belowOurs) {
            anchor = stack[i].window;
            anchorAt = static_cast<std::ptrdiff_t>(i);
        }
    }
    // The order of the windows that matter, as it is and as it should be.
    std::vector<xcb_window_t> current;
    std::vector<xcb_window_t> wanted;
    if (anchorAt < 0) wanted = present;
    for (std::size_t i = 0; i < stack.size(); ++i) {
        const StackedWindow& entry = stack[i];
        if (entry.role == StackingRole::anywhere) continue;
        current.push_back(entry.window);
        if (entry.role == StackingRole::ours) continue;
        wanted.push_back(entry.window);
        if (static_cast<std::ptrdiff_t>(i) == anchorAt) {
            wanted.insert(wanted.end(), present.begin(), present.end());
        }
    }
    // For stack {O, X below, Y above} with ours {O}, current is {O, X, Y} and wanted is {X, O, Y},
    // giving one move: O above X.
    if (current == wanted) return {};

    std::vector<StackingMove> moves;
    // Each window goes just above the one moved before it, so the chain keeps their order.
    for (const xcb_window_t window : present) {
        moves.push_back({window, anchor});
        anchor = window;
    }
    return moves;
}

}  // namespace quorvel::host
