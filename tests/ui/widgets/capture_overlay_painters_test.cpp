/*
 * Checks the capture overlay painters by painting each into a transparent image and reading back
 * pixels: alpha 0 means left clear, half-opaque black means dimmed, and opaque white or a
 * blue-dominant colour marks the frames around a hovered window or selection. Each painter is a
 * value type set up with designated initializers and drawn through render(), which calls its paint
 * method on a QPainter over a fresh canvas. The tests cover where each painter clears and frames,
 * how global selection points map onto one display by its origin and scale, how an unblended
 * screen gets opaque painting instead of translucent dimming, and which fields shouldRepaint
 * compares.
 */
#include "widgets/capture_overlay_painters.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <functional>

namespace quorvel {
namespace {

// Default canvas of 200 by 150, so (199, 149) is its bottom-right pixel.
const QSize kCanvas(200, 150);

// Works for any type with a const paint(QPainter&, QSizeF); the transparent fill means every pixel
// a painter leaves alone reads as alpha 0, which the tests take as clear.
template <typename Painter>
QImage render(const Painter& painter, QSize size = kCanvas) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter canvas(&image);
    painter.paint(canvas, QSizeF(size));
    // Ending the painter before returning flushes the drawing and releases the image so the
    // returned copy holds the finished pixels.
    canvas.end();
    return image;
}

// Half-opaque black, with one step of slack on alpha for rounding of the 50 % dimming.
bool dimmed(QRgb pixel) {
    return qAbs(qAlpha(pixel) - 128) <= 1 && qRed(pixel) == 0 && qGreen(pixel) == 0 &&
           qBlue(pixel) == 0;
}

// Every pixel that `inside` selects is clear and every other one dimmed.
void expectClearExactlyWhere(const QImage& image, const std::function<bool(int, int)>& inside) {
    // Every mismatch is counted but only the first five are reported, so a wholly wrong image does
    // not flood the output; the final check still reports the total.
    int wrong = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            const bool ok = inside(x, y) ? qAlpha(pixel) == 0 : dimmed(pixel);
            if (!ok && wrong++ < 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") " << std::hex << pixel;
        }
    }
    EXPECT_EQ(wrong, 0);
}

// Exact opaque white with no tolerance, so only the solid middle of the white frame matches, not
// its blended edges.
bool isWhite(QRgb pixel) {
    return pixel == qRgba(255, 255, 255, 255);
}
// Loose on purpose: blue must beat red by more than 40 and be mostly opaque, which a blue frame
// still passes after blending with white or dimming.
bool isBlueish(QRgb pixel) {
    return qBlue(pixel) > qRed(pixel) + 40 && qAlpha(pixel) > 128;
}

// A default painter has nothing hovered and no drag, so nothing is cut out.
TEST(ScreenshotModeOverlayPainterTest, WithoutHoverOrDragEveryPixelIsDimmed) {
    expectClearExactlyWhere(render(ScreenshotModeOverlayPainter{}), [](int, int) { return false; });
    // A drag without both points dims everything too, whatever is hovered.
    expectClearExactlyWhere(render(ScreenshotModeOverlayPainter{.selectionStart = Point{10, 10},
                                                                .hoveredRect = Rect{20, 20, 40, 40},
                                                                .isDragging = true}),
                            [](int, int) { return false; });
}

// Rect is given as left, top, right, bottom with right and bottom exclusive: this window covers
// columns 50 to 149 and rows 40 to 99.
TEST(ScreenshotModeOverlayPainterTest, HoveredWindowIsClearWithWhiteAndBlueFramesOutsideIt) {
    const QImage image =
        render(ScreenshotModeOverlayPainter{.hoveredRect = Rect{50, 40, 150, 100}});
    // Inside: clear, edge to edge (the right and bottom edges are outside).
    for (int x = 50; x < 150; ++x) {
        EXPECT_EQ(qAlpha(image.pixel(x, 40)), 0) << x;
        EXPECT_EQ(qAlpha(image.pixel(x, 99)), 0) << x;
    }
    for (int y = 40; y < 100; ++y) EXPECT_EQ(qAlpha(image.pixel(149, y)), 0) << y;
    // Left edge, from the outside in: dimming, the white frame 2 pixels wide ending
    // 1 pixel before the window, the blue frame over its inner half.
    const int y = 70;
    // The frames lie outside the window: white at 47, blue at 48 and 49, the window from 50.
    EXPECT_TRUE(dimmed(image.pixel(46, y)));
    EXPECT_TRUE(isWhite(image.pixel(47, y)));
    EXPECT_TRUE(isBlueish(image.pixel(48, y)));
    EXPECT_TRUE(isBlueish(image.pixel(49, y)));
    // Right edge mirrored, and the top and bottom the same.
    EXPECT_TRUE(isBlueish(image.pixel(150, y)));
    EXPECT_TRUE(isWhite(image.pixel(152, y)));
    EXPECT_TRUE(dimmed(image.pixel(153, y)));
    EXPECT_TRUE(isWhite(image.pixel(100, 37)));
    EXPECT_TRUE(dimmed(image.pixel(100, 36)));
    EXPECT_TRUE(isWhite(image.pixel(100, 102)));
    EXPECT_TRUE(dimmed(image.pixel(100, 103)));
    // Far from the window: dimmed.
    EXPECT_TRUE(dimmed(image.pixel(0, 0)));
    EXPECT_TRUE(dimmed(image.pixel(199, 149)));
}

// The drag runs from bottom-right to top-left, so the region must be normalised to columns 20 to
// 119 and rows 30 to 89; the hovered rect at the origin stays dimmed while dragging.
TEST(ScreenshotModeOverlayPainterTest, DragShowsTheSpannedRegionInsteadOfTheHoveredWindow) {
    const QImage image = render(ScreenshotModeOverlayPainter{.selectionStart = Point{120, 90},
                                                             .selectionEnd = Point{20, 30},
                                                             .hoveredRect = Rect{0, 0, 10, 10},
                                                             .isDragging = true});
    EXPECT_EQ(qAlpha(image.pixel(20, 30)), 0);
    EXPECT_EQ(qAlpha(image.pixel(119, 89)), 0);
    // Column 17 is three pixels left of the region's edge at 20, the same white frame offset as
    // around a hovered window.
    EXPECT_TRUE(isWhite(image.pixel(17, 60)));
    EXPECT_TRUE(dimmed(image.pixel(5, 5)));
}

// The cut-out is every pixel whose centre lies in the region, columns 30 to 129 and rows 20 to 89;
// since all others must be dimmed, no frame may be drawn.
TEST(RecordingOverlayPainterTest, RegionIsClearAndEverythingElseDimmedWithoutBorder) {
    const Rect region{30, 20, 130, 90};
    expectClearExactlyWhere(render(RecordingOverlayPainter{.region = region}), [&](int x, int y) {
        return region.contains({x + 0.5, y + 0.5});
    });
}

// Where the screen does not blend, the dimming is painted over the desktop's picture
// and opaque: the picture's part under this overlay (the second display of a
// picture spanning two), half as bright; the cut-out stays clear, so the live
// desktop shows in it.
TEST(ScreenshotModeOverlayPainterTest,
     UnblendedDimsThePictureOfItsDisplayOpaqueAroundAClearCutOut) {
    // Left half orange, right half blue; the display covers the right half, so only the blue part
    // may appear.
    QImage desktop(400, 150, QImage::Format_ARGB32);
    desktop.fill(qRgb(200, 100, 40));
    QPainter(&desktop).fillRect(200, 0, 200, 150, qRgb(40, 120, 220));
    const ScreenshotModeOverlayPainter painter{.hoveredRect = Rect{20, 20, 60, 60},
                                               .selectionImage = desktop,
                                               .displayBounds = Rect{200, 0, 400, 150},
                                               .virtualScreenBounds = Rect{0, 0, 400, 150},
                                               .blended = false};
    const QImage image = render(painter);
    // Half of (40, 120, 220) is (20, 60, 110), opaque, which shows the right half of the picture
    // was used and darkened rather than overlaid with translucent black.
    const QRgb far = image.pixel(150, 120);
    EXPECT_EQ(qAlpha(far), 255);
    EXPECT_NEAR(qRed(far), 20, 2);
    EXPECT_NEAR(qGreen(far), 60, 2);
    EXPECT_NEAR(qBlue(far), 110, 2);
    EXPECT_EQ(qAlpha(image.pixel(40, 40)), 0) << "the cut-out";
    // The same picture with the blended default leaves the ordinary translucent dimming.
    EXPECT_TRUE(
        dimmed(render(ScreenshotModeOverlayPainter{.selectionImage = desktop,
                                                   .displayBounds = Rect{200, 0, 400, 150},
                                                   .virtualScreenBounds = Rect{0, 0, 400, 150}})
                   .pixel(150, 120)))
        << "blended, the picture is not painted";
}

// A running recording leaves the desktop live where nothing blends: only the
// frames around its region are painted.
TEST(RecordingOverlayPainterTest, UnblendedPaintsTheRegionsFramesAndNothingElse) {
    const QImage image =
        render(RecordingOverlayPainter{.region = Rect{50, 40, 150, 110}, .blended = false});
    // Outside and inside the region both stay transparent; only the frames near the edge at column
    // 50 are painted.
    EXPECT_EQ(qAlpha(image.pixel(10, 10)), 0);
    EXPECT_EQ(qAlpha(image.pixel(100, 75)), 0);
    EXPECT_TRUE(isWhite(image.pixel(47, 75)) || isBlueish(image.pixel(48, 75)));
    // Flipping blended alone must trigger a repaint, so that flag is among the compared fields.
    const RecordingOverlayPainter blended{.region = Rect{1, 1, 2, 2}};
    const RecordingOverlayPainter unblended{.region = Rect{1, 1, 2, 2}, .blended = false};
    EXPECT_TRUE(blended.shouldRepaint(unblended));
}

TEST(GlobalSelectionOverlayPainterTest, SelectionConvertsFromTheDisplaysOriginAndScale) {
    // The display at (1920, 0) with scale 2: the global region (2020, 40)-(2120, 140)
    // is local (50, 20)-(100, 70).
    const GlobalSelectionOverlayPainter painter{.selectionStart = Point{2020, 40},
                                                .selectionEnd = Point{2120, 140},
                                                .displayOrigin = Point{1920, 0},
                                                .scale = 2.0};
    // Local x is (global x minus origin x) over scale: (2020 - 1920) / 2 = 50 and (2120 - 1920) /
    // 2 = 100; y gives 40 / 2 = 20 and 140 / 2 = 70.
    const QImage image = render(painter);
    EXPECT_EQ(qAlpha(image.pixel(60, 30)), 0);
    // Column 40 lies left of the region and row 80 below it.
    EXPECT_TRUE(dimmed(image.pixel(40, 30)));
    EXPECT_TRUE(dimmed(image.pixel(60, 80)));
    // The borders lie on the region's edge itself.
    EXPECT_TRUE(isBlueish(image.pixel(50, 45)) || isWhite(image.pixel(50, 45)));
}

// Display origin and scale keep their defaults here; each case must leave no pixel clear.
TEST(GlobalSelectionOverlayPainterTest, SelectionOffTheCanvasDimsItAll) {
    struct Case {
        const char* name;
        std::optional<Point> start, end;
    };
    const Case cases[] = {
        {"wholly on another display", Point{-500, 10}, Point{-100, 100}},
        {"zero size at the top-left corner", Point{0, 0}, Point{0, 0}},
        {"a point missing", Point{10, 10}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectClearExactlyWhere(
            render(GlobalSelectionOverlayPainter{.selectionStart = c.start, .selectionEnd = c.end}),
            [](int, int) { return false; });
    }
}

// The selection starts left of the canvas, so only its visible part from column 0 is cut out;
// column 70 lies beyond its right end.
TEST(GlobalSelectionOverlayPainterTest, SelectionCrossingTheEdgeShowsItsPart) {
    const QImage image = render(GlobalSelectionOverlayPainter{.selectionStart = Point{-100, 20},
                                                              .selectionEnd = Point{60, 80}});
    EXPECT_EQ(qAlpha(image.pixel(0, 50)), 0);
    EXPECT_EQ(qAlpha(image.pixel(58, 50)), 0);
    EXPECT_TRUE(dimmed(image.pixel(70, 50)));
}

// Two displays side by side, 100 and 60 pixels wide, in a frozen picture taken at
// twice their pixel size: each column of the picture tells which display it is.
QImage frozenDesktop() {
    // Each pixel's red and green encode its column (x % 256 and x / 256) and blue is a constant 7,
    // so a rendered pixel tells which column it came from.
    QImage image(320, 200, QImage::Format_RGB32);
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) image.setPixel(x, y, qRgb(x % 256, x / 256, 7));
    }
    return image;
}

// The full desktop of 160 by 100 maps onto the 320 by 200 picture at twice the size, so the second
// display, starting at 100, begins at picture column 200.
TEST(ImmediateCaptureOverlayPainterTest, FrozenPictureIsCroppedToTheOverlaysDisplay) {
    const QImage desktop = frozenDesktop();
    const Rect full{0, 0, 160, 100};
    for (const auto& [display, firstColumn] :
         {std::pair{Rect{0, 0, 100, 100}, 0}, std::pair{Rect{100, 0, 160, 100}, 200}}) {
        ImmediateCaptureOverlayPainter painter{.displayBounds = display,
                                               .fullDesktopBounds = full,
                                               .displayOrigin = display.topLeft(),
                                               .desktopImage = desktop};
        // The canvas has the display's size: every canvas pixel is two picture pixels.
        const QSize canvas(static_cast<int>(display.width()), 100);
        const QImage image = render(painter, canvas);
        for (int x = 0; x < canvas.width(); ++x) {
            const int column = firstColumn + 2 * x;
            const QRgb expected = qRgb(column % 256, column / 256, 7);
            // Either of the two picture columns behind a canvas pixel is accepted, since scaling
            // down may sample either.
            ASSERT_TRUE(image.pixel(x, 50) == expected ||
                        image.pixel(x, 50) == qRgb((column + 1) % 256, (column + 1) / 256, 7))
                << "display at " << display.left << ", x " << x << ": " << std::hex
                << image.pixel(x, 50);
        }
    }
}

TEST(ImmediateCaptureOverlayPainterTest, HoverOrSelectionIsDrawnOverThePicture) {
    // No desktop image is set, so only the dimming and the selection are checked; the selection
    // 1020 to 1060 on the display at 1000 lands at local 20 to 60.
    ImmediateCaptureOverlayPainter painter{.selectionStart = Point{1020, 10},
                                           .selectionEnd = Point{1060, 50},
                                           .displayBounds = Rect{1000, 0, 1200, 150},
                                           .fullDesktopBounds = Rect{0, 0, 1200, 150},
                                           .displayOrigin = Point{1000, 0}};
    QImage image = render(painter);
    EXPECT_EQ(qAlpha(image.pixel(30, 30)), 0);
    EXPECT_TRUE(dimmed(image.pixel(100, 100)));
    // Column 17 is three pixels left of the local left edge at 20, the white frame.
    EXPECT_TRUE(isWhite(image.pixel(17, 30)));
    // A hovered window wins over the selection; off the canvas it draws nothing more.
    painter.hoveredRect = Rect{100, 100, 150, 140};
    image = render(painter);
    EXPECT_EQ(qAlpha(image.pixel(120, 120)), 0);
    EXPECT_TRUE(dimmed(image.pixel(30, 30)));
    painter.hoveredRect = Rect{-50, -50, -10, -10};
    // With the hover off the canvas every pixel must stay transparent: neither the selection nor
    // any dimming is drawn.
    expectClearExactlyWhere(render(painter), [](int, int) { return true; });
}

// shouldRepaint is called on the new painter with the old one.
TEST(CaptureOverlayPaintersTest, RepaintOnlyWhenAComparedFieldChanges) {
    const QImage picture(4, 4, QImage::Format_RGB32);
    ScreenshotModeOverlayPainter a{.hoveredRect = Rect{1, 2, 3, 4}, .selectionImage = picture};
    ScreenshotModeOverlayPainter b = a;
    EXPECT_FALSE(b.shouldRepaint(a));
    b.selectionImage = picture.copy();  // same pixels, another image
    // Images are compared as objects, not by pixels: a copy with equal contents still counts as a
    // change.
    EXPECT_TRUE(b.shouldRepaint(a));
    b = a;
    b.isDragging = true;
    EXPECT_TRUE(b.shouldRepaint(a));

    GlobalSelectionOverlayPainter g{.selectionStart = Point{1, 1}};
    GlobalSelectionOverlayPainter h = g;
    // Scale is left out of the comparison, so changing it alone gives no repaint.
    h.scale = 2;  // not compared
    EXPECT_FALSE(h.shouldRepaint(g));
    h.selectionEnd = Point{3, 3};
    EXPECT_TRUE(h.shouldRepaint(g));

    const RecordingOverlayPainter recording{.region = Rect{1, 1, 2, 2}};
    // A plain copy of a recording painter compares equal.
    EXPECT_FALSE(RecordingOverlayPainter{recording}.shouldRepaint(recording));

    ImmediateCaptureOverlayPainter i{.desktopImage = picture};
    ImmediateCaptureOverlayPainter j = i;
    EXPECT_FALSE(j.shouldRepaint(i));
    j.hoveredRect = Rect{0, 0, 1, 1};
    EXPECT_TRUE(j.shouldRepaint(i));
}

}  // namespace
}  // namespace quorvel
