// Pen samples of the host reaching the overlays as pointer events with their pressure.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <vector>

#include "overlay_input_rig.h"
#include "widgets/option_controls.h"
#include "windows/drawing/annotation_layer.h"
#include "windows/drawing/drawing_dialog.h"
#include "windows/drawing/drawing_window.h"

namespace quorvel {
namespace {

using testing::stylusSample;

// Host handles of the two overlays; samples name their target window by these values.
constexpr std::int64_t kLeftWindow = 0x1a00003;
constexpr std::int64_t kRightWindow = 0x1c00003;

class OverlayPenInputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Every test starts with the left overlay shown, the draw tool selected and a pen ratio of
        // 1, so sample coordinates equal overlay pixels.
        rig.addOverlay(0, testing::leftDisplay(), kLeftWindow);
        rig.state.setTool(Tools::draw);
        rig.stylus.setDevicePixelRatio(1.0);
    }

    void mouse(QEvent::Type type, QPointF position, Qt::MouseButtons buttons) {
        auto* layer = rig.overlays.front()->findChild<AnnotationLayer*>();
        // The event goes straight to the annotation layer, where a real click would land; the
        // release passes NoButton as the held buttons.
        QMouseEvent event(type, position, layer->mapToGlobal(position), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(layer, &event);
    }

    std::vector<double> filedPressures() const {
        const StrokeList strokes = rig.state.strokeStore.list();
        // Returns the pressures of the most recently filed stroke, or an empty list when none has
        // been filed.
        return strokes->empty() ? std::vector<double>{} : strokes->back().second->pressures;
    }

    testing::OverlayInputRig rig;
};

TEST_F(OverlayPenInputTest, APenStrokeTakesThePressureOfEachSample) {
    rig.pen(stylusSample("down", 10, 10, 0.2, kLeftWindow));
    for (const double pressure : {0.4, 0.6, 0.8}) {
        // The updates land at x = 30, 40 and 50, so the last one already sits where the up
        // happens, at (50, 10).
        rig.pen(stylusSample("update", 10 + pressure * 50, 10, pressure, kLeftWindow));
    }
    rig.pen(stylusSample("up", 50, 10, 0.0, kLeftWindow));

    ASSERT_EQ(rig.state.strokeStore.size(), 1u);
    // The expected list starts with the down's 0.2 twice, then each update's pressure; the up's
    // 0.0 appears nowhere in it.
    EXPECT_EQ(filedPressures(), (std::vector<double>{0.2, 0.2, 0.4, 0.6, 0.8}));
    EXPECT_EQ(rig.state.strokeStore.list()->back().second->points.back(), (Point{50, 10}));
    EXPECT_TRUE(rig.state.canUndo());

    // The pen is forgotten at its up: a mouse stroke after it has the mouse's pressure.
    mouse(QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {100, 100}, Qt::NoButton);
    // A mouse stroke with no pen in play records 0.5 for each of its two entries.
    EXPECT_EQ(filedPressures(), (std::vector<double>{0.5, 0.5}));
}

TEST_F(OverlayPenInputTest, AMousePressWhileThePenHoversTakesThePensPressure) {
    // A hover records the pen's pressure without starting a stroke, and the next mouse press takes
    // 0.3 from it.
    rig.pen(stylusSample("hover", 30, 30, 0.3, kLeftWindow));
    EXPECT_FALSE(rig.state.activeStroke) << "a hover draws nothing";
    mouse(QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {100, 100}, Qt::NoButton);
    EXPECT_EQ(filedPressures(), (std::vector<double>{0.3, 0.3}));

    // Once the pen has left, the mouse is on its own again.
    rig.pen(stylusSample("leave", 30, 30, 0.0, kLeftWindow));
    mouse(QEvent::MouseButtonPress, {200, 100}, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {200, 100}, Qt::NoButton);
    EXPECT_EQ(filedPressures(), (std::vector<double>{0.5, 0.5}));
}

TEST_F(OverlayPenInputTest, SamplesDrawOnTheOverlayOfTheirWindowOnce) {
    DrawingWindow& right = rig.addOverlay(1, testing::rightDisplay(), kRightWindow);
    // Adding the right overlay can change the pen's ratio, so it is set back to 1.
    rig.stylus.setDevicePixelRatio(1.0);
    // The host names the overlays after the first "window_<n>".
    rig.pen(stylusSample("down", 10, 20, 0.5, kRightWindow, "window_2"));
    rig.pen(stylusSample("update", 30, 20, 0.7, kRightWindow, "window_2"));
    rig.pen(stylusSample("up", 30, 20, 0.0, kRightWindow, "window_2"));

    ASSERT_EQ(rig.state.strokeStore.size(), 1u);
    const auto& points = rig.state.strokeStore.list()->back().second->points;
    // Three samples give three points even with two overlays, which shows the sample is drawn by
    // its own overlay only.
    ASSERT_EQ(points.size(), 3u) << "one point per sample, whatever the number of overlays";
    // Points are stored in global space, converted through the right overlay's coordinates.
    EXPECT_EQ(points.front(), right.localToGlobal({10, 20}));
    EXPECT_EQ(points.back(), right.localToGlobal({30, 20}));
    EXPECT_GE(points.front().x, testing::kRightBounds.left);

    // A window no overlay has is nobody's.
    rig.pen(stylusSample("down", 10, 20, 0.5, 0x999));
    rig.pen(stylusSample("up", 10, 20, 0.0, 0x999));
    EXPECT_EQ(rig.state.strokeStore.size(), 1u);
}

// The options card takes the pen as it takes the mouse: a tap on a swatch chooses
// its colour, and a stroke begun on the drawing goes on drawing over the card.
TEST_F(OverlayPenInputTest, APenTapWorksTheCardAndAStrokeKeepsDrawingOverIt) {
    DrawingWindow& overlay = *rig.overlays.front();
    rig.state.toolOptionsVisible = true;
    // The card is built and shown after the state changes, so the test waits for it.
    ASSERT_TRUE(testing::processEventsUntil(
        [&] { return overlay.dialog().layer()->card() && overlay.dialog().layer()->isVisible(); }));
    ColorSwatch* green = nullptr;
    // The swatches can appear after the card itself, so the search is repeated until a visible one
    // with that colour exists.
    ASSERT_TRUE(testing::processEventsUntil([&] {
        for (ColorSwatch* swatch : overlay.dialog().layer()->findChildren<ColorSwatch*>()) {
            if (swatch->color() == Color(0xFF4CAF50) && swatch->isVisible()) green = swatch;
        }
        return green != nullptr;
    }));
    // Pen samples use overlay coordinates, so the swatch centre is mapped into the overlay.
    const QPoint tap = green->mapTo(&overlay, green->rect().center());
    rig.pen(stylusSample("down", tap.x(), tap.y(), 0.5, kLeftWindow));
    rig.pen(stylusSample("up", tap.x(), tap.y(), 0.0, kLeftWindow));
    EXPECT_EQ(rig.state.toolOptions().draw().color(), Color(0xFF4CAF50));
    EXPECT_EQ(rig.state.strokeStore.size(), 0u) << "a tap on the card draws nothing";

    // From the drawing across the card and back.
    rig.pen(stylusSample("down", tap.x(), 900, 0.5, kLeftWindow));
    rig.pen(stylusSample("update", tap.x(), tap.y(), 0.5, kLeftWindow));
    rig.pen(stylusSample("update", tap.x() + 40, 900, 0.5, kLeftWindow));
    rig.pen(stylusSample("up", tap.x() + 40, 900, 0.0, kLeftWindow));
    ASSERT_EQ(rig.state.strokeStore.size(), 1u);
    // Four samples give four points, including the one over the card, and the colour chosen by the
    // tap is unchanged.
    EXPECT_EQ(rig.state.strokeStore.list()->back().second->points.size(), 4u);
    EXPECT_EQ(rig.state.toolOptions().draw().color(), Color(0xFF4CAF50));
}

}  // namespace
}  // namespace quorvel
