/*
 * Tests the annotation painter by rendering strokes into an image and then probing it: the alpha
 * at chosen points, the box of covered pixels, or a pixel-by-pixel comparison with another
 * rendering. The helpers segment, shape and freehand build immutable strokes, listOf numbers them,
 * and the fixture's render sets up a canvas for a View before painting. The View supplies the
 * offset, display bounds, scale, device pixel ratio, clip and background. Cached paths are checked
 * against direct painting: a FiledStrokeLayer against a full repaint after each StrokeStore edit,
 * and a DrawingOverlay that repaints only tracked damage through an ActiveStrokeLayer against
 * painting the active stroke whole. The fixture's AnnotationState supplies fallback options and
 * the active stroke, so a test that changes it changes every later render in that test.
 */
#include "widgets/annotation_painter.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "widgets/active_stroke_damage.h"
#include "widgets/active_stroke_layer.h"
#include "widgets/filed_stroke_layer.h"
#include "widgets/stroke_painter.h"

namespace quorvel {
namespace {

// Its alpha byte is 0xFF, so pixels fully inside a kRed stroke read alpha 255 in the tests below.
constexpr Color kRed{0xFFF44336};
// Translucent, alpha 0x66; SelfCrossingHighlightBlendsOnce expects exactly this alpha even where
// the highlighter overlaps itself.
constexpr Color kHighlightYellow{0x66FFFF00};

// One display as the painter sees it: globalOffset and displayBounds are in document coordinates,
// a document distance divided by scale gives logical pixels, and size times devicePixelRatio gives
// the image's physical size. The defaults are a 200 by 200 display at the origin with no scaling.
struct View {
    Point globalOffset{0, 0};
    Rect displayBounds{0, 0, 200, 200};
    double scale = 1.0;
    QSize size{200, 200};
    qreal devicePixelRatio = 1.0;
    // A partial repaint, in logical pixels.
    std::optional<QRect> clip;
    // What the canvas holds before the painter runs.
    QColor background = Qt::transparent;
};

// A two-point stroke for the line or arrow tools, always kRed and without pressures, unlike
// freehand.
StrokeRef segment(Tools tool, Point from, Point to, double width,
                  std::optional<StrokePattern> pattern = std::nullopt) {
    return std::make_shared<const Stroke>(Stroke{.tool = tool,
                                                 .color = kRed,
                                                 .strokeWidth = width,
                                                 .points = {from, to},
                                                 .strokePattern = pattern});
}

// A shape stroke dragged from start to end; a fill of nullopt leaves the fill style to the current
// shape options, as FilledAndOutlinedShapes checks.
StrokeRef shape(ShapeKind kind, Point start, Point end, std::optional<ShapeFillStyle> fill,
                std::optional<BorderPattern> border = BorderPattern::solid, double width = 4) {
    return std::make_shared<const Stroke>(Stroke{.tool = Tools::shapes,
                                                 .color = kRed,
                                                 .strokeWidth = width,
                                                 .startPosition = start,
                                                 .endPosition = end,
                                                 .shapeKind = kind,
                                                 .fillStyle = fill,
                                                 .borderPattern = border});
}

StrokeRef freehand(Tools tool, std::vector<Point> points, double width, Color color = kRed,
                   std::optional<StrokePattern> pattern = std::nullopt) {
    // One pressure of 0.5 per point keeps points and pressures the same length.
    std::vector<double> pressures(points.size(), 0.5);
    return std::make_shared<const Stroke>(Stroke{.tool = tool,
                                                 .color = color,
                                                 .strokeWidth = width,
                                                 .points = std::move(points),
                                                 .pressures = std::move(pressures),
                                                 .strokePattern = pattern});
}

// The strokes as a store lists them, with ids in their order.
StrokeList listOf(const std::vector<StrokeRef>& strokes) {
    auto list = std::make_shared<StrokeEntries>();
    for (const StrokeRef& stroke : strokes) {
        // The size before the insert is the new entry's position, so ids run 0, 1, 2 and so on.
        list->emplace_back(static_cast<int>(list->size()), stroke);
    }
    return list;
}

// Fixture whose AnnotationState feeds the fallback options to every painter it builds; changing
// state.toolOptions in a test changes how later renders treat strokes without options of their
// own.
class AnnotationPainterTest : public ::testing::Test {
  protected:
    // Numbers a plain vector with listOf and forwards to the list overload.
    QImage render(const std::vector<StrokeRef>& strokes,
                  std::shared_ptr<const Stroke> active = nullptr, const View& view = {},
                  FiledStrokeLayer* layer = nullptr) const {
        return render(listOf(strokes), std::move(active), view, layer);
    }
    QImage render(StrokeList strokes, std::shared_ptr<const Stroke> active = nullptr,
                  const View& view = {}, FiledStrokeLayer* layer = nullptr) const {
        // Allocated at physical size and told its ratio, so the painter and clip work in logical
        // pixels while alphaAt reads physical pixels; the two coincide when the ratio is 1.
        QImage image(view.size * view.devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(view.devicePixelRatio);
        // Filling first lets a non-transparent background test how a layer composites over pixels
        // already there.
        image.fill(view.background);
        QPainter canvas(&image);
        // The clip goes on the canvas, as it would for a partial repaint, not to the painter.
        if (view.clip) canvas.setClipRect(*view.clip);
        // Passing a FiledStrokeLayer makes the same call paint through the cache; the cache tests
        // compare that against a render passing none.
        AnnotationPainter painter(std::move(strokes), std::move(active), state.freehandOptions,
                                  state, view.globalOffset, view.displayBounds, view.scale, layer);
        painter.paint(canvas, QSizeF(view.size));
        return image;
    }

    AnnotationState state;
};

// Floors fractional coordinates to the pixel holding them, so (57.5, 60) probes pixel (57, 60),
// whose centre is at 57.5.
int alphaAt(const QImage& image, double x, double y) {
    return qAlpha(image.pixel(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y))));
}

// The box of the pixels at least half covered, in pixel edges.
QRectF coveredExtent(const QImage& image, int minAlpha = 128) {
    // Starts with an inverted box so the first qualifying pixel sets all four edges; right stays
    // -1 if none qualifies.
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) < minAlpha) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    // No pixel reached minAlpha, so a null rectangle comes back, which isBlank relies on.
    if (right < 0) return {};
    // One is added to right and bottom so the box spans whole pixels: a lone pixel at (5, 7) gives
    // QRectF(5, 7, 1, 1).
    return QRectF(QPointF(left, top), QPointF(right + 1, bottom + 1));
}

bool isBlank(const QImage& image) {
    // A threshold of 1 counts any nonzero alpha, so blank means every pixel is fully transparent.
    return coveredExtent(image, 1).isNull();
}

TEST_F(AnnotationPainterTest, ArrowHeadLengthFollowsTheWidthWithinLimits) {
    // A head of length h spreads sin(pi/5)·h to each side of the shaft, plus
    // half the width for its round caps.
    const struct {
        double width;
        double headLength;
    } cases[] = {{2, 15}, {10, 40}, {20, 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const QImage image = render({segment(Tools::arrows, {40, 100}, {160, 100}, c.width)});
        const QRectF extent = coveredExtent(image);
        // For width 10, sin(pi/5) is about 0.588, so 0.588·40 + 5 ≈ 28.5 and the arrow covers rows
        // from about 71.5 to 128.5.
        const double spread = std::sin(M_PI / 5) * c.headLength + c.width / 2;
        EXPECT_NEAR(extent.top(), 100 - spread, 1.0);
        EXPECT_NEAR(extent.bottom(), 100 + spread, 1.0);
        // One-sided: the start is only as thick as the shaft.
        EXPECT_EQ(alphaAt(image, 41, 100 - c.width / 2 - 2), 0);
    }
}

// A stroke with twoSidedArrow set gets a head at its start; one left unset gets it only once
// state's arrow options turn it on.
TEST_F(AnnotationPainterTest, TwoSidedArrowsTakeTheirSideFromTheStrokeOrTheArrowOptions) {
    // Copies the immutable stroke into a mutable one so its optional flag can be set.
    auto twoSided = std::make_shared<Stroke>(*segment(Tools::arrows, {40, 100}, {160, 100}, 2));
    twoSided->twoSidedArrow = true;
    // At width 2 the shaft reaches only 1 above row 100, so (45, 94) is covered only by a head at
    // the start.
    EXPECT_GT(alphaAt(render({twoSided}), 45, 94), 0);

    const StrokeRef unset = segment(Tools::arrows, {40, 100}, {160, 100}, 2);
    EXPECT_EQ(alphaAt(render({unset}), 45, 94), 0);
    // copyWith builds new options with only twoSidedArrow changed; the next render reads them
    // through state.
    state.toolOptions = state.toolOptions().copyWith(
        {.arrows = state.toolOptions().arrows().copyWith({.twoSidedArrow = true})});
    EXPECT_GT(alphaAt(render({unset}), 45, 94), 0);
}

TEST_F(AnnotationPainterTest, StarSpansItsOuterRadiusFromTheRectangleCentre) {
    // Dragged over 100 x 40: outer radius 50 about (150, 120), so the star is
    // about 95.1 wide and 90.5 high and overflows the rectangle vertically.
    const QRectF extent = coveredExtent(
        render({shape(ShapeKind::star, {100, 100}, {200, 140}, ShapeFillStyle::fill)}), 1);
    // The outer radius 50 times sin(72 degrees), about 0.951, gives 47.55 on each side of x 150.
    EXPECT_NEAR(extent.left(), 150 - 47.55, 1.0);
    EXPECT_NEAR(extent.right(), 150 + 47.55, 1.0);
    // The top point lies a full radius above the centre, 120 - 50 = 70, above the dragged
    // rectangle's top at 100.
    EXPECT_NEAR(extent.top(), 70, 1.0);
    // The lower points lie 50·cos(36 degrees) ≈ 40.45 below the centre, past the rectangle's
    // bottom at 140.
    EXPECT_NEAR(extent.bottom(), 120 + 40.45, 1.0);
}

TEST_F(AnnotationPainterTest, FilledAndOutlinedShapes) {
    const QImage filled =
        render({shape(ShapeKind::square, {40, 40}, {100, 100}, ShapeFillStyle::fill)});
    const QImage outlined =
        render({shape(ShapeKind::square, {40, 40}, {100, 100}, ShapeFillStyle::stroke)});
    EXPECT_EQ(alphaAt(filled, 70, 70), 255);
    EXPECT_EQ(alphaAt(outlined, 70, 70), 0);
    // (70, 40) lies on the top edge and (40, 70) on the left edge, both inside the 4-wide outline.
    EXPECT_EQ(alphaAt(outlined, 70, 40), 255);
    EXPECT_EQ(alphaAt(outlined, 40, 70), 255);
    // The fill is the rectangle itself; the outline straddles it by half the width.
    EXPECT_EQ(coveredExtent(filled), QRectF(40, 40, 60, 60));
    // Width 4 straddles each edge by 2: 40 - 2 = 38, and the sides grow from 60 to 64.
    EXPECT_EQ(coveredExtent(outlined), QRectF(38, 38, 64, 64));

    // Without a fill style of its own a shape follows the current shape options.
    const StrokeRef unset = shape(ShapeKind::diamond, {40, 40}, {100, 100}, std::nullopt);
    // With the default options in state this unset diamond is not filled, so its centre stays
    // clear.
    EXPECT_EQ(alphaAt(render({unset}), 70, 70), 0);
    state.toolOptions = state.toolOptions().copyWith(
        {.shapes = state.toolOptions().shapes().copyWith({.fillStyle = ShapeFillStyle::fill})});
    EXPECT_EQ(alphaAt(render({unset}), 70, 70), 255);
}

TEST_F(AnnotationPainterTest, SharpCornersKeepTheirMiterUpToFourTimesTheWidthThenBevel) {
    struct Case {
        const char* corner;
        StrokeRef outline;
        QPointF probe;
        int alpha;
    };
    const Case cases[] = {
        // A star point (36 degrees) is a miter 3.2 widths long: whole, its tip 16 above
        // the point at (150, 70), where a spike clipped at twice the width ends at 10.
        {"star point, probe 12 above it",
         shape(ShapeKind::star, {100, 100}, {200, 140}, ShapeFillStyle::stroke,
               BorderPattern::solid, 10),
         {150.5, 58.5},
         255},
        // The left corner of a flat diamond (14 degrees) would be 8 widths long: it is
        // bevelled, so nothing lies more than a pixel left of the corner at (20, 100).
        {"flat diamond corner, probe 5 left of it",
         shape(ShapeKind::diamond, {20, 90}, {180, 110}, ShapeFillStyle::stroke,
               BorderPattern::solid, 10),
         {15.5, 100},
         0},
        {"flat diamond corner, probe on it",
         shape(ShapeKind::diamond, {20, 90}, {180, 110}, ShapeFillStyle::stroke,
               BorderPattern::solid, 10),
         {21.5, 100},
         255},
    };
    // Each case renders its outline alone with the default View, so the probe points are document
    // coordinates.
    for (const Case& c : cases) {
        EXPECT_EQ(alphaAt(render({c.outline}), c.probe.x(), c.probe.y()), c.alpha) << c.corner;
    }
}

TEST_F(AnnotationPainterTest, DashedLineStartsWithAWholeDash) {
    // Length 100: ten dashes of 5 with gaps of 5, the first at the start.
    const QImage image =
        render({segment(Tools::line, {50, 60}, {150, 60}, 4, StrokePattern::dashed)});
    for (int k = 0; k < 10; ++k) {
        SCOPED_TRACE(k);
        // The centre of dash k: for k = 3 this probes 82.5, inside the dash from 80 to 85.
        EXPECT_EQ(alphaAt(image, 50 + 10 * k + 2.5, 60), 255);
        // The centre of the gap after dash k, for example 87.5 between 85 and 90.
        EXPECT_EQ(alphaAt(image, 50 + 10 * k + 7.5, 60), 0);
    }
    // 57.5 lies in the first gap; the same line without a pattern covers it, so the gap comes from
    // the pattern alone.
    EXPECT_EQ(alphaAt(render({segment(Tools::line, {50, 60}, {150, 60}, 4)}), 57.5, 60), 255);
}

TEST_F(AnnotationPainterTest, DashedSquareIsDashedAroundItsCorners) {
    // Perimeter 120 from the top-left corner clockwise, dashes of 5 every 10.
    const QImage image = render({shape(ShapeKind::square, {20, 20}, {60, 40},
                                       ShapeFillStyle::stroke, BorderPattern::dashed, 2)});
    EXPECT_EQ(alphaAt(image, 22.5, 20), 255);
    EXPECT_EQ(alphaAt(image, 27.5, 20), 0);
    // Distance 32.5 from the start, inside the dash from 30 to 35.
    EXPECT_EQ(alphaAt(image, 52.5, 20), 255);
    EXPECT_EQ(alphaAt(image, 60, 22.5), 255);  // distance 42.5, down the right side
    EXPECT_EQ(alphaAt(image, 60, 27.5), 0);
    EXPECT_EQ(alphaAt(image, 57.5, 40), 255);  // distance 62.5, back along the bottom
    // Distance 67.5 along the perimeter (40 + 20 + 7.5), inside the gap from 65 to 70.
    EXPECT_EQ(alphaAt(image, 52.5, 40), 0);
}

TEST_F(AnnotationPainterTest, SelfCrossingHighlightBlendsOnce) {
    // Down one diagonal, up the right side and down the other diagonal, crossing
    // at (100, 100); points every 2 pixels so the smoothing keeps to the lines.
    std::vector<Point> points;
    // First diagonal, from (40, 40) to (160, 160).
    for (int i = 0; i <= 60; ++i) points.push_back({40.0 + 2 * i, 40.0 + 2 * i});
    for (int i = 1; i <= 60; ++i) points.push_back({160, 160.0 - 2 * i});
    for (int i = 1; i <= 60; ++i) points.push_back({160.0 - 2 * i, 40.0 + 2 * i});
    const StrokeRef loop = freehand(Tools::hightlight, points, 20, kHighlightYellow);
    const QImage image = render({loop});
    // (70, 70) lies on the first diagonal only, so it shows a single layer of the colour.
    const int single = alphaAt(image, 70, 70);
    EXPECT_EQ(single, 0x66);
    // (100, 100) is covered by both diagonals; two layers of alpha 102 would give about 163, so
    // equal alpha shows the overlap is blended once.
    EXPECT_EQ(alphaAt(image, 100, 100), single);
    // (130, 70) lies on the second diagonal only, so that part is checked as a single layer too.
    EXPECT_EQ(alphaAt(image, 130, 70), single);
}

TEST_F(AnnotationPainterTest, TwoPointFreehandStrokeIsADotOfItsWidth) {
    // The points are 0.001 apart, in effect a single point, yet the stroke must still show a dot
    // 12 across centred on it.
    const QImage image = render({freehand(Tools::draw, {{100, 100}, {100.001, 100}}, 12)});
    const QRectF extent = coveredExtent(image);
    EXPECT_NEAR(extent.width(), 12, 1.0);
    EXPECT_NEAR(extent.height(), 12, 1.0);
    EXPECT_NEAR(extent.center().x(), 100, 0.6);
    EXPECT_NEAR(extent.center().y(), 100, 0.6);
}

TEST_F(AnnotationPainterTest, DashedFreehandStrokeDrawsItsOutlineInDashes) {
    const std::vector<Point> points = {{40, 100}, {80, 100}, {120, 100}, {160, 100}};
    const QImage solid = render({freehand(Tools::draw, points, 16)});
    const QImage dashed = render({freehand(Tools::draw, points, 16, kRed, StrokePattern::dashed)});
    EXPECT_EQ(alphaAt(solid, 100, 100), 255);
    // The dashed version leaves the stroke's middle clear, 8 from either edge of the 16-wide
    // stroke.
    EXPECT_EQ(alphaAt(dashed, 100, 100), 0);
    // Its dashes still paint something.
    EXPECT_FALSE(isBlank(dashed));
}

TEST_F(AnnotationPainterTest, StrokesThatCannotBePaintedLeaveNothing) {
    auto onePointLine = std::make_shared<Stroke>(*segment(Tools::line, {50, 50}, {90, 50}, 4));
    // Drops the end point, leaving a line with one point.
    onePointLine->points.pop_back();
    auto cornerless = std::make_shared<Stroke>(
        *shape(ShapeKind::square, {40, 40}, {100, 100}, ShapeFillStyle::fill));
    // Without an end corner the shape has no rectangle to fill.
    cornerless->endPosition.reset();
    // The three unpaintable strokes in one list, with an empty freehand stroke, must leave every
    // pixel transparent.
    EXPECT_TRUE(isBlank(render({onePointLine, cornerless, freehand(Tools::draw, {}, 8)})));
}

TEST_F(AnnotationPainterTest, OnlyStrokesMeetingTheDisplayArePainted) {
    // The display covers the left half of the image; the right half shows
    // what would leak from strokes meant for the neighbouring display.
    View view;
    view.displayBounds = {0, 0, 100, 200};
    // Lies wholly right of x 100: inside the image, but outside the display bounds.
    const StrokeRef beyond = segment(Tools::line, {130, 50}, {190, 50}, 4);
    // Starts inside the display, so it is painted in full, including the part beyond x 100.
    const StrokeRef crossing = segment(Tools::line, {60, 150}, {190, 150}, 4);
    const QImage image = render({beyond, crossing}, nullptr, view);
    EXPECT_EQ(alphaAt(image, 160, 50), 0);
    EXPECT_EQ(alphaAt(image, 160, 150), 255);

    // The stroke being drawn is painted wherever it lies, above the filed ones.
    const auto active = std::make_shared<Stroke>(*segment(Tools::line, {130, 80}, {190, 80}, 4));
    const QImage withActive = render({beyond}, active, view);
    EXPECT_EQ(alphaAt(withActive, 160, 80), 255);
    const auto blue = std::make_shared<Stroke>(Stroke{.tool = Tools::line,
                                                      .color = Color(0xFF0000FF),
                                                      .strokeWidth = 8,
                                                      .points = {{60, 150}, {60, 100}}});
    // The blue active line covers x 56 to 64 over rows 100 to 150 and meets the filed line's rows
    // 148 to 152; a pure blue pixel there shows the active stroke is drawn on top.
    EXPECT_EQ(render({crossing}, blue, view).pixel(60, 148), 0xFF0000FFu);
}

TEST_F(AnnotationPainterTest, MapsADisplayAtAnOffsetAndScaleOntoItsLogicalCanvas) {
    // A display at (1920, 100) with scale 1.5: virtual (2070, 250) is logical (100, 100).
    View view;
    view.globalOffset = {1920, 100};
    view.displayBounds = Rect::fromLTWH(1920, 100, 300, 300);
    view.scale = 1.5;
    const QImage image = render(
        {shape(ShapeKind::square, {2070, 250}, {2130, 310}, ShapeFillStyle::fill)}, nullptr, view);
    // (2130 - 2070) / 1.5 = 40 logical pixels a side, from (2070 - 1920) / 1.5 = 100.
    EXPECT_EQ(coveredExtent(image), QRectF(100, 100, 40, 40));
}

TEST_F(AnnotationPainterTest, CachedLayerPaintsTheSamePixelsAsDirectPainting) {
    std::vector<StrokeRef> strokes = {
        freehand(Tools::draw, {{1930, 110}, {1990, 160}, {2050, 120}, {2100, 200}}, 6),
        freehand(Tools::hightlight, {{1940, 200}, {2100, 130}, {2000, 110}}, 20, kHighlightYellow),
        freehand(Tools::draw, {{1950, 250}, {2080, 260}}, 5, kRed, StrokePattern::dashed),
        segment(Tools::line, {1925, 300}, {2200, 280}, 3, StrokePattern::dashed),
        segment(Tools::arrows, {2000, 330}, {2150, 200}, 7),
        shape(ShapeKind::circle, {2120, 120}, {2200, 180}, ShapeFillStyle::stroke,
              BorderPattern::dashed, 3),
        shape(ShapeKind::star, {1960, 280}, {2040, 340}, std::nullopt),
        shape(ShapeKind::diamond, {2150, 250}, {2210, 330}, ShapeFillStyle::fill),
        segment(Tools::line, {2400, 100}, {2500, 100}, 4),  // on another display
    };
    // Shared and mutable, so the test can grow the active stroke between frames.
    const auto active = std::make_shared<Stroke>(
        *freehand(Tools::draw, {{1930, 330}, {2000, 150}, {2100, 340}}, 9, Color(0xCC2196F3)));
    View view;
    view.globalOffset = {1920, 100};
    view.displayBounds = Rect::fromLTWH(1920, 100, 300, 250);
    view.scale = 1.5;
    // Ratio 2 makes a 400 by 400 physical image for the 200 by 200 logical view.
    view.devicePixelRatio = 2;

    FiledStrokeLayer layer;
    // The first render through the layer builds it and must match painting without a layer.
    EXPECT_EQ(render(strokes, active, view, &layer), render(strokes, active, view));
    EXPECT_TRUE(layer.rebuiltLastDraw());
    // A frame while drawing reuses the layer.
    active->points.push_back({2150, 200});
    active->pressures.push_back(0.5);
    EXPECT_EQ(render(strokes, active, view, &layer), render(strokes, active, view));
    EXPECT_FALSE(layer.rebuiltLastDraw());

    // A changed document repairs it; changed fallbacks or a changed view rebuild it.
    strokes.erase(strokes.begin());
    EXPECT_EQ(render(strokes, active, view, &layer), render(strokes, active, view));
    EXPECT_EQ(layer.lastWork(), FiledStrokeLayer::Work::repaired);
    // New shape options change how the star without a fill style paints, and the layer must
    // rebuild for them.
    state.toolOptions = state.toolOptions().copyWith(
        {.shapes = state.toolOptions().shapes().copyWith({.fillStyle = ShapeFillStyle::fill})});
    EXPECT_EQ(render(strokes, active, view, &layer), render(strokes, active, view));
    EXPECT_TRUE(layer.rebuiltLastDraw());
    // A new scale changes where every stroke falls in pixels, so the layer must rebuild.
    view.scale = 1.25;
    EXPECT_EQ(render(strokes, active, view, &layer), render(strokes, active, view));
    EXPECT_TRUE(layer.rebuiltLastDraw());

    // A layer first built during a partial repaint still holds every stroke.
    FiledStrokeLayer partlyPainted;
    View partial = view;
    // A 40 by 40 logical clip, so the first build happens during a partial repaint.
    partial.clip = QRect(20, 20, 40, 40);
    EXPECT_EQ(render(strokes, active, partial, &partlyPainted), render(strokes, active, partial));
    // The full view after that clipped build reuses the layer without rebuilding, so the layer
    // must already hold strokes outside the old clip.
    EXPECT_EQ(render(strokes, active, view, &partlyPainted), render(strokes, active, view));
    EXPECT_FALSE(partlyPainted.rebuiltLastDraw());

    // A replacing layer paints the same over stale pixels as the strokes do on a
    // cleared canvas.
    FiledStrokeLayer replacing(FiledStrokeLayer::Compositing::replace);
    View stale = view;
    // Half-transparent background pixels that must not survive into the result.
    stale.background = QColor(0x80, 0x10, 0x10, 0x80);
    EXPECT_EQ(render(strokes, active, stale, &replacing), render(strokes, active, view));
}

// "" for equal pictures, else how many pixels differ and the first of them.
std::string differingPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return "sizes differ";
    // Equal images return before the pixel loop.
    if (a == b) return "";
    int count = 0;
    std::string first;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) == b.pixel(x, y)) continue;
            // count++ == 0 holds only for the first differing pixel, the only one described.
            if (count++ == 0) {
                // Pixels print as unsigned ARGB values in decimal.
                first = " first at " + std::to_string(x) + "," + std::to_string(y) + ": " +
                        std::to_string(a.pixel(x, y)) + " against " + std::to_string(b.pixel(x, y));
            }
        }
    }
    return count == 0 ? "" : std::to_string(count) + " pixels differ," + first;
}

// Strokes of every tool and pattern crossing one another, with a highlighter
// that crosses itself, all on a display at (1920, 100).
std::vector<StrokeRef> overlappingStrokes() {
    return {
        freehand(Tools::draw, {{1930, 110}, {1990, 160}, {2050, 120}, {2100, 200}}, 6),
        freehand(Tools::hightlight, {{1940, 200}, {2100, 130}, {2000, 110}, {1990, 260}}, 20,
                 kHighlightYellow),
        freehand(Tools::draw, {{1950, 250}, {2080, 260}, {2120, 180}}, 5, kRed,
                 StrokePattern::dashed),
        segment(Tools::line, {1925, 300}, {2200, 140}, 3, StrokePattern::dashed),
        segment(Tools::line, {1925, 130}, {2200, 320}, 2),
        segment(Tools::arrows, {2000, 330}, {2150, 200}, 7),
        shape(ShapeKind::circle, {2020, 120}, {2200, 280}, ShapeFillStyle::stroke,
              BorderPattern::dashed, 3),
        shape(ShapeKind::star, {1960, 180}, {2040, 340}, std::nullopt),
        shape(ShapeKind::diamond, {2050, 150}, {2210, 330}, ShapeFillStyle::fill),
        shape(ShapeKind::square, {1990, 140}, {2080, 230}, ShapeFillStyle::stroke,
              BorderPattern::solid, 9),
        freehand(Tools::hightlight, {{1925, 150}, {2210, 300}}, 30, Color(0x5500C853)),
        // Reaching far beyond the display, where the rasterizer cuts paths short.
        segment(Tools::line, {-4000, 90}, {7000, 330}, 5),
        shape(ShapeKind::circle, {-2000, -2000}, {2100, 2300}, ShapeFillStyle::stroke,
              BorderPattern::solid, 6),
    };
}

// Each stroke is rendered alone; every pixel with any alpha must lie within paintedBounds.
TEST_F(AnnotationPainterTest, EveryStrokePaintsWithinItsPaintedBounds) {
    View view;
    view.globalOffset = {1920, 100};
    view.displayBounds = Rect::fromLTWH(1920, 100, 300, 250);
    // Matches displayBounds at scale 1, so one image pixel is one document unit.
    view.size = QSize(300, 250);
    for (const StrokeRef& stroke : overlappingStrokes()) {
        SCOPED_TRACE(static_cast<int>(stroke->tool));
        const QImage image = render({stroke}, nullptr, view);
        // paintedBounds is in document coordinates; shifting by the display's offset puts it in
        // image coordinates.
        const QRectF bounds = paintedBounds(*stroke).translated(-1920, -100);
        EXPECT_TRUE(bounds.contains(coveredExtent(image, 1)))
            << "painted " << coveredExtent(image, 1).x() << "," << coveredExtent(image, 1).y()
            << " " << coveredExtent(image, 1).width() << "x" << coveredExtent(image, 1).height();
    }
}

TEST_F(AnnotationPainterTest, UpdatedCacheEqualsAFullRepaintAfterEveryEdit) {
    View scaled;
    scaled.globalOffset = {1920, 100};
    scaled.displayBounds = Rect::fromLTWH(1920, 100, 300, 250);
    scaled.scale = 1.5;
    scaled.devicePixelRatio = 2;
    // plain keeps the offset and bounds but paints at scale 1 and ratio 1 into a 300 by 250 image
    // covering the same display.
    View plain = scaled;
    plain.scale = 1;
    plain.devicePixelRatio = 1;
    plain.size = QSize(300, 250);
    for (const View& view : {plain, scaled}) {
        SCOPED_TRACE(view.scale);
        StrokeStore store;
        // One layer is reused through every step below, so each expectation depends on the layer's
        // state after the step before.
        FiledStrokeLayer layer(FiledStrokeLayer::Compositing::replace);
        int step = 0;
        // Renders the store's current list with the layer and without it, then checks the pixels
        // and which kind of work the layer did.
        const auto expectFullRepaint = [&](FiledStrokeLayer::Work work) {
            const StrokeList strokes = store.list();
            const QImage cached = render(strokes, nullptr, view, &layer);
            const QImage full = render(strokes, nullptr, view);
            ++step;
            EXPECT_EQ(differingPixels(cached, full), "") << "step " << step;
            // The enums are cast to int so a mismatch prints numbers; the store's size is shown on
            // failure.
            EXPECT_EQ(static_cast<int>(layer.lastWork()), static_cast<int>(work)) << store.size();
            // The frame took the change in, and its boxes are still there for the
            // overlay's repaint.
            if (work != FiledStrokeLayer::Work::rebuilt) {
                // Damage is expected after appending or repairing; after a rebuild it is not
                // checked.
                EXPECT_FALSE(layer.takeDamage().empty());
            }
        };
        expectFullRepaint(FiledStrokeLayer::Work::rebuilt);
        // Snapshot of the empty store, restored at the end as the last undo.
        const StrokeStoreSnapshot empty = store.snapshot();
        for (const StrokeRef& stroke : overlappingStrokes()) {
            // Each addition must be taken in as an append, not a repair or rebuild.
            store.addStroke(stroke);
            expectFullRepaint(FiledStrokeLayer::Work::appended);
        }
        const StrokeStoreSnapshot full = store.snapshot();

        store.moveStroke(1, {7.5, -3.25});  // the highlighter, under most others
        expectFullRepaint(FiledStrokeLayer::Work::repaired);
        // Two moves of one stroke before a single frame; the layer must repair both in one step.
        store.moveStroke(7, {-20, 15});
        store.moveStroke(7, {3, 0.5});
        expectFullRepaint(FiledStrokeLayer::Work::repaired);
        // Removes the strokes the store finds within its radius of (2060, 250).
        store.removeWithinRadius({2060, 250});
        expectFullRepaint(FiledStrokeLayer::Work::repaired);
        store.removeStroke(3);
        expectFullRepaint(FiledStrokeLayer::Work::repaired);
        // Undo brings strokes back below newer ones.
        store.restore(full);
        expectFullRepaint(FiledStrokeLayer::Work::repaired);
        // Restoring the empty snapshot removes every stroke, still as a repair rather than a
        // rebuild.
        store.restore(empty);
        expectFullRepaint(FiledStrokeLayer::Work::repaired);
    }
}

TEST_F(AnnotationPainterTest, PaintsWithinTheCanvasTransformAndLeavesItAsItWas) {
    // A display at the origin with scale 1 adds no mapping of its own.
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter canvas(&image);
    // A transform already on the canvas, which the painter must paint within.
    canvas.translate(10, 10);
    const AnnotationPainter painter(
        listOf({shape(ShapeKind::square, {0, 0}, {20, 20}, ShapeFillStyle::fill)}), nullptr,
        state.freehandOptions, state, {0, 0}, {0, 0, 200, 200}, 1.0);
    painter.paint(canvas, QSizeF(200, 200));
    // The painter must leave the transform it found.
    EXPECT_EQ(canvas.transform(), QTransform::fromTranslate(10, 10));
    // Antialiasing was off before painting and must be off afterwards.
    EXPECT_FALSE(canvas.testRenderHint(QPainter::Antialiasing));
    canvas.end();
    // The 20 by 20 square, shifted by the translation of 10.
    EXPECT_EQ(coveredExtent(image), QRectF(10, 10, 20, 20));
}

TEST_F(AnnotationPainterTest, RepaintsWheneverItReplacesAnotherPainter) {
    const StrokeList strokes = listOf({segment(Tools::line, {0, 0}, {10, 0}, 2)});
    const AnnotationPainter first(strokes, nullptr, state.freehandOptions, state, {}, {}, 1);
    const AnnotationPainter second(strokes, nullptr, state.freehandOptions, state, {}, {}, 1);
    // Two painters with the same inputs still ask for a repaint when one replaces the other; only
    // a painter compared with itself does not.
    EXPECT_TRUE(second.shouldRepaint(first));
    EXPECT_FALSE(first.shouldRepaint(first));
}

// The active stroke's layer relies on this: pieces of the outline wholly above,
// below or right of an image add nothing to its pixels.
TEST_F(AnnotationPainterTest, OutlinePiecesBeyondTheImageChangeNoPixelOfIt) {
    // A looping curve of 400 points drifting right by 0.1 per point, so many pieces fall outside
    // each window.
    std::vector<Point> loop;
    for (int i = 0; i < 400; ++i) {
        const double t = i * 0.05;
        // i = 0 gives (150, 120); x spans roughly 30 to 310 and y spans 30 to 210.
        loop.push_back({150 + 120 * std::sin(2 * t) + i * 0.1, 120 + 90 * std::sin(3 * t)});
    }
    // A copy of the fixture's freehand options, passed as the outline's end options.
    StrokeOptions ends = state.freehandOptions;
    for (const Tools tool : {Tools::draw, Tools::hightlight}) {
        SCOPED_TRACE(static_cast<int>(tool));
        const StrokeRef stroke =
            freehand(tool, loop, tool == Tools::draw ? 9 : 24, kHighlightYellow);
        const FreehandOutline outline = freehandOutline(*stroke, ends);
        // The whole outline as one path; the highlighter passes true.
        const QPainterPath whole = outlineCurvePath(*outline, tool == Tools::hightlight);
        // Four windows: one inside the loop, a tall strip at the left, a wide strip low down and a
        // box at the top right.
        for (const QRect window : {QRect(100, 80, 40, 30), QRect(0, 0, 60, 250),
                                   QRect(180, 150, 120, 20), QRect(260, 10, 40, 40)}) {
            SCOPED_TRACE(window.x());
            // Fills a path, antialiased, into an image the size of the window, translated so the
            // window's corner becomes the origin.
            const auto fillOn = [&](const QPainterPath& path) {
                QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::transparent);
                QPainter canvas(&image);
                canvas.setRenderHint(QPainter::Antialiasing);
                canvas.translate(-window.x(), -window.y());
                canvas.fillPath(path, QColor(0x66, 0xFF, 0xFF, 0x66));
                return image;
            };
            // The window grown by 2 on every side.
            const QRectF reach = QRectF(window).adjusted(-2, -2, 2, 2);
            const QPainterPath near =
                outlineCurvePathWithin(*outline, tool == Tools::hightlight, reach);
            // The trimmed path must have fewer than half the whole path's elements, so trimming
            // really drops pieces.
            EXPECT_LT(near.elementCount(), whole.elementCount() / 2);
            // Yet both paths must fill to identical pixels.
            EXPECT_EQ(differingPixels(fillOn(outlineCurvePathWithin(
                                          *outline, tool == Tools::hightlight, reach)),
                                      fillOn(whole)),
                      "");
        }
    }
}

// A repair of part of the cache relies on this: inside a clip every stroke
// paints exactly what it paints without one.
TEST_F(AnnotationPainterTest, ClippingChangesNoPixelInsideTheClip) {
    for (const StrokeRef& stroke : overlappingStrokes()) {
        SCOPED_TRACE(static_cast<int>(stroke->tool));
        QImage a(300, 250, QImage::Format_ARGB32_Premultiplied);
        // A translucent background with alpha 140, so the strokes blend with existing pixels.
        a.fill(QColor(10, 200, 30, 140));
        QImage b = a.copy();
        // Default fallbacks; each stroke is painted alone.
        const StrokePainter painter(state.freehandOptions, StrokeFallbacks{});
        // Two overlapping rectangles, so the clip is not a single rectangle.
        const QRegion clip = QRegion(10, 10, 100, 80) + QRegion(50, 60, 200, 100);
        const auto paint = [&](QImage& image, const QRegion* region) {
            QPainter canvas(&image);
            if (region) canvas.setClipRegion(*region);
            canvas.setRenderHint(QPainter::Antialiasing);
            // Brings the display at (1920, 100) to the image's origin.
            canvas.translate(-1920, -100);
            painter.paint(canvas, *stroke);
        };
        paint(a, nullptr);
        paint(b, &clip);
        // Outside the clip the full painting's pixels, inside the clipped one's.
        QPainter merge(&b);
        // The clip region is the image minus the clip; Source mode copies a's pixels there without
        // blending.
        merge.setClipRegion(QRegion(b.rect()) - clip);
        merge.setCompositionMode(QPainter::CompositionMode_Source);
        merge.drawImage(0, 0, a);
        merge.end();
        // b now equals a only if the clipped painting changed nothing inside the clip.
        EXPECT_EQ(differingPixels(b, a), "");
    }
}

// One overlay while a stroke is drawn, as the drawing window runs it: each
// change of the stroke repaints only the damage the tracker finds for it,
// cleared first as the window system clears a translucent window's region, and
// painted through the overlay's own active-stroke layer.
class DrawingOverlay {
  public:
    // The image persists across frames like a window's contents, and it starts transparent.
    DrawingOverlay(const AnnotationState& state, const View& view)
        : _state(state),
          _view(view),
          _window(view.size * view.devicePixelRatio, QImage::Format_ARGB32_Premultiplied) {
        _window.setDevicePixelRatio(view.devicePixelRatio);
        _window.fill(Qt::transparent);
    }

    // Repaints what the last change touched; returns that region's box in document pixels.
    QRectF frame() {
        // An empty box from the tracker means nothing is repainted this frame.
        const QRectF damage = _damage.update(_state.activeStroke, _state.freehandOptions);
        if (damage.isEmpty()) return damage;
        // Document to logical pixels: subtract the offset, then divide by the scale, so x 2070 at
        // offset 1920 and scale 1.5 maps to 100.
        const QRectF local((damage.left() - _view.globalOffset.x) / _view.scale,
                           (damage.top() - _view.globalOffset.y) / _view.scale,
                           damage.width() / _view.scale, damage.height() / _view.scale);
        // Rounded out to whole pixels and grown by one on each side.
        const QRegion region(local.toAlignedRect().adjusted(-1, -1, 1, 1));
        QPainter canvas(&_window);
        canvas.setClipRegion(region);
        // Clear mode zeroes the region's pixels whatever the fill colour; SourceOver then blends
        // the repaint onto them.
        canvas.setCompositionMode(QPainter::CompositionMode_Clear);
        canvas.fillRect(region.boundingRect(), Qt::transparent);
        canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
        // No filed strokes, only the active stroke, painted through the overlay's
        // ActiveStrokeLayer, which persists between frames.
        const AnnotationPainter painter(listOf({}), _state.activeStroke, _state.freehandOptions,
                                        _state, _view.globalOffset, _view.displayBounds,
                                        _view.scale, nullptr, &_layer);
        // The region goes to the painter as well as onto the canvas clip.
        painter.paint(canvas, QSizeF(_view.size), region);
        return damage;
    }
    const QImage& window() const { return _window; }

  private:
    // A reference, so the overlay sees the test's changes to the fixture's state between frames;
    // the state must outlive the overlay.
    const AnnotationState& _state;
    View _view;
    QImage _window;
    // The layer and the tracker both persist across frames, carrying what earlier frames left.
    ActiveStrokeLayer _layer;
    ActiveStrokeDamage _damage;
};

// A scribble within the box (x, y, width, height) of a view: wandering steps of
// up to 9 pixels with sudden turns back, pauses, and a pressure that follows
// the pen when asked.
std::vector<std::pair<Point, double>> scribble(unsigned seed, int count, QRectF box,
                                               bool varyPressure) {
    // Seeded generator, so a given seed yields the same scribble on every run.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<std::pair<Point, double>> points;
    Point at{box.center().x(), box.center().y()};
    double heading = 0.0;
    for (int i = 0; i < count; ++i) {
        const double roll = unit(random);
        // About 5% of points turn back sharply by 3 radians; the rest turn by up to ±0.45.
        heading += roll < 0.05 ? 3.0 : (unit(random) - 0.5) * 0.9;
        // Another 5% of points make no step, which is a pause; otherwise the step is 0 to 9
        // pixels.
        const double step = roll > 0.95 ? 0.0 : unit(random) * 9.0;
        // Clamped to the box, so points can pile up along its edges.
        at = {std::clamp(at.x + step * std::cos(heading), box.left(), box.right()),
              std::clamp(at.y + step * std::sin(heading), box.top(), box.bottom())};
        // Pressure falls between 0.1 and 1.0 when varied, otherwise it is a fixed 0.5.
        points.push_back({at, varyPressure ? 0.1 + 0.9 * unit(random) : 0.5});
    }
    return points;
}

// The document size grows with the scale so the logical size stays 300 by 250: at scale 1.5 the
// display spans 450 by 375.
View displayAt1920(double scale, qreal ratio) {
    View view;
    view.globalOffset = {1920, 100};
    view.displayBounds = Rect::fromLTWH(1920, 100, 300 * scale, 250 * scale);
    view.scale = scale;
    view.devicePixelRatio = ratio;
    view.size = QSize(300, 250);
    return view;
}

// Every frame of a growing freehand stroke shows what painting the stroke
// whole shows: its settled part is kept, its end repainted.
TEST_F(AnnotationPainterTest, StrokeBeingDrawnShowsAFullRepaintAfterEveryFrame) {
    const struct {
        const char* name;
        Tools tool;
        double width;
        Color color;
        std::optional<StrokePattern> pattern;
        bool varyPressure;
        int points;
        // Every how many frames the window is compared with a full repaint.
        int compareEvery;
    } cases[] = {
        {"pen", Tools::draw, 6, kRed, std::nullopt, false, 160, 1},
        {"pen with pressure", Tools::draw, 9, Color(0xCC2196F3), StrokePattern::solid, true, 160,
         1},
        {"dashed pen", Tools::draw, 5, kRed, StrokePattern::dashed, false, 160, 1},
        {"dashed pen with pressure", Tools::draw, 9, Color(0xCC2196F3), StrokePattern::dashed, true,
         160, 1},
        {"highlighter crossing itself", Tools::hightlight, 24, kHighlightYellow, std::nullopt,
         false, 160, 1},
        {"long scribble", Tools::draw, 4, kRed, std::nullopt, false, 2500, 241},
        {"long highlighter scribble", Tools::hightlight, 20, Color(0x5500C853), std::nullopt, true,
         2000, 199},
        {"long dashed scribble", Tools::draw, 3, kRed, StrokePattern::dashed, false, 2500, 97},
    };
    for (const View& view : {displayAt1920(1, 1), displayAt1920(1.5, 2)}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at scale " + std::to_string(view.scale));
            // Starts 10 inside the display and spans 280 by 230 logical pixels, so the scribble
            // stays on the display at either scale.
            const QRectF area(1930, 110, 280 * view.scale, 230 * view.scale);
            const auto points = scribble(7, c.points, area, c.varyPressure);
            // The stroke starts with one point, which the first frame paints.
            state.activeStroke = std::make_shared<Stroke>(Stroke{.tool = c.tool,
                                                                 .color = c.color,
                                                                 .strokeWidth = c.width,
                                                                 .points = {points[0].first},
                                                                 .pressures = {points[0].second},
                                                                 .strokePattern = c.pattern});
            DrawingOverlay overlay(state, view);
            overlay.frame();
            for (int i = 1; i < c.points; ++i) {
                // Grows the shared active stroke, which the overlay sees through its reference to
                // state.
                state.addPointToActiveStroke(points[i].first, points[i].second);
                const QRectF damage = overlay.frame();
                // Past 20 points, each frame's damage must stay under 80 by 80 document units.
                if (i > 20) {
                    // A frame repaints the stroke's end only.
                    ASSERT_LT(damage.width(), 80) << i;
                    ASSERT_LT(damage.height(), 80) << i;
                }
                // Compares on every compareEvery-th frame and always on the last.
                if (i % c.compareEvery != 0 && i + 1 != c.points) continue;
                // A frozen copy of the stroke, painted whole without any layer.
                const QImage full =
                    render({std::make_shared<const Stroke>(*state.activeStroke)}, nullptr, view);
                ASSERT_EQ(differingPixels(overlay.window(), full), "") << i + 1 << " points";
            }
        }
    }
}

// Lines, arrows and shapes change where they end, not only at their end.
TEST_F(AnnotationPainterTest, SegmentsAndShapesBeingDrawnShowAFullRepaintAfterEveryFrame) {
    const View view = displayAt1920(1.5, 2);
    const auto points = scribble(3, 60, QRectF(1950, 130, 350, 300), false);
    for (const Tools tool : {Tools::line, Tools::arrows, Tools::shapes}) {
        SCOPED_TRACE(static_cast<int>(tool));
        Stroke stroke{.tool = tool, .color = kRed, .strokeWidth = 5};
        if (tool == Tools::shapes) {
            // A shape starts with both corners at the first point.
            stroke.startPosition = stroke.endPosition = points[0].first;
            stroke.shapeKind = ShapeKind::star;
        } else {
            stroke.points = {points[0].first};
            stroke.pressures = {0.5};
        }
        state.activeStroke = std::make_shared<Stroke>(stroke);
        DrawingOverlay overlay(state, view);
        overlay.frame();
        // Each point moves the stroke's free end, so the whole line or shape may change from frame
        // to frame.
        for (const auto& [point, pressure] : points) {
            if (tool == Tools::shapes) {
                state.updateActiveStrokeEndPosition(point);
            } else {
                state.updateActiveStrokeLastPoint(point);
            }
            overlay.frame();
            const QImage full =
                render({std::make_shared<const Stroke>(*state.activeStroke)}, nullptr, view);
            ASSERT_EQ(differingPixels(overlay.window(), full), "");
        }
    }
}

// The painter follows the stroke by comparing it with what it kept, so a change
// anywhere, a replaced stroke or new end options are all seen.
TEST_F(AnnotationPainterTest, StrokeBeingDrawnIsSeenAfterAnyChange) {
    const View view = displayAt1920(1, 1);
    const auto points = scribble(11, 400, QRectF(1930, 110, 280, 230), true);
    auto stroke =
        std::make_shared<Stroke>(Stroke{.tool = Tools::draw, .color = kRed, .strokeWidth = 7});
    // The first 300 of the 400 points are set directly, bypassing the state's update calls.
    for (int i = 0; i < 300; ++i) {
        stroke->points.push_back(points[i].first);
        stroke->pressures.push_back(points[i].second);
    }
    state.activeStroke = stroke;
    DrawingOverlay overlay(state, view);
    const auto expectFullRepaint = [&](const std::string& step) {
        // The edits below change the stroke in place, outside the state's update calls, so the
        // state is told of each change.
        state.notifyActiveStrokeChanged();
        overlay.frame();
        const QImage full =
            render({std::make_shared<const Stroke>(*state.activeStroke)}, nullptr, view);
        EXPECT_EQ(differingPixels(overlay.window(), full), "") << step;
    };
    expectFullRepaint("drawn");
    // Point 40 is far from the end, where damage that followed the end alone would miss it.
    stroke->points[40] = {stroke->points[40].x + 30, stroke->points[40].y - 20};
    expectFullRepaint("a point moved far from the end");
    stroke->pressures[200] = 1.0;
    expectFullRepaint("a pressure changed");
    // Pressures are cut to 250 while points stay at 300, so the two lengths differ.
    stroke->pressures.resize(250);
    expectFullRepaint("pressures cut short");
    stroke->points.resize(150);
    expectFullRepaint("points cut short");
    // 150 + 100 = 250 points against 250 pressures, so the counts agree again, though the new
    // points come without pressures of their own.
    for (int i = 300; i < 400; ++i) stroke->points.push_back(points[i].first);
    expectFullRepaint("points without pressures added");
    // A new stroke object replaces the shared one; later edits of stroke no longer reach state.
    state.activeStroke = std::make_shared<Stroke>(*stroke);
    state.activeStroke->strokeWidth = 3;
    expectFullRepaint("another stroke");
    // The end options change while the stroke stays the same.
    state.freehandOptions.end.taperEnabled = true;
    state.freehandOptions.end.customTaper = 60.0;
    expectFullRepaint("an end taper");
    for (int i = 0; i < 30; ++i) {
        // Grows the new stroke through the state with a fixed pressure of 0.5.
        state.addPointToActiveStroke(points[i].first, 0.5);
        expectFullRepaint("tapered, grown by " + std::to_string(i + 1));
    }
}

}  // namespace
}  // namespace quorvel
