/*
 * Checks where toolbar tooltips and the tool-options card are placed. placeTooltip is given a
 * toolbar rectangle, a button, an overlay size and an orientation, and returns a position and
 * side, or nothing when the overlay is too small. The fixture then drives a real toolbar by
 * sending tap, enter and leave events. It reads back the anchor, position, side, text and display
 * id that the toolbar publishes in the shared state. SetUp must finish, with the toolbar's display
 * known, before a test taps or hovers.
 */
#include "windows/toolbar/toolbar_tooltip.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCursor>
#include <QEnterEvent>
#include <optional>
#include <string>
#include <vector>

#include "toolbar_fixture.h"

namespace quorvel {
namespace {

TEST(TooltipPlacementTest, BesideTheButtonOffTheToolbar) {
    // One 80 by 30 tooltip is shared by every row that doesn't need a wider one. Centring it on a
    // button gives x = button x − 40, and beside a vertical toolbar y = button y − 15, so 300 − 15
    // = 285.
    const Size tip{80, 30};
    // The rows trace an 8-pixel gap. The first toolbar ends at 20 + 50 = 70, so y = 78 and x = 700
    // − 40 = 660. A button at x 20 would give −20, which is held 8 inside. A toolbar ending at
    // 1068 of 1080 leaves no room below, so y = 1018 − 8 − 30 = 980. Beside a vertical toolbar x
    // is 55 + 8 = 63 or 1865 − 8 − 80 = 1777.
    const struct {
        const char* name;
        Rect toolbar;
        Point button;
        Size overlay;
        bool vertical;
        Size tooltip;
        Point position;
        // The last two rows use a 300-wide tooltip, which fits on neither side of a toolbar
        // spanning 150 to 200 in a 400-wide overlay. The first goes 8 under the bottom at 700,
        // with x = 175 − 150 = 25. The second has no room above or below either, so it is centred
        // at ((400 − 300) / 2, (500 − 30) / 2) = (50, 235) and still reports "right".
        std::string side;
    } cases[] = {
        {"horizontal near the top: 8 below, centred",
         Rect::fromLTWH(660, 20, 600, 50),
         {700, 45},
         {1920, 1080},
         false,
         tip,
         {660, 78},
         "below"},
        {"horizontal button near the left edge stays 8 inside",
         Rect::fromLTWH(0, 20, 600, 50),
         {20, 45},
         {1920, 1080},
         false,
         tip,
         {8, 78},
         "below"},
        {"horizontal 12 above the bottom: above",
         Rect::fromLTWH(660, 1018, 600, 50),
         {700, 1043},
         {1920, 1080},
         false,
         tip,
         {660, 980},
         "above"},
        {"vertical at the left edge: right of it",
         Rect::fromLTWH(5, 200, 50, 600),
         {30, 300},
         {1920, 1080},
         true,
         tip,
         {63, 285},
         "right"},
        {"vertical at the right edge: left of it",
         Rect::fromLTWH(1865, 200, 50, 600),
         {1890, 300},
         {1920, 1080},
         true,
         tip,
         {1777, 285},
         "left"},
        {"too wide for either side: below by free space",
         Rect::fromLTWH(150, 300, 50, 400),
         {175, 400},
         {400, 1080},
         true,
         {300, 30},
         {25, 708},
         "below"},
        {"no room anywhere: the overlay's centre",
         Rect::fromLTWH(150, 20, 50, 460),
         {175, 100},
         {400, 500},
         true,
         {300, 30},
         {50, 235},
         "right"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The button's bottom is set 16 below its centre. Every expected y above is measured from
        // the toolbar's own edges instead.
        const auto placement = placeTooltip({.tooltip = c.tooltip,
                                             .toolbar = c.toolbar,
                                             .buttonCentre = c.button,
                                             .buttonBottom = c.button.y + 16,
                                             .overlay = c.overlay,
                                             .vertical = c.vertical});
        // ASSERT ends this row before an empty optional is dereferenced, and SCOPED_TRACE names
        // the row in any failure.
        ASSERT_TRUE(placement.has_value());
        EXPECT_EQ(placement->position, c.position);
        EXPECT_EQ(placement->side, c.side);
    }
}

// With 8 pixels kept free on each side, the 80 by 30 tooltip needs 96 by 46. An overlay 95 wide or
// 45 tall is one short, so the result is an empty optional, while 500 by 500 gets a placement.
TEST(TooltipPlacementTest, AnOverlayTooSmallForTheTooltipPublishesNothing) {
    const auto place = [](Size overlay) {
        return placeTooltip({.tooltip = {80, 30},
                             .toolbar = Rect::fromLTWH(0, 0, 20, 20),
                             .buttonCentre = {10, 10},
                             .buttonBottom = 20,
                             .overlay = overlay,
                             .vertical = false});
    };
    EXPECT_FALSE(place({95, 500}));
    EXPECT_FALSE(place({500, 45}));
    EXPECT_TRUE(place({500, 500}));
}

// A toolbar on the first display, its overlays known and its display found.
class ToolbarOnDisplayTest : public testing::ToolbarTest {
  protected:
    void SetUp() override {
        // Away from the toolbar, so that only the test's own events enter buttons.
        QCursor::setPos(1900, 1000);
        announceWindows();
        makeToolbar();
        // Waits for the first setWindowBounds call and then until the toolbar reports its display,
        // so every test starts from a placed toolbar on a known display.
        waitForCalls("setWindowBounds", 1);
        ASSERT_TRUE(testing::processEventsUntil(
            [this] { return toolbar->toolbarDisplayId().has_value(); }));
    }

    // Sends a synthetic enter event straight to the button found by its tooltip, so no real cursor
    // movement is involved. All three positions are left at zero.
    void enter(const std::string& tooltip) {
        QEnterEvent event{QPointF(), QPointF(), QPointF()};
        QCoreApplication::sendEvent(&entry(tooltip), &event);
    }
    // The matching leave is sent to the same widget directly.
    void leave(const std::string& tooltip) {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(&entry(tooltip), &event);
    }
};

TEST_F(ToolbarOnDisplayTest, TheCardIsAnchoredAtTheDropdownsCentreOnTheToolbarsBottom) {
    tapDropdown("Line");
    ASSERT_TRUE(
        testing::processEventsUntil([this] { return state.toolOptionsAnchor().has_value(); }));
    const QWidget* dropdown = static_cast<ToolButton&>(entry("Line")).dropdownPart();
    // The dropdown's offset inside the toolbar window, added to the toolbar frame's left edge,
    // gives its screen x. The anchor is the dropdown's horizontal centre on the frame's bottom
    // edge.
    const QPoint inToolbar = dropdown->mapTo(dropdown->window(), QPoint(0, 0));
    // The first display's overlay is at the origin.
    EXPECT_EQ(
        *state.toolOptionsAnchor(),
        (Point{toolbarFrame.left + inToolbar.x() + dropdown->width() / 2.0, toolbarFrame.bottom}));
    // The card is published for the same display the toolbar reports.
    EXPECT_EQ(state.toolOptionsDisplayId(), toolbar->toolbarDisplayId());
}

// Each opening, also a reopening of the selected tool's card and one after the
// toolbar moved to another display, is anchored under the pressed button on the
// toolbar's display from the moment the card opens.
TEST_F(ToolbarOnDisplayTest, EveryOpeningIsAnchoredUnderThePressedButtonOnTheToolbarsDisplay) {
    // The anchor uses the service's cached frame, so the test waits for it before tapping.
    ASSERT_TRUE(
        testing::processEventsUntil([this] { return service.cachedToolbarFrame().has_value(); }));
    std::vector<std::optional<Point>> anchors;
    std::vector<std::optional<std::string>> displayIds;
    // Records only when the card becomes visible, so closing taps add nothing and each entry is
    // one opening.
    state.toolOptionsVisible.addListener([&] {
        if (!state.toolOptionsVisible()) return;
        anchors.push_back(state.toolOptionsAnchor());
        displayIds.push_back(state.toolOptionsDisplayId());
    });
    const QWidget* dropdown = static_cast<ToolButton&>(entry("Line")).dropdownPart();
    // The same screen point as in the previous test, moved into the given display's coordinates by
    // subtracting that display's top-left corner.
    const auto anchorOn = [&](const Rect& display) {
        const QPoint inToolbar = dropdown->mapTo(dropdown->window(), QPoint(0, 0));
        return Point{toolbarFrame.left - display.left + inToolbar.x() + dropdown->width() / 2.0,
                     toolbarFrame.bottom - display.top};
    };

    // Open, then close. The third tap reopens the selected tool's card, which gives two recorded
    // openings.
    tapDropdown("Line");
    tapDropdown("Line");
    // The card clears its anchor once it has scaled out.
    state.toolOptionsAnchor = std::nullopt;
    tapDropdown("Line");
    ASSERT_EQ(anchors.size(), 2u);
    EXPECT_EQ(anchors[0], anchorOn(displays[0]));
    EXPECT_EQ(anchors[1], anchorOn(displays[0])) << "the selected tool's card reopened";
    EXPECT_EQ(displayIds[1], coordinates.displays().at(0).id());

    // Dragged onto the second display, where the next opening stands.
    tapDropdown("Line");
    // The tap above closed the card. Moving the frame to x 2000 and sending a moved event puts the
    // toolbar on the second display. The wait makes the service take the new frame before the card
    // reopens.
    toolbarFrame = Rect::fromLTWH(2000, 300, toolbarFrame.width(), toolbarFrame.height());
    host.sendWindowEvent(testing::windowEvent("moved", kToolbar, "Quorvel Toolbar", toolbarFrame));
    ASSERT_TRUE(testing::processEventsUntil(
        [this] { return service.cachedToolbarFrame()->x == toolbarFrame.left; }));
    tapDropdown("Line");
    ASSERT_EQ(anchors.size(), 3u);
    EXPECT_EQ(displayIds[2], coordinates.displays().at(1).id());
    EXPECT_EQ(anchors[2], anchorOn(displays[1]));
}

TEST_F(ToolbarOnDisplayTest, MovingToTheNextButtonKeepsTheTooltipAndLeavingHidesItLater) {
    std::vector<std::optional<std::string>> texts;
    // Records every change, including a change to empty, so a hide between two texts would show up
    // as an extra entry.
    state.tooltipText.addListener([&] { texts.push_back(state.tooltipText()); });
    enter("Draw");
    ASSERT_TRUE(testing::processEventsUntil([this] { return state.tooltipText().has_value(); }));
    EXPECT_EQ(state.tooltipText(), "Draw");
    EXPECT_EQ(state.tooltipSide(), "below");
    EXPECT_EQ(state.tooltipDisplayId(), toolbar->toolbarDisplayId());
    // 8 below the toolbar.
    EXPECT_EQ(state.tooltipPosition()->y, toolbarFrame.bottom + 8);

    leave("Draw");
    // Leave and enter happen back to back with no event processing between them. The recorded
    // texts then show that leaving Draw never published an empty tooltip before Line replaced it.
    enter("Line");
    ASSERT_TRUE(testing::processEventsUntil([this] { return state.tooltipText() == "Line"; }));
    EXPECT_EQ(texts, (std::vector<std::optional<std::string>>{"Draw", "Line"}))
        << "the tooltip never went away in between";

    leave("Line");
    // The condition never ends the wait, so the event loop runs for the full 60, half the 120 ms
    // hide delay.
    testing::processEventsUntil([] { return false; }, 60);
    EXPECT_EQ(state.tooltipText(), "Line") << "the hide waits 120 ms";
    // The 1000 bound leaves ample room past the delay. A hide also clears the position and the
    // display id.
    ASSERT_TRUE(testing::processEventsUntil([this] { return !state.tooltipText(); }, 1000));
    EXPECT_FALSE(state.tooltipPosition().has_value());
    EXPECT_FALSE(state.tooltipDisplayId().has_value());
}

}  // namespace
}  // namespace quorvel
