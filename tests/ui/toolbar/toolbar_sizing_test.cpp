// The toolbar window sized to its content and kept inside the display it is on.

#include <gmock/gmock.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include "toolbar_fixture.h"

namespace quorvel::testing {
namespace {

using engine::EncodableMap;
using engine::EncodableValue;

// The cases show whole products passing through (100 x 1.25 = 125, 64.5 x 2 = 129) and fractional
// ones rounded and then raised by one: 100.4 x 1.25 = 125.5 gives 127, 50.2 gives 51, 64.5 gives
// 66.
TEST(ToolbarSizingRulesTest, LogicalSizesBecomePhysicalPixelsRoundedUpOnAFraction) {
    struct Case {
        double logical;
        double ratio;
        int physical;
    };
    for (const Case& c : {Case{100, 1.25, 125}, Case{100.4, 1.25, 127}, Case{50.2, 1.0, 51},
                          Case{80, 1.25, 100}, Case{40, 1.25, 50}, Case{630, 1.0, 630},
                          Case{64.5, 1.0, 66}, Case{64.5, 2.0, 129}, Case{48, 1.5, 72}}) {
        EXPECT_EQ(ToolbarWindow::physicalExtent(c.logical, c.ratio), c.physical)
            << c.logical << " x " << c.ratio;
    }
}

// The allowed x runs from area.left + 16 to area.right - 16 - width. Example: 1800 on the first
// display becomes 1920 - 16 - 627 = 1277, and y 1070 becomes 1080 - 16 - 48 = 1016. When the width
// leaves no room (1900 > 1888) the left margin wins and gives 16.
TEST(ToolbarSizingRulesTest, TheToolbarStaysSixteenPixelsInsideItsArea) {
    struct Case {
        Rect frame;
        Rect area;
        int width;
        int height;
        Point expected;
    };
    const Rect first = Rect::fromLTWH(0, 0, 1920, 1080);
    const Rect right = Rect::fromLTWH(1920, 0, 1024, 768);
    const Rect left = Rect::fromLTWH(-1280, -200, 1280, 1024);
    for (const Case& c : {
             Case{Rect::fromLTWH(100, 100, 32, 32), first, 627, 48, {100, 100}},
             Case{Rect::fromLTWH(-50, 100, 32, 32), first, 627, 48, {16, 100}},
             Case{Rect::fromLTWH(1800, 1070, 32, 32), first, 627, 48, {1277, 1016}},
             Case{Rect::fromLTWH(300, 10, 32, 32), first, 1900, 48, {16, 16}},
             Case{Rect::fromLTWH(2900, 700, 32, 32), right, 627, 48, {2301, 700}},
             Case{Rect::fromLTWH(-100, -190, 32, 32), left, 627, 48, {-643, -184}},
         }) {
        const Point at = ToolbarWindow::clampToArea(c.frame, c.area, c.width, c.height);
        EXPECT_EQ(at, c.expected) << "frame at " << c.frame.left << "," << c.frame.top;
    }
}

// A frame held whole by one display gives nullopt, meaning it stays. With no displays there is
// nothing to move it onto, so it also gives nullopt.
TEST(ToolbarSizingRulesTest, AToolbarNoDisplayHoldsWholeGoesInsideTheNearestOne) {
    struct Case {
        const char* what;
        Rect frame;
        std::optional<Point> expected;
    };
    const std::vector<Rect> displays{Rect::fromLTWH(0, 0, 1920, 1080),
                                     Rect::fromLTWH(0, 1080, 1280, 1024)};
    for (const Case& c : {
             Case{"inside a display", Rect::fromLTWH(100, 100, 627, 48), std::nullopt},
             Case{"on a display switched off to the right", Rect::fromLTWH(2300, 400, 627, 48),
                  Point{1277, 400}},
             Case{"across two displays", Rect::fromLTWH(100, 1060, 627, 48), Point{100, 1096}},
             Case{"beyond the lower display", Rect::fromLTWH(1500, 1800, 627, 48),
                  Point{637, 1800}},
         }) {
        EXPECT_EQ(ToolbarWindow::placeOnNearestDisplay(c.frame, displays), c.expected) << c.what;
    }
    EXPECT_EQ(ToolbarWindow::placeOnNearestDisplay(Rect::fromLTWH(2300, 400, 627, 48), {}),
              std::nullopt);
}

class ToolbarSizingTest : public ToolbarTest {
  protected:
    // Keeps only the five methods that size or show the window, in the order the host received
    // them.
    std::vector<std::string> sizingCalls() const {
        std::vector<std::string> methods;
        for (const auto& call : host.calls()) {
            for (const char* method : {"setWindowBounds", "setWindowSize", "centerWindow",
                                       "setWindowEffect", "showWindow"}) {
                if (call.method == method) methods.push_back(call.method);
            }
        }
        return methods;
    }

    // The last bounds the host was asked for: x, y, width, height.
    std::vector<std::int64_t> lastBounds() const {
        // Reads the most recent call; each value is read as int32, so std::get throws if the
        // toolbar sent a 64-bit encoding.
        const auto calls = host.callsOf("setWindowBounds");
        const auto& map = std::get<EncodableMap>(calls.back().arguments);
        std::vector<std::int64_t> values;
        for (const char* key : {"x", "y", "width", "height"}) {
            values.push_back(std::get<std::int32_t>(map.at(EncodableValue(key))));
        }
        return values;
    }
};

TEST_F(ToolbarSizingTest, TheFirstSizingShowsTheWindowOnceAndLaterOnesOnlyResizeIt) {
    announceWindows();
    makeToolbar();
    waitForCalls("showWindow", 1);
    // The first sizing sets bounds, centres, applies the effect and only then shows the window.
    EXPECT_THAT(sizingCalls(), ::testing::ElementsAre("setWindowBounds", "centerWindow",
                                                      "setWindowEffect", "showWindow"));
    EXPECT_THAT(lastBounds(), ::testing::ElementsAre(100, 100, 630, 48));
    // Waiting for the toolbar's position query ensures it is counted before callsBefore is taken,
    // so only calls caused by the resize below can change the count.
    waitForCalls("getWindowPosition", 1);

    // The same size again asks nothing of the host.
    const std::size_t callsBefore = host.calls().size();
    toolbar->resizeToolbarWindow(Size{630, 48});
    // A predicate that is never true just pumps events for the 100 ms limit.
    processEventsUntil([] { return false; }, 100);
    EXPECT_EQ(host.calls().size(), callsBefore);

    toolbar->rotate();
    waitForCalls("setWindowBounds", 2);
    // Vertical content is 64.5 x 529, and physicalExtent turns 64.5 into 66.
    EXPECT_THAT(lastBounds(), ::testing::ElementsAre(100, 100, 66, 529))
        << "64.5 wide: rounded, plus one for the fraction";
    processEventsUntil([] { return false; }, 150);
    EXPECT_EQ(host.callsOf("showWindow").size(), 1u);
}

// Nothing else shows the toolbar (the host leaves it to the application), so a
// refused step of its first showing must not keep it hidden.
class ToolbarFirstShowingTest : public ToolbarSizingTest,
                                public ::testing::WithParamInterface<const char*> {};

TEST_P(ToolbarFirstShowingTest, ARefusedStepStillShowsTheToolbar) {
    // The parameter names the step the host refuses; the test only checks that showWindow still
    // comes.
    host.fail(GetParam(), "failed", "the window manager refused");
    announceWindows();
    makeToolbar();
    waitForCalls("showWindow", 1);
}

INSTANTIATE_TEST_SUITE_P(CentringAndEffect, ToolbarFirstShowingTest,
                         ::testing::Values("centerWindow", "setWindowEffect"));

TEST_F(ToolbarSizingTest, AToolbarOnTheSecondDisplayIsClampedThereNotPulledToTheFirst) {
    toolbarFrame = Rect::fromLTWH(2900, 700, 32, 32);
    announceWindows();
    makeToolbar();
    waitForCalls("setWindowBounds", 1);
    // The frame lies on the second display (1920 to 2944), so x is held at 2944 - 16 - 630 = 2298,
    // not moved to the first display.
    EXPECT_THAT(lastBounds(), ::testing::ElementsAre(2298, 700, 630, 48));
    ASSERT_TRUE(processEventsUntil([this] { return toolbar->toolbarDisplayId().has_value(); }));
    EXPECT_EQ(toolbar->toolbarDisplayId(), coordinates.displays().at(1).id());
}

TEST_F(ToolbarSizingTest, ADisplayChangeThatMovesTheToolbarClosesTheOptionsCard) {
    announceWindows();
    makeToolbar();
    waitForCalls("showWindow", 1);
    ASSERT_TRUE(processEventsUntil([this] { return toolbar->toolbarDisplayId().has_value(); }));
    EXPECT_EQ(toolbar->toolbarDisplayId(), coordinates.displays().at(0).id());
    // Lets calls that follow the first showing finish before the state is set.
    processEventsUntil([] { return false; }, 50);

    state.toolOptionsVisible = true;
    state.toolOptionsDisplayId = coordinates.displays().at(0).id();
    state.toolOptionsAnchor = Point{10, 10};
    state.tooltipDisplayId = coordinates.displays().at(0).id();
    // The second display grows while the toolbar now lies on it.
    toolbarFrame = Rect::fromLTWH(2000, 100, 627, 48);
    displays[1] = Rect::fromLTWH(1920, 0, 1280, 1024);
    // refreshDisplays reads getDisplays again and sees the grown second display, with the
    // toolbar's frame now lying on it.
    await(coordinates.refreshDisplays());

    ASSERT_TRUE(processEventsUntil(
        [this] { return toolbar->toolbarDisplayId() == coordinates.displays().at(1).id(); }));
    // Moving to another display clears the options card's visibility, display and anchor, and the
    // tooltip's display.
    EXPECT_FALSE(state.toolOptionsVisible());
    EXPECT_EQ(state.toolOptionsDisplayId(), std::nullopt);
    EXPECT_EQ(state.toolOptionsAnchor(), std::nullopt);
    EXPECT_EQ(state.tooltipDisplayId(), std::nullopt);
}

TEST_F(ToolbarSizingTest, ADisplayLeftOfTheOriginKeepsItsToolbar) {
    displays = {Rect::fromLTWH(-1920, 0, 1920, 1080), Rect::fromLTWH(0, 0, 1920, 1080)};
    toolbarFrame = Rect::fromLTWH(-50, 200, 32, 32);
    announceWindows();
    makeToolbar();
    waitForCalls("setWindowBounds", 1);
    // On the display from -1920 to 0, x is held at 0 - 16 - 630 = -646 and stays negative.
    EXPECT_THAT(lastBounds(), ::testing::ElementsAre(-646, 200, 630, 48));
}

TEST_F(ToolbarSizingTest, WithoutDisplaysOrOverlaysTheAreaIsTheScreenFromTheOrigin) {
    displays.clear();
    host.reply("getScreenHeight", 600.0);
    toolbarFrame = Rect::fromLTWH(-50, 580, 32, 32);
    announceWindows(false);
    makeToolbar();
    waitForCalls("setWindowBounds", 1);
    // Without displays the area is 0,0 with the reported screen height of 600: x -50 becomes 16
    // and y becomes 600 - 16 - 48 = 536.
    EXPECT_THAT(lastBounds(), ::testing::ElementsAre(16, 536, 630, 48));
}

TEST_F(ToolbarSizingTest, AnUnknownFrameSetsOnlyTheSize) {
    // Once the position query fails, the toolbar sends only a size, with no bounds.
    host.fail("getWindowPosition", "WINDOW_NOT_FOUND", "gone");
    announceWindows();
    makeToolbar();
    waitForCalls("setWindowSize", 1);
    const auto calls = host.callsOf("setWindowSize");
    const auto& map = std::get<EncodableMap>(calls[0].arguments);
    EXPECT_EQ(map.at(EncodableValue("width")), EncodableValue(630));
    EXPECT_EQ(map.at(EncodableValue("height")), EncodableValue(48));
    EXPECT_TRUE(host.callsOf("setWindowBounds").empty());
}

TEST_F(ToolbarSizingTest, ASizeReportedBeforeTheWindowExistsIsAppliedWhenItComes) {
    makeToolbar();
    // With no toolbar window announced yet, the measured size is held and no bounds are sent.
    processEventsUntil([] { return false; }, 100);
    EXPECT_TRUE(host.callsOf("setWindowBounds").empty());
    announceWindows();
    waitForCalls("setWindowBounds", 1);
    EXPECT_THAT(lastBounds(), ::testing::ElementsAre(100, 100, 630, 48));
}

TEST_F(ToolbarSizingTest, ANewPixelRatioResizesTheWindowForTheSameLogicalSize) {
    announceWindows();
    makeToolbar();
    waitForCalls("showWindow", 1);
    int dpiCallbacks = 0;
    state.dpiChangeCallbacks.add([&dpiCallbacks] { ++dpiCallbacks; });

    // The second screen has a ratio of 1.25.
    toolbar->windowHandle()->setScreen(QGuiApplication::screens().at(1));
    waitForCalls("setWindowBounds", 2);
    EXPECT_EQ(lastBounds()[2], 789) << "630 x 1.25 = 787.5: rounded, plus one";
    // 48 x 1.25 = 60 is whole, so it is not raised.
    EXPECT_EQ(lastBounds()[3], 60);
    EXPECT_EQ(dpiCallbacks, 1);

    // Back on the same screen nothing changes.
    toolbar->didChangeMetrics();
    processEventsUntil([] { return false; }, 100);
    EXPECT_EQ(host.callsOf("setWindowBounds").size(), 2u);
    EXPECT_EQ(dpiCallbacks, 1);
}

TEST_F(ToolbarSizingTest, TheSystemCursorIsShownWhenHiddenAtMostEvery400Ms) {
    // A hidden cursor makes every check also ask the host to show it.
    host.reply("isSystemCursorVisible", false);
    makeToolbar();
    // The pointer may have entered the shown toolbar already.
    processEventsUntil([] { return false; }, 50);
    const auto queries = [this] { return host.callsOf("isSystemCursorVisible").size(); };
    const std::size_t before = queries();
    const std::size_t shownBefore = host.callsOf("showSystemCursor").size();

    // The argument says whether the pointer is entering; await runs the returned task to its end.
    await(toolbar->enforceSystemCursorShownIfNeeded(true));
    EXPECT_EQ(queries(), before + 1);
    EXPECT_EQ(host.callsOf("showSystemCursor").size(), shownBefore + 1);
    await(toolbar->enforceSystemCursorShownIfNeeded(false));
    // A check that is not an entry is skipped within 400 ms of the previous one.
    EXPECT_EQ(queries(), before + 1) << "too soon after the last check";
    await(toolbar->enforceSystemCursorShownIfNeeded(true));
    EXPECT_EQ(queries(), before + 2) << "entering always checks";
}

}  // namespace
}  // namespace quorvel::testing
