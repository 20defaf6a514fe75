/*
 * Tests the annotation model types: stroke bounds for shapes and freehand points, bounds with a
 * not-a-number point, padding of pressures into point vectors, moving a stroke, text bounds, and
 * the text and numeric forms of the tool enums. Strokes come from the shared fixtures, which fill
 * in colour, tool and pressures.
 */
#include "models/annotation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "stroke_fixtures.h"

namespace quorvel {
namespace {

using testing::freehand;
using testing::shape;

// Quiet not-a-number, used to build points that have no finite position.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(StrokeBounds, FollowsShapeCornersOrPoints) {
    struct Case {
        const char* name;
        Stroke stroke;
        Rect expected;
    };
    // A shape that lost its end corner, and that has no points, gets the zero rectangle.
    Stroke shapeWithoutEnd = shape({10, 10}, {4, 20}, 2);
    shapeWithoutEnd.endPosition.reset();
    // Bounds are grown by the stroke width. Corners 10,10 and 4,20 with width 2 give 4-2, 10-2,
    // 10+2, 20+2 = {2, 8, 12, 22}. Freehand 0,0 and 10,5 with width 4 give {-4, -4, 14, 9}.
    const Case cases[] = {
        {"shape corners in any order", shape({10, 10}, {4, 20}, 2), {2, 8, 12, 22}},
        {"shape without end and points", shapeWithoutEnd, {0, 0, 0, 0}},
        {"freehand box grown by width", freehand({{0, 0}, {10, 5}}, 4), {-4, -4, 14, 9}},
        {"no points", freehand({}, 4), {0, 0, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.stroke.bounds(), c.expected) << c.name;
}

// The not-a-number point is tried both first and second. Either way left and right come out NaN,
// so the bounds are not finite.
TEST(StrokeBounds, NotANumberPointMakesBoundsNotANumberWhereverItStands) {
    for (const auto& points :
         {std::vector<Point>{{nan, 0}, {10, 5}}, std::vector<Point>{{10, 5}, {nan, 0}}}) {
        const Rect bounds = freehand(points).bounds();
        EXPECT_TRUE(std::isnan(bounds.left));
        EXPECT_TRUE(std::isnan(bounds.right));
        EXPECT_FALSE(bounds.isFinite());
    }
}

// Three points but only two pressures: the third vector's pressure is 0.
TEST(StrokePointVectors, MissingPressuresBecomeZero) {
    Stroke stroke = freehand({{1, 2}, {3, 4}, {5, 6}});
    stroke.pressures = {0.25, 0.75};
    const std::vector<PointVector> vectors = stroke.pointVectors();
    ASSERT_EQ(vectors.size(), 3u);
    EXPECT_EQ(vectors[0], (PointVector{1, 2, 0.25}));
    EXPECT_EQ(vectors[1], (PointVector{3, 4, 0.75}));
    EXPECT_EQ(vectors[2], (PointVector{5, 6, 0.0}));
}

// The shift of 5,-5 applies to the points and to both corners, e.g. 10,10 to 15,5 and 40,30 to
// 45,25. Pressures, kind and width are copied unchanged.
TEST(StrokeMovedBy, ShiftsPointsAndCornersAndKeepsTheRest) {
    Stroke stroke = shape({10, 10}, {40, 30}, 3, ShapeKind::star);
    stroke.points = {{1, 1}};
    stroke.pressures = {0.3};
    const Stroke moved = stroke.movedBy({5, -5});
    EXPECT_EQ(moved.points, (std::vector<Point>{{6, -4}}));
    EXPECT_EQ(moved.startPosition, (Point{15, 5}));
    EXPECT_EQ(moved.endPosition, (Point{45, 25}));
    EXPECT_EQ(moved.pressures, stroke.pressures);
    EXPECT_EQ(moved.shapeKind, ShapeKind::star);
    EXPECT_EQ(moved.strokeWidth, 3);

    Stroke freehandOnly = freehand({{0, 0}});
    // A freehand stroke has no start corner, and moving it does not create one.
    EXPECT_FALSE(freehandOnly.movedBy({1, 1}).startPosition.has_value());
}

TEST(TextAnnotation, BoundsSpanPositionAndSize) {
    const TextAnnotation text{"hi",  {100, 50}, 16, Color(0xFFFFFFFF), Color(0xCC000000),
                              false, {48, 27}};
    // Right and bottom are position plus size: 100 + 48 = 148 and 50 + 27 = 77.
    EXPECT_EQ(text.bounds(), (Rect{100, 50, 148, 77}));
}

// toString prefixes the enum name, while name gives the bare value. The numeric values of two
// enumerators are checked as well, so reordering those enums would fail this test.
TEST(ToolEnums, PrintWithAndWithoutTheirEnumName) {
    EXPECT_EQ(toString(Tools::draw), "Tools.draw");
    EXPECT_EQ(toString(Tools::hightlight), "Tools.hightlight");
    EXPECT_EQ(name(Tools::screenshot), "screenshot");
    EXPECT_EQ(toString(ShapeKind::diamond), "ShapeKind.diamond");
    EXPECT_EQ(toString(ShapeFillStyle::stroke), "ShapeFillStyle.stroke");
    EXPECT_EQ(toString(StrokePattern::dashed), "StrokePattern.dashed");
    EXPECT_EQ(toString(BorderPattern::solid), "BorderPattern.solid");
    EXPECT_EQ(toString(ScreenshotMode::immediateCapture), "ScreenshotMode.immediateCapture");
    EXPECT_EQ(static_cast<int>(Tools::screenshot), 10);
    EXPECT_EQ(static_cast<int>(ScreenshotMode::repeatLastRegion), 3);
}

}  // namespace
}  // namespace quorvel
