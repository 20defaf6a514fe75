// A translucent window's bounding shape kept in step with what it paints: the
// change each repaint sends, the whole shape, and the requests that carry a
// large one.

#include <xcb/shape.h>

#include <gtest/gtest.h>

#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <functional>
#include <random>

#include "host/qt/shape_coverage.h"
#include "host/qt/shape_requests.h"

namespace quorvel::host {
namespace {

// Every pixel starts at alpha zero, so only what a frame paints has alpha.
QImage transparent(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// setRects takes the list as a ready region instead of uniting it, so it fits banded lists without
// overlap, the kind expectYXBanded checks.
QRegion regionOf(const std::vector<QRect>& rects) {
    QRegion region;
    region.setRects(rects.data(), static_cast<int>(rects.size()));
    return region;
}

// Whether the region holds exactly the painted pixels (alpha above zero).
void expectPaintedPixels(const QRegion& region, const QImage& image) {
    // The whole image is checked, not only the repainted area, so shape left over from earlier
    // frames is caught too.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            ASSERT_EQ(region.contains(QPoint(x, y)), qAlpha(image.pixel(x, y)) != 0)
                << x << "," << y;
        }
    }
}

// As the X server takes them: bands top to bottom that do not overlap, each of
// one top and height, its rectangles left to right and apart.
void expectYXBanded(const std::vector<QRect>& rects) {
    for (std::size_t i = 1; i < rects.size(); ++i) {
        const QRect& before = rects[i - 1];
        const QRect& rect = rects[i];
        // Neighbours with the same top belong to one band: they must share its height, and each
        // must start right of the previous right edge, so touching is allowed and overlap is not.
        if (rect.top() == before.top()) {
            EXPECT_EQ(rect.height(), before.height()) << "band at " << rect.top();
            EXPECT_GT(rect.left(), before.right()) << "band at " << rect.top();
        } else {
            // A new band must start below the whole previous band, which also rejects a top that
            // goes back up.
            EXPECT_GT(rect.top(), before.bottom())
                << "bands at " << before.top() << ", " << rect.top();
        }
    }
}

// The X server's copy of the shape, changed as the window changes it.
struct ServerShape {
    // Starts empty, like a window with nothing painted.
    QRegion region;
    void apply(const ShapeChange& change) {
        expectYXBanded(change.added);
        expectYXBanded(change.removed);
        const QRegion added = regionOf(change.added);
        const QRegion removed = regionOf(change.removed);
        // An exact change never adds what the shape holds or removes what it lacks, so applying it
        // with union and subtract lands on the new shape.
        EXPECT_TRUE((added & region).isEmpty()) << "added what the shape holds";
        EXPECT_TRUE((removed - region).isEmpty()) << "removed what the shape lacks";
        region = (region - removed) | added;
    }
};

struct Repaint {
    const char* name;
    std::function<void(QPainter&)> paint;
    // The area the frame repaints: cleared, painted, then sent.
    QRect area;
};

TEST(ShapeCoverage, EachRepaintSendsOnlyWhatChangedInItsAreaAndTheShapeStaysExact) {
    const QRect whole(0, 0, 64, 48);
    // Antialiased and translucent, so the stroke's edges leave pixels with small alpha.
    auto stroke = [](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path(QPointF(2.3, 40.6));
        path.cubicTo(20, -10, 40, 60, 61.7, 4.2);
        p.strokePath(path, QPen(QColor(255, 255, 0, 90), 5.5));
    };
    // One window's frames in order: each builds on what the ones before left.
    const std::vector<Repaint> frames = {
        {"nothing painted", [](QPainter&) {}, whole},
        {"one pixel", [](QPainter& p) { p.fillRect(5, 7, 1, 1, Qt::red); }, whole},
        {"a faint pixel counts", [](QPainter& p) { p.fillRect(3, 3, 1, 1, QColor(0, 0, 0, 1)); },
         QRect(0, 0, 8, 8)},
        {"an antialiased stroke", stroke, whole},
        {"a ring with a hole over it",
         [](QPainter& p) {
             p.setRenderHint(QPainter::Antialiasing);
             p.setPen(QPen(Qt::blue, 4));
             p.drawEllipse(QRectF(8, 6, 40, 30));
         },
         whole},
        {"an area cut through a block, the rest kept",
         [](QPainter& p) { p.fillRect(10, 10, 30, 20, Qt::green); }, QRect(20, 15, 30, 30)},
        {"an area reaching out of the window",
         [](QPainter& p) { p.fillRect(50, 30, 14, 18, Qt::green); }, QRect(40, 20, 100, 100)},
        {"part of it wiped", [](QPainter&) {}, QRect(0, 0, 32, 48)},
        {"all wiped", [](QPainter&) {}, whole},
    };
    // One image carries through all frames, so each frame clears and repaints its area while
    // pixels outside it keep what earlier frames left.
    QImage image = transparent(whole.width(), whole.height());
    ShapeCoverage coverage;
    // The coverage takes the image's size here; the last tests show that an update with an image
    // of another size adds nothing.
    coverage.reset(image.size());
    ServerShape server;
    for (const Repaint& frame : frames) {
        SCOPED_TRACE(frame.name);
        // The area is clipped to the window for painting and checking, while update gets the raw
        // frame.area and has to clip it itself.
        const QRect area = frame.area & whole;
        {
            QPainter painter(&image);
            // The clip keeps painting inside the area, so only the part of a fill that falls in it
            // appears, and pixels outside keep what earlier frames painted.
            painter.setClipRect(area);
            // Source mode writes the transparent fill over the old pixels; in SourceOver mode a
            // transparent fill would leave them unchanged.
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(area, Qt::transparent);
            // Back to SourceOver so that the frame's own painting blends as usual.
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            frame.paint(painter);
        }
        const ShapeChange change = coverage.update(image, frame.area);
        // Pixels outside the clipped area were not repainted, so a change that reaches them would
        // be wrong.
        EXPECT_TRUE((regionOf(change.added) | regionOf(change.removed)).subtracted(area).isEmpty())
            << "a change outside the repainted area";
        server.apply(change);
        // After every frame the server's copy must hold exactly the pixels with alpha.
        expectPaintedPixels(server.region, image);
        // What a window is shaped from after frames seen while it was whole.
        const std::vector<QRect> covered = coverage.covered();
        expectYXBanded(covered);
        // covered must equal the shape the changes built up, so a window shaped from it at once
        // matches one that followed every change.
        EXPECT_EQ(regionOf(covered), server.region);
    }
}

TEST(ShapeCoverage, RowsOfTheSameRunsMakeOneBandAndARepaintOfTheSamePixelsSendsNothing) {
    QImage image = transparent(64, 48);
    {
        QPainter painter(&image);
        painter.fillRect(4, 4, 20, 30, Qt::red);
        painter.fillRect(40, 4, 10, 10, Qt::red);
    }
    ShapeCoverage coverage;
    coverage.reset(image.size());
    const ShapeChange first = coverage.update(image, image.rect());
    // Rows 4 to 13 hold both blocks and rows 14 to 33 only the left one, so the runs change at row
    // 14: one band of two rectangles, then one band of one, listed top to bottom and left to
    // right.
    EXPECT_EQ(first.added, (std::vector<QRect>{QRect(4, 4, 20, 10), QRect(40, 4, 10, 10),
                                               QRect(4, 14, 20, 20)}));
    EXPECT_TRUE(first.removed.empty());
    const ShapeChange again = coverage.update(image, image.rect());
    // The pixels match what the coverage already holds, so the change is empty.
    EXPECT_TRUE(again.added.empty() && again.removed.empty());
}

TEST(ShapeCoverage, NothingForAnImageWithoutAlphaOrOfAnotherSize) {
    ShapeCoverage coverage;
    coverage.reset(QSize(16, 16));
    QImage opaque(16, 16, QImage::Format_RGB32);
    opaque.fill(Qt::white);
    // RGB32 has no alpha channel, so nothing counts as painted.
    const ShapeChange fromOpaque = coverage.update(opaque, opaque.rect());
    EXPECT_TRUE(fromOpaque.added.empty() && fromOpaque.removed.empty());
    QImage larger = transparent(32, 32);
    larger.fill(Qt::red);
    // The image is 32 by 32 while the coverage was reset to 16 by 16, so nothing is added.
    EXPECT_TRUE(coverage.update(larger, larger.rect()).added.empty());
}

// A page of handwriting, then Clear: every rectangle of the ink leaves the
// shape, also when the removal takes many requests under the server's limit.
TEST(ShapeCoverage, ClearingThousandsOfStrokesEmptiesTheShapeWithinTheRequestLimit) {
    QImage image = transparent(1920, 1080);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0xF4, 0x43, 0x36), 3, Qt::SolidLine, Qt::RoundCap));
        // A fixed seed draws the same ink on every run, so the number of rectangles and requests
        // repeats.
        std::mt19937 random(7);
        std::uniform_real_distribution<double> across(0, 1900), down(0, 1060), step(-6, 6);
        // 2000 strokes of 7 short random steps each, 3 pixels wide and antialiased, break the ink
        // into many rectangles.
        for (int stroke = 0; stroke < 2000; ++stroke) {
            QPointF at(across(random), down(random));
            QPainterPath path(at);
            for (int move = 0; move < 7; ++move) {
                at += QPointF(step(random), step(random));
                path.lineTo(at);
            }
            painter.drawPath(path);
        }
    }
    ShapeCoverage coverage;
    coverage.reset(image.size());
    // The first update adds all the ink; its rectangle count is what clearing must remove.
    const std::size_t inked = coverage.update(image, image.rect()).added.size();
    image.fill(Qt::transparent);
    const ShapeChange cleared = coverage.update(image, image.rect());
    // Clearing every pixel must remove each rectangle the shape held, and no more.
    ASSERT_EQ(cleared.removed.size(), inked);
    EXPECT_TRUE(cleared.added.empty());

    // The least request length a server may take (16 KB).
    constexpr std::uint32_t kLimit = 4096;
    // The split gives index ranges into cleared.removed, one range for each request.
    const std::vector<ShapeRequest> requests =
        splitShapeRequests(XCB_SHAPE_SO_SUBTRACT, cleared.removed.size(), kLimit);
    // Guards the premise of the test: with a single request nothing about splitting would be
    // checked.
    ASSERT_GT(requests.size(), 1u) << "too little ink to need several requests: " << inked;
    QRegion server = regionOf(cleared.removed);
    // Subtracting every range from a shape made of all removed rectangles must empty it, so the
    // ranges together cover the whole list.
    for (const ShapeRequest& request : requests) {
        ASSERT_EQ(request.operation, XCB_SHAPE_SO_SUBTRACT);
        server -=
            regionOf({cleared.removed.begin() + static_cast<long>(request.first),
                      cleared.removed.begin() + static_cast<long>(request.first + request.count)});
    }
    EXPECT_TRUE(server.isEmpty());
}

TEST(ShapeRequests, EachFitsTheLimitAndOnlyASetTurnsIntoUnions) {
    // 5 units of header, 2 a rectangle: 10 rectangles in 25 units.
    constexpr std::uint32_t kTen = 25;
    using R = ShapeRequest;
    struct Case {
        const char* name;
        std::uint8_t operation;
        std::size_t rectangles;
        std::uint32_t limit;
        std::vector<ShapeRequest> expected;
    };
    const std::uint8_t set = XCB_SHAPE_SO_SET, unite = XCB_SHAPE_SO_UNION,
                       subtract = XCB_SHAPE_SO_SUBTRACT;
    // With kTen, a set of 21 rectangles sets the first 10 and unites the next 10 and the last 1,
    // since a second set would replace what the first one sent.
    const std::vector<Case> cases = {
        {"an empty set empties the shape", set, 0, kTen, {R{set, 0, 0}}},
        {"exactly one request's worth", unite, 10, kTen, {R{unite, 0, 10}}},
        {"one more", unite, 11, kTen, {R{unite, 0, 10}, R{unite, 10, 1}}},
        {"a removal stays a removal",
         subtract,
         25,
         kTen,
         {R{subtract, 0, 10}, R{subtract, 10, 10}, R{subtract, 20, 5}}},
        {"a set sets the first part only",
         set,
         21,
         kTen,
         {R{set, 0, 10}, R{unite, 10, 10}, R{unite, 20, 1}}},
        {"a limit below the header still moves on",
         subtract,
         2,
         3,
         {R{subtract, 0, 1}, R{subtract, 1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In the last case a limit of 3 cannot hold the 5-unit header plus one 2-unit rectangle,
        // yet each request still carries one rectangle, so the split finishes.
        EXPECT_EQ(splitShapeRequests(c.operation, c.rectangles, c.limit), c.expected);
    }
}

}  // namespace
}  // namespace quorvel::host
