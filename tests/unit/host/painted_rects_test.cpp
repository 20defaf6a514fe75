// The pixels a translucent window paints, as the rectangles of its bounding shape.

#include "host/qt/painted_rects.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <functional>

namespace quorvel::host {
namespace {

// Filling with transparent starts every pixel at alpha zero, so only what a case paints has alpha.
QImage transparent(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Overlapping rectangles merge in the union, so the region alone cannot show an overlap;
// expectExactCover counts areas for that.
QRegion covered(const std::vector<QRect>& rects) {
    QRegion region;
    for (const QRect& rect : rects) region += rect;
    return region;
}

// Every pixel of `area` is in the rectangles exactly when it has alpha, and no two
// rectangles overlap.
void expectExactCover(const QImage& image, const QRect& area) {
    const std::vector<QRect> rects = paintedRects(image, area);
    int pixels = 0;
    // The sum of the areas equals the painted count only if no pixel is covered twice and no
    // rectangle reaches past the checked area.
    for (const QRect& rect : rects) pixels += rect.width() * rect.height();
    const QRegion region = covered(rects);
    int painted = 0;
    // The area may reach beyond the image, as in the last case, so only pixels inside both are
    // checked.
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            // Any alpha above zero counts as painted, even an alpha of 1.
            const bool hasAlpha = qAlpha(image.pixel(x, y)) != 0;
            painted += hasAlpha ? 1 : 0;
            ASSERT_EQ(region.contains(QPoint(x, y)), hasAlpha) << x << "," << y;
        }
    }
    EXPECT_EQ(pixels, painted) << "rectangles overlap or reach out of the area";
}

TEST(PaintedRects, CoverExactlyThePaintedPixelsOfTheArea) {
    struct Case {
        const char* name;
        std::function<void(QPainter&)> paint;
        QRect area;
    };
    const std::vector<Case> cases = {
        {"nothing painted", [](QPainter&) {}, QRect(0, 0, 64, 48)},
        {"one pixel", [](QPainter& p) { p.fillRect(5, 7, 1, 1, Qt::red); }, QRect(0, 0, 64, 48)},
        {"a faint pixel counts", [](QPainter& p) { p.fillRect(3, 3, 1, 1, QColor(0, 0, 0, 1)); },
         QRect(0, 0, 64, 48)},
        {"an antialiased stroke",
         [](QPainter& p) {
             p.setRenderHint(QPainter::Antialiasing);
             QPainterPath path(QPointF(2.3, 40.6));
             // Antialiasing and a translucent pen leave edge pixels with small alpha, which must
             // still be covered.
             path.cubicTo(20, -10, 40, 60, 61.7, 4.2);
             p.strokePath(path, QPen(QColor(255, 255, 0, 90), 5.5));
         },
         QRect(0, 0, 64, 48)},
        {"a ring with a hole",
         [](QPainter& p) {
             p.setRenderHint(QPainter::Antialiasing);
             p.setPen(QPen(Qt::blue, 4));
             // The pen draws only the outline, so the inside stays transparent and must stay out
             // of the rectangles.
             p.drawEllipse(QRectF(8, 6, 40, 30));
         },
         QRect(0, 0, 64, 48)},
        {"an area cut through a shape", [](QPainter& p) { p.fillRect(10, 10, 30, 20, Qt::green); },
         QRect(20, 15, 30, 30)},
        {"an area reaching out of the image",
         [](QPainter& p) { p.fillRect(50, 30, 14, 18, Qt::green); }, QRect(40, 20, 100, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image = transparent(64, 48);
        {
            // The painter lives in its own scope, so painting has ended before the image is read.
            QPainter painter(&image);
            c.paint(painter);
        }
        expectExactCover(image, c.area);
    }
}

// The shape of a frame is sent to the X server: a filled block must be one
// rectangle, not one per row.
TEST(PaintedRects, RowsOfTheSameRunGrowOneRectangle) {
    QImage image = transparent(64, 48);
    {
        QPainter painter(&image);
        painter.fillRect(4, 4, 20, 30, Qt::red);
        painter.fillRect(40, 4, 10, 10, Qt::red);
    }
    const std::vector<QRect> rects = paintedRects(image, image.rect());
    EXPECT_EQ(covered(rects), QRegion(QRect(4, 4, 20, 30)) + QRect(40, 4, 10, 10));
    // Rows 4 to 13 hold both blocks and rows 14 to 33 only the first, yet two rectangles are
    // expected: the first block's rectangle keeps growing down through the row where the other
    // block ends.
    EXPECT_EQ(rects.size(), 2u);
}

TEST(PaintedRects, NothingForAnImageWithoutAlphaOrAnAreaOutsideIt) {
    // Format_RGB32 has no alpha channel, so even a white image has nothing painted.
    QImage opaque(16, 16, QImage::Format_RGB32);
    opaque.fill(Qt::white);
    EXPECT_TRUE(paintedRects(opaque, opaque.rect()).empty());
    QImage image = transparent(16, 16);
    image.fill(Qt::red);
    // An area wholly outside the image gives nothing, although every pixel of the image is
    // painted.
    EXPECT_TRUE(paintedRects(image, QRect(20, 20, 5, 5)).empty());
    // A null image gives nothing as well.
    EXPECT_TRUE(paintedRects(QImage(), QRect(0, 0, 5, 5)).empty());
}

}  // namespace
}  // namespace quorvel::host
