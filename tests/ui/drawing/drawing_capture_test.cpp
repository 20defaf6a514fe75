#include "windows/drawing/drawing_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFuture>
#include <QPainter>
#include <memory>

#include "base/errors.h"
#include "overlay_rig.h"
#include "widgets/annotation_painter.h"

namespace quorvel {
namespace {

using testing::kLeftBounds;
using testing::kRightBounds;
using testing::leftDisplay;
using testing::processEventsUntil;
using testing::rightDisplay;

class DrawingCaptureTest : public ::testing::Test {
  protected:
    QImage awaitCapture(const QFuture<QImage>& future) {
        processEventsUntil([&future] { return future.isFinished(); }, 6000);
        EXPECT_TRUE(future.isFinished());
        return future.result();
    }

    // What the annotation painter alone paints for a display, at its pixel ratio.
    QImage paintedDirectly(const Rect& bounds, double ratio) {
        QImage image(static_cast<int>(bounds.width()), static_cast<int>(bounds.height()),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter canvas(&image);
        AnnotationPainter(rig.state.strokeStore.list(), rig.state.activeStroke,
                          rig.state.freehandOptions, rig.state, bounds.topLeft(), bounds, ratio)
            .paint(canvas, QSizeF(bounds.width() / ratio, bounds.height() / ratio));
        canvas.end();
        image.setDevicePixelRatio(1.0);
        return image;
    }

    testing::OverlayRig rig;
};

TEST_F(DrawingCaptureTest, AnswerIsExactlyTheAnnotationLayerInPhysicalPixels) {
    const auto overlay = rig.makeOverlay(1, rightDisplay());
    rig.showAndPaint(*overlay);
    rig.state.strokeStore.addStroke(testing::dotAt({2100, 200}));
    rig.state.strokeStore.addStroke(Stroke{.tool = Tools::line,
                                           .color = Color(0xFF2040FF),
                                           .strokeWidth = 4,
                                           .points = {{1950, 1000}, {3400, 40}}});
    // A stroke on the other display stays out of this one's layer.
    rig.state.strokeStore.addStroke(testing::dotAt({300, 300}));

    const QImage image = awaitCapture(rig.state.requestDrawingCapture());
    EXPECT_EQ(image.size(), QSize(1536, 1152));
    EXPECT_EQ(image.offset(), QPoint(1920, 0)) << "its place on the virtual desktop";
    EXPECT_EQ(image, paintedDirectly(kRightBounds, 1.5));
    EXPECT_GT(qAlpha(image.pixel(180, 200)), 0);
    EXPECT_EQ(rig.state.drawingCaptureRequest(), nullptr);
}

TEST_F(DrawingCaptureTest, EmptyDrawingGivesATransparentDisplaySizedPicture) {
    const auto overlay = rig.makeOverlay(1, rightDisplay());
    rig.showAndPaint(*overlay);
    QImage transparent(1536, 1152, QImage::Format_ARGB32_Premultiplied);
    transparent.fill(Qt::transparent);
    EXPECT_EQ(awaitCapture(rig.state.requestDrawingCapture()), transparent);
}

TEST_F(DrawingCaptureTest, ConcurrentRequestsShareTheAnswerWithTheStrokeBeingDrawn) {
    const auto overlay = rig.makeOverlay(0, leftDisplay());
    rig.showAndPaint(*overlay);
    rig.state.activeStroke = std::make_shared<Stroke>(testing::dotAt({400, 300}));

    const auto first = rig.state.requestDrawingCapture();
    const auto second = rig.state.requestDrawingCapture();
    const QImage image = awaitCapture(first);
    EXPECT_EQ(awaitCapture(second), image);
    EXPECT_GT(qAlpha(image.pixel(400, 300)), 0);
}

TEST_F(DrawingCaptureTest, OverlayArrivingLaterAnswersAPendingRequest) {
    const auto future = rig.state.requestDrawingCapture();
    const auto overlay = rig.makeOverlay(0, leftDisplay());
    rig.showAndPaint(*overlay);
    EXPECT_EQ(awaitCapture(future).size(), QSize(1920, 1080));
}

TEST_F(DrawingCaptureTest, UnansweredRequestFailsAfterThreeSeconds) {
    // An overlay that is never shown paints no frame and so never answers.
    const auto hidden = rig.makeOverlay(0, leftDisplay());
    const auto future = rig.state.requestDrawingCapture();
    processEventsUntil([&future] { return future.isFinished(); }, 6000);
    ASSERT_TRUE(future.isFinished());
    EXPECT_THROW(future.result(), StateError);
    EXPECT_EQ(rig.state.drawingCaptureRequest(), nullptr);

    // The next request starts afresh and is answered once the overlay shows.
    const auto next = rig.state.requestDrawingCapture();
    rig.showAndPaint(*hidden);
    EXPECT_EQ(awaitCapture(next).size(), QSize(1920, 1080));
}

TEST_F(DrawingCaptureTest, SeveralDisplaysEachDrawingAtItsPlace) {
    const auto left = rig.makeOverlay(0, leftDisplay());
    const auto right = rig.makeOverlay(1, rightDisplay());
    rig.showAndPaint(*left);
    rig.showAndPaint(*right);
    rig.state.strokeStore.addStroke(testing::dotAt({300, 300}));
    rig.state.strokeStore.addStroke(testing::dotAt({3000, 1000}));

    const QImage image = awaitCapture(rig.state.requestDrawingCapture());
    EXPECT_EQ(image.size(), QSize(1920 + 1536, 1152));
    EXPECT_EQ(image.offset(), QPoint(0, 0));
    EXPECT_GT(qAlpha(image.pixel(300, 300)), 0);
    EXPECT_GT(qAlpha(image.pixel(3000, 1000)), 0);
    EXPECT_EQ(image.copy(0, 0, 1920, 1080), paintedDirectly(kLeftBounds, 1.0));
    EXPECT_EQ(image.copy(1920, 0, 1536, 1152), paintedDirectly(kRightBounds, 1.5));
    QImage uncovered(1920, 1152 - 1080, QImage::Format_ARGB32_Premultiplied);
    uncovered.fill(Qt::transparent);
    EXPECT_EQ(image.copy(0, 1080, 1920, 1152 - 1080), uncovered) << "below the shorter display";
}

TEST_F(DrawingCaptureTest, LayerThatIsNotMountedFails) {
    const auto overlay = rig.makeOverlay(0, leftDisplay());
    try {
        overlay->captureDrawingToImage();
        ADD_FAILURE() << "captured a hidden layer";
    } catch (const StateError& error) {
        EXPECT_STREQ(error.what(), "Drawing capture boundary is not mounted");
    }
}

}  // namespace
}  // namespace quorvel
