#include "widgets/text_annotation_painter.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <optional>
#include <vector>

#include "services/annotation_state.h"
#include "widgets/annotation_painter.h"

namespace quorvel {
namespace {

constexpr Color kOpaqueBlue{0xFF0000FF};
constexpr Color kWhite{0xFFFFFFFF};

// The overlay of a display at (1920, 0) with scale 1.5, as a logical canvas.
class TextPaintingTest : public ::testing::Test {
  protected:
    QImage paint(const Point& globalOffset, const Rect& display, double scale,
                 std::optional<QRect> clip = std::nullopt) {
        QImage image(400, 200, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter canvas(&image);
        if (clip) canvas.setClipRect(*clip);
        AnnotationPainter(state.strokeStore.list(), nullptr, state.freehandOptions, state,
                          globalOffset, display, scale)
            .paint(canvas, QSizeF(image.size()));
        return image;
    }

    // The box of the background's pure blue pixels.
    static QRect backgroundBox(const QImage& image) {
        QRect box;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) == kOpaqueBlue.argb) box |= QRect(x, y, 1, 1);
            }
        }
        return box;
    }

    static TextAnnotation text(Point position, double fontSize) {
        const Size extent = measureTextExtent("Hello", fontSize, false);
        return {.text = "Hello",
                .position = position,
                .fontSize = fontSize,
                .textColor = kWhite,
                .backgroundColor = kOpaqueBlue,
                .size = {extent.width + 8, extent.height + 8}};
    }

    AnnotationState state;
};

TEST_F(TextPaintingTest, FontSizeCountsPhysicalPixels) {
    // Size 24 on the display with scale 1.5 is shown at 16 logical pixels, in a box
    // with the 4-pixel margins of the logical canvas, at the converted position.
    state.texts = {text({1920 + 150, 75}, 24)};
    const QRect scaled = backgroundBox(paint({1920, 0}, Rect::fromLTWH(1920, 0, 1536, 1152), 1.5));
    const Size at16 = measureTextExtent("Hello", 16, false);
    ASSERT_FALSE(scaled.isNull());
    EXPECT_EQ(scaled.topLeft(), QPoint(100, 50));
    EXPECT_NEAR(scaled.width(), at16.width + 8, 2.0);
    EXPECT_NEAR(scaled.height(), at16.height + 8, 2.0);
    // The same text of size 16 at scale 1 takes the same box.
    state.texts = {text({100, 50}, 16)};
    const QRect plain = backgroundBox(paint({0, 0}, Rect::fromLTWH(0, 0, 1920, 1080), 1.0));
    EXPECT_NEAR(plain.width(), scaled.width(), 2.0);
    EXPECT_NEAR(plain.height(), scaled.height(), 2.0);
}

TEST_F(TextPaintingTest, TheTextLiesAboveTheStrokesInItsColour) {
    state.strokeStore.addStroke(Stroke{.tool = Tools::draw,
                                       .color = Color(0xFFFF0000),
                                       .strokeWidth = 30,
                                       .points = {{0, 60}, {400, 60}},
                                       .pressures = {0.5, 0.5}});
    state.texts = {text({100, 50}, 16)};
    const QImage image = paint({0, 0}, Rect::fromLTWH(0, 0, 1920, 1080), 1.0);
    // The margin left of the text shows the background over the red stroke.
    EXPECT_EQ(image.pixel(102, 60), kOpaqueBlue.argb);
    int white = 0;
    for (int x = 104; x < 150; ++x) white += image.pixel(x, 60) == kWhite.argb;
    EXPECT_GT(white, 0) << "the letters are drawn in the text colour";
}

TEST_F(TextPaintingTest, APartialRepaintReachingAnyCornerOfTheBoxPaintsIt) {
    // The shown box is wider than the stored size at scale 1.5 (margins of 4
    // logical pixels): its far corner still counts as part of the text.
    state.texts = {text({1920 + 150, 75}, 24)};
    const Point offset{1920, 0};
    const Rect display = Rect::fromLTWH(1920, 0, 1536, 1152);
    const QRect box = backgroundBox(paint(offset, display, 1.5));
    for (const QPoint corner : {box.topLeft(), box.bottomRight() - QPoint(3, 3)}) {
        const QRect clip(corner + QPoint(1, 1), QSize(2, 2));
        EXPECT_EQ(backgroundBox(paint(offset, display, 1.5, clip)), clip)
            << corner.x() << ", " << corner.y();
    }
    EXPECT_TRUE(
        backgroundBox(paint(offset, display, 1.5, QRect(box.right() + 4, 0, 20, 20))).isNull());
}

}  // namespace
}  // namespace quorvel
