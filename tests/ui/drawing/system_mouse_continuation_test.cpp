// The system-wide mouse carrying a stroke or a capture selection on across overlays.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <optional>
#include <vector>

#include "overlay_input_rig.h"
#include "windows/drawing/annotation_layer.h"

namespace quorvel {
namespace {

using testing::processEventsUntil;
constexpr auto kMove = CursorWatchEventType::move;
constexpr auto kUp = CursorWatchEventType::up;

std::size_t stops(const std::string& calls) {
    std::size_t count = 0;
    for (auto at = calls.find("stop"); at != std::string::npos; at = calls.find("stop", at + 1)) {
        ++count;
    }
    return count;
}

class SystemMouseTest : public ::testing::Test {
  protected:
    // Overlays on the left display, the right one and a third one right of both.
    void addOverlays(int count) {
        const std::vector<DisplayInfo> displays = {
            testing::leftDisplay(), testing::rightDisplay(),
            testing::displayRecord(0x10003, Rect::fromLTWH(3456, 0, 800, 600), 96.0)};
        for (int i = 0; i < count; ++i) rig.addOverlay(i, displays[i], 0x2000000 + i);
        rig.state.setTool(Tools::draw);
    }

    AnnotationLayer* layer(int overlay) {
        return rig.overlays[overlay]->findChild<AnnotationLayer*>();
    }
    void mouse(int overlay, QEvent::Type type, QPointF position, Qt::MouseButtons buttons,
               std::uint32_t timestamp = 0) {
        QMouseEvent event(type, position, layer(overlay)->mapToGlobal(position), Qt::LeftButton,
                          buttons, Qt::NoModifier);
        event.setTimestamp(timestamp);
        QCoreApplication::sendEvent(layer(overlay), &event);
    }
    void leave(int overlay) {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(layer(overlay), &event);
    }

    testing::OverlayInputRig rig;
};

// The pressing overlay keeps the pointer (the X server's grab) and sees every move
// itself, over the other display too; the same moves come system-wide as well.
TEST_F(SystemMouseTest, AGrabbedDragAddsEachPositionOnceAndItsEndStopsTheTracking) {
    addOverlays(2);
    mouse(0, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, 1000);
    for (const double x : {400.0, 2000.0}) {
        mouse(0, QEvent::MouseMove, {x, 100}, Qt::LeftButton);
        rig.systemMouse(kMove, x, 100);
    }
    mouse(0, QEvent::MouseButtonRelease, {2000, 100}, Qt::NoButton);
    EXPECT_EQ(rig.cursorWatch.calls, "start discard 1000 ");
    rig.systemMouse(kUp, 2000, 100);

    ASSERT_EQ(rig.state.strokeStore.size(), 1u);
    const auto& points = rig.state.strokeStore.list()->back().second->points;
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points[2], (Point{400, 100}));
    EXPECT_EQ(points[3], (Point{2000, 100}));
    rig.state.undo();
    EXPECT_EQ(rig.state.strokeStore.size(), 0u) << "one undo step";
    EXPECT_EQ(rig.cursorWatch.calls, "start discard 1000 stop ");
}

// A fast stroke: the system-wide release is read before the overlay handled its
// last move and its own release. The stroke stays one, with that move in it.
TEST_F(SystemMouseTest, ASystemWideUpBeforeTheOverlaysLastMoveKeepsTheStrokeWhole) {
    addOverlays(2);
    mouse(0, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, 1000);
    mouse(0, QEvent::MouseMove, {120, 100}, Qt::LeftButton);
    rig.systemMouse(kUp, 600, 100);
    EXPECT_TRUE(rig.state.activeStroke) << "the overlay's own release ends it";
    mouse(0, QEvent::MouseMove, {600, 100}, Qt::LeftButton);
    mouse(0, QEvent::MouseButtonRelease, {600, 100}, Qt::NoButton);

    ASSERT_EQ(rig.state.strokeStore.size(), 1u);
    const auto& points = rig.state.strokeStore.list()->back().second->points;
    EXPECT_EQ(points.front(), (Point{100, 100}));
    EXPECT_EQ(points.back(), (Point{600, 100}));
    EXPECT_EQ(stops(rig.cursorWatch.calls), 1u);
}

TEST_F(SystemMouseTest, AStrokeThatLeftItsOverlayTakesOnePointPerEventWhateverTheOverlays) {
    for (const int overlays : {2, 3}) {
        SCOPED_TRACE(overlays);
        rig.overlays.clear();
        rig.state.strokeStore.clear();
        rig.cursorWatch.calls.clear();
        addOverlays(overlays);

        mouse(0, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, 1000);
        leave(0);
        rig.systemMouse(kMove, 2000, 100);
        rig.systemMouse(kMove, 2100, 120);
        EXPECT_EQ(rig.activePoints(),
                  (std::vector<Point>{{100, 100}, {100.001, 100}, {2000, 100}, {2100, 120}}));
        EXPECT_EQ(rig.state.activeStroke->pressures.back(), 0.5);

        // The release comes system-wide only: it files the stroke wherever it is.
        rig.systemMouse(kUp, 2100, 120);
        EXPECT_FALSE(rig.state.activeStroke);
        EXPECT_EQ(rig.state.strokeStore.size(), 1u);
        EXPECT_EQ(stops(rig.cursorWatch.calls), 1u);
    }
}

TEST_F(SystemMouseTest, AnUpWithNothingInProgressChangesNothingAndKeepsTracking) {
    addOverlays(2);
    rig.windows.startCursorWatch();
    rig.systemMouse(kMove, 500, 500);
    rig.systemMouse(kUp, 500, 500);
    EXPECT_EQ(rig.state.strokeStore.size(), 0u);
    EXPECT_EQ(stops(rig.cursorWatch.calls), 0u);
}

TEST_F(SystemMouseTest, ASelectionFollowsTheMouseAcrossDisplaysAndCompletesAtTheUp) {
    addOverlays(2);
    std::vector<CaptureOutcome> outcomes;
    CaptureModes& capture = rig.state.captureModes;
    capture.outcomes.add([&](const CaptureOutcome& outcome) { outcomes.push_back(outcome); });
    capture.enter(capture.begin(CaptureMode::frozenDesktop));
    rig.windows.startCursorWatch();
    capture.startGlobalSelection({100, 100});

    rig.systemMouse(kMove, 2200, 300);
    EXPECT_EQ(rig.state.globalSelectionEnd(), std::optional<Point>(Point{2200, 300}));
    rig.systemMouse(kUp, 2300, 400);
    EXPECT_FALSE(rig.state.globalSelectionActive());
    // Completed from the last move, once, and the tracking stopped once.
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].region, Rect::fromLTWH(100, 100, 2100, 200));
    EXPECT_EQ(stops(rig.cursorWatch.calls), 1u);
}

// The tracking left on from start-up reports the press of a click on a window as
// an "up": it must not choose anything, so the overlay's window pick decides.
TEST_F(SystemMouseTest, AnUpWithoutADragChoosesNothingInTheFrozenDesktop) {
    addOverlays(2);
    std::vector<CaptureOutcome> outcomes;
    CaptureModes& capture = rig.state.captureModes;
    capture.outcomes.add([&](const CaptureOutcome& outcome) { outcomes.push_back(outcome); });
    rig.windows.startCursorWatch();
    capture.enter(capture.begin(CaptureMode::frozenDesktop));

    rig.systemMouse(kMove, 800, 450);
    rig.systemMouse(kUp, 800, 450);
    EXPECT_TRUE(outcomes.empty());
    EXPECT_TRUE(rig.state.immediateCaptureMode());
}

}  // namespace
}  // namespace quorvel
