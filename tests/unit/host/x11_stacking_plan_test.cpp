/*
 * Tests planStacking, which reads the current window stack (later entries are higher), the window
 * ours should sit above, and our windows in their wanted order. It returns restacking moves, each
 * putting one window directly above another. The helpers below tag window ids with the four roles.
 * The tests check when no moves are needed, which window becomes the anchor, and how windows of
 * ours absent from the stack are skipped.
 */
#include "host/qt/x11_stacking_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvel::host {
namespace {

// Ours: the overlay 1, the toolbar 2, a message 3. Others from 10 up.
constexpr xcb_window_t kOverlay = 1, kToolbar = 2, kMessage = 3;
const std::vector<xcb_window_t> kOurs{kOverlay, kToolbar, kMessage};

StackedWindow own(xcb_window_t window) {
    return {window, StackingRole::ours};
}
StackedWindow managed(xcb_window_t window) {
    return {window, StackingRole::belowOurs};
}
StackedWindow popup(xcb_window_t window) {
    return {window, StackingRole::aboveOurs};
}
StackedWindow other(xcb_window_t window) {
    return {window, StackingRole::anywhere};
}

TEST(X11StackingPlanTest, PutsOursJustAboveTheTopmostManagedWindowAndBelowLaterPopups) {
    struct Case {
        std::string what;
        std::vector<StackedWindow> stack;
        xcb_window_t beneath;
        std::vector<StackingMove> moves;
    };
    // The chain expected when managed window 11 is the topmost managed window: the overlay goes
    // above 11, then each of ours goes above the one before it.
    const std::vector<StackingMove> aboveEleven{
        {kOverlay, 11}, {kToolbar, kOverlay}, {kMessage, kToolbar}};
    // When ours are already in order, with only unroled windows between them and popups above, the
    // plan is empty. A managed window listed anywhere makes the topmost one the anchor instead of
    // beneath. Out-of-order ours, or a popup below them, produce the full chain above the anchor,
    // e.g. above window 0 when beneath is 0.
    const std::vector<Case> cases{
        {"in order, a popup above", {own(1), own(2), own(3), popup(20)}, 10, {}},
        {"hidden and earlier windows between ours keep their place",
         {own(1), other(30), own(2), other(31), own(3)},
         10,
         {}},
        {"a managed window raised above the toolbar",
         {own(1), own(2), managed(11), own(3)},
         10,
         aboveEleven},
        {"a popup under a managed window ends under ours",
         {own(1), own(2), own(3), popup(20), managed(11)},
         10,
         aboveEleven},
        {"a menu placed under ours by its manager comes above them",
         {popup(20), other(30), own(1), own(2), own(3)},
         10,
         {{kOverlay, 10}, {kToolbar, kOverlay}, {kMessage, kToolbar}}},
        {"a message mapped above a locker goes under it",
         {own(1), own(2), popup(20), own(3)},
         10,
         {{kOverlay, 10}, {kToolbar, kOverlay}, {kMessage, kToolbar}}},
        {"at the bottom of the stack",
         {own(2), own(1), own(3)},
         0,
         {{kOverlay, 0}, {kToolbar, kOverlay}, {kMessage, kToolbar}}},
    };
    for (const Case& c : cases) {
        // The what text names the failing case.
        EXPECT_EQ(planStacking(c.stack, c.beneath, kOurs), c.moves) << c.what;
    }
}

TEST(X11StackingPlanTest, WindowsOfOursNotInTheStackAreLeftOut) {
    // Only the toolbar is present, so it alone goes above managed window 11. The chain links only
    // windows found in the stack.
    EXPECT_EQ(planStacking({own(2), managed(11)}, 10, kOurs),
              (std::vector<StackingMove>{{kToolbar, 11}}));
    // With none of ours in the stack there is nothing to move, even with a managed window and a
    // popup present.
    EXPECT_TRUE(planStacking({managed(11), popup(20)}, 10, kOurs).empty());
}

}  // namespace
}  // namespace quorvel::host
