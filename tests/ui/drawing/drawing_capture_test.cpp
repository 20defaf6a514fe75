#include "windows/drawing/drawing_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFuture>
#include <QPainter>
#include <functional>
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
        // An answer that never comes fails the test rather than hanging it.
        return future.isFinished() ? future.result() : QImage();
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
    // Only where the layer has pixels: from the line's start to its far end.
    const QImage layer = paintedDirectly(kRightBounds, 1.5);
    const QRect ink = DrawingCapture::inkBounds(layer);
    EXPECT_EQ(ink.left(), 30 - 2) << "half the line's width before its start";
    EXPECT_EQ(ink.right(), 1480 + 1);
    EXPECT_EQ(image.offset(), QPoint(1920, 0) + ink.topLeft()) << "its place on the desktop";
    EXPECT_EQ(image, layer.copy(ink));
    EXPECT_GT(qAlpha(image.pixel(QPoint(180, 200) - ink.topLeft())), 0);
    EXPECT_EQ(rig.state.drawingCaptureRequest(), nullptr);
}

TEST_F(DrawingCaptureTest, NothingDrawnOnAnyDisplayGivesNoPicture) {
    const auto left = rig.makeOverlay(0, leftDisplay());
    const auto right = rig.makeOverlay(1, rightDisplay());
    rig.showAndPaint(*left);
    rig.showAndPaint(*right);
    EXPECT_TRUE(awaitCapture(rig.state.requestDrawingCapture()).isNull()) << "an empty document";
    // Strokes wholly off every display leave every layer transparent.
    rig.state.strokeStore.addStroke(testing::dotAt({9000, 9000}));
    EXPECT_TRUE(awaitCapture(rig.state.requestDrawingCapture()).isNull()) << "nothing shows";
}

TEST_F(DrawingCaptureTest, NothingDrawnIsAnsweredWithoutWaitingForAFrame) {
    // An overlay that is never shown paints no frame: only an answer that waits
    // for none arrives.
    const auto hidden = rig.makeOverlay(0, leftDisplay());
    const auto future = rig.state.requestDrawingCapture();
    EXPECT_TRUE(awaitCapture(future).isNull());
    EXPECT_EQ(rig.state.drawingCaptureRequest(), nullptr);
}

TEST_F(DrawingCaptureTest, InkBoundsHoldEveryPixelThatIsNotFullyTransparent) {
    QImage layer(40, 30, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    EXPECT_TRUE(DrawingCapture::inkBounds(layer).isEmpty());
    layer.setPixel(7, 3, qRgba(0, 0, 0, 1));
    EXPECT_EQ(DrawingCapture::inkBounds(layer), QRect(7, 3, 1, 1));
    layer.setPixel(39, 29, qRgba(0, 0, 0, 255));
    layer.setPixel(0, 12, qRgba(255, 0, 0, 255));
    EXPECT_EQ(DrawingCapture::inkBounds(layer), QRect(0, 3, 40, 27));
}

TEST_F(DrawingCaptureTest, ConcurrentRequestsShareTheAnswerWithTheStrokeBeingDrawn) {
    const auto overlay = rig.makeOverlay(0, leftDisplay());
    rig.showAndPaint(*overlay);
    rig.state.activeStroke = std::make_shared<Stroke>(testing::dotAt({400, 300}));

    const auto first = rig.state.requestDrawingCapture();
    const auto second = rig.state.requestDrawingCapture();
    const QImage image = awaitCapture(first);
    EXPECT_EQ(awaitCapture(second), image);
    EXPECT_GT(qAlpha(image.pixel(QPoint(400, 300) - image.offset())), 0);
}

TEST_F(DrawingCaptureTest, OverlayArrivingLaterAnswersAPendingRequest) {
    rig.state.strokeStore.addStroke(testing::dotAt({400, 300}));
    const auto future = rig.state.requestDrawingCapture();
    const auto overlay = rig.makeOverlay(0, leftDisplay());
    rig.showAndPaint(*overlay);
    const QImage image = awaitCapture(future);
    EXPECT_GT(qAlpha(image.pixel(QPoint(400, 300) - image.offset())), 0);
}

TEST_F(DrawingCaptureTest, UnansweredRequestFailsAfterThreeSeconds) {
    // An overlay that is never shown paints no frame and so never answers.
    const auto hidden = rig.makeOverlay(0, leftDisplay());
    rig.state.strokeStore.addStroke(testing::dotAt({400, 300}));
    const auto future = rig.state.requestDrawingCapture();
    processEventsUntil([&future] { return future.isFinished(); }, 6000);
    ASSERT_TRUE(future.isFinished());
    EXPECT_THROW(future.result(), StateError);
    EXPECT_EQ(rig.state.drawingCaptureRequest(), nullptr);

    // The next request starts afresh and is answered once the overlay shows.
    const auto next = rig.state.requestDrawingCapture();
    rig.showAndPaint(*hidden);
    EXPECT_FALSE(awaitCapture(next).isNull());
}

TEST_F(DrawingCaptureTest, SeveralDisplaysEachDrawingAtItsPlace) {
    const auto left = rig.makeOverlay(0, leftDisplay());
    const auto right = rig.makeOverlay(1, rightDisplay());
    rig.showAndPaint(*left);
    rig.showAndPaint(*right);
    rig.state.strokeStore.addStroke(testing::dotAt({300, 300}));
    rig.state.strokeStore.addStroke(testing::dotAt({3000, 1000}));

    const QImage image = awaitCapture(rig.state.requestDrawingCapture());
    // From the first dot to the second, each display's pixels at their place and
    // nothing between them.
    const QImage leftLayer = paintedDirectly(kLeftBounds, 1.0);
    const QImage rightLayer = paintedDirectly(kRightBounds, 1.5);
    const QRect leftInk = DrawingCapture::inkBounds(leftLayer);
    const QRect rightInk = DrawingCapture::inkBounds(rightLayer).translated(1920, 0);
    EXPECT_EQ(image.offset(), leftInk.topLeft());
    EXPECT_EQ(QRect(image.offset(), image.size()), leftInk | rightInk);
    EXPECT_GT(qAlpha(image.pixel(QPoint(300, 300) - image.offset())), 0);
    EXPECT_GT(qAlpha(image.pixel(QPoint(3000, 1000) - image.offset())), 0);
    EXPECT_EQ(image.copy(QRect(leftInk.topLeft() - image.offset(), leftInk.size())),
              leftLayer.copy(leftInk));
    EXPECT_EQ(image.copy(QRect(rightInk.topLeft() - image.offset(), rightInk.size())),
              rightLayer.copy(rightInk.translated(-1920, 0)));
    QImage between(rightInk.left() - leftInk.right() - 1, image.height(),
                   QImage::Format_ARGB32_Premultiplied);
    between.fill(Qt::transparent);
    EXPECT_EQ(
        image.copy(leftInk.right() + 1 - image.offset().x(), 0, between.width(), between.height()),
        between);
}

// The test platform's windows at a pixel ratio other than 1 map the document onto
// their pixels unlike an image does, so only the left display's overlay answers
// from its cache here.
TEST_F(DrawingCaptureTest, ShownStrokesAreAnsweredFromTheOverlaysCacheWithoutAFrame) {
    const auto left = rig.makeOverlay(0, leftDisplay());
    rig.showAndPaint(*left);
    rig.state.strokeStore.addStroke(testing::dotAt({300, 300}));
    // Translucent, and beyond the display's right edge.
    rig.state.strokeStore.addStroke(Stroke{.tool = Tools::line,
                                           .color = Color(0x802040FF),
                                           .strokeWidth = 9,
                                           .points = {{1700, 900}, {2300, 700}}});
    // The frame that shows them.
    ASSERT_TRUE(processEventsUntil([&] { return left->shownStrokes() != nullptr; }));
    const QImage rendered = DrawingCapture::compose(rig.state);

    // No frame comes any more: only an answer that waits for none arrives.
    left->setUpdatesEnabled(false);
    const QImage image = awaitCapture(rig.state.requestDrawingCapture());
    EXPECT_EQ(image, rendered) << "the same pixels as the layers rendered";
    EXPECT_EQ(image.offset(), rendered.offset());
    EXPECT_EQ(rig.state.drawingCaptureRequest(), nullptr);
}

// Whatever the caches do not show as it is now is rendered off screen, and the
// answer holds it. No frame of the overlay is asked for: one while the screen is
// grabbed has the compositing manager paint the overlay's whole area, which the
// grab could take for the frame that leaves Quorvel's windows out.
TEST_F(DrawingCaptureTest, DrawingTheCachesDoNotShowIsRenderedWithoutAFrame) {
    const struct {
        const char* what;
        std::function<void(AnnotationState&)> change;
    } table[] = {
        {"a stroke filed since the last frame",
         [](AnnotationState& state) {
             state.strokeStore.addStroke(testing::dotAt({700, 500}));
         }},
        {"a stroke being drawn",
         [](AnnotationState& state) {
             state.activeStroke = std::make_shared<Stroke>(testing::dotAt({700, 500}));
         }},
        {"a placed text",
         [](AnnotationState& state) {
             state.texts.push_back(TextAnnotation{.text = "Note",
                                                  .position = {690, 490},
                                                  .fontSize = 16,
                                                  .textColor = Color(0xFFFFFFFF),
                                                  .backgroundColor = Color(0xCC000000),
                                                  .size = {120, 40}});
             state.notifyAnnotationsChanged();
         }},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        testing::OverlayRig freshRig;
        const auto overlay = freshRig.makeOverlay(0, leftDisplay());
        freshRig.showAndPaint(*overlay);
        freshRig.state.strokeStore.addStroke(testing::dotAt({300, 300}));
        ASSERT_TRUE(processEventsUntil([&] { return overlay->shownStrokes() != nullptr; }));

        row.change(freshRig.state);
        EXPECT_FALSE(DrawingCapture::composeShown(freshRig.state).has_value());
        overlay->setUpdatesEnabled(false);
        const QImage image = awaitCapture(freshRig.state.requestDrawingCapture());
        EXPECT_GT(qAlpha(image.pixel(QPoint(300, 300) - image.offset())), 0);
        EXPECT_GT(qAlpha(image.pixel(QPoint(700, 500) - image.offset())), 0) << "the change shows";
    }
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
