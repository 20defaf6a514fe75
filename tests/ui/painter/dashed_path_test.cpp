/*
 * Checks contour measurement and dashing of painter paths. measureContours splits a path into one
 * measure per contour, with a length and an appendSegment that copies a clipped stretch of it.
 * dashPath cuts each contour by a CircularIntervalList whose cycle is stretched or shrunk to fit
 * the contour. The tests read the result back through dashesOf, which counts each output contour
 * as one dash. Degenerate lengths and intervals give an empty path.
 */
#include "utils/dashed_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quorvel {
namespace {

// Dashes of 5 and gaps of 5, so one cycle is 10 units before any fitting to a contour.
const CircularIntervalList kFiveFive({5, 5});

// One dash of a dashed path. length is measured along the dash, so it can be longer than the
// distance from start to end when the dash turns a corner.
struct Dash {
    QPointF start;
    QPointF end;
    double length;
};

// Each contour of the dashed output counts as one dash. Copying the contour's whole length into a
// fresh path gives its first element as the start and the current position as the end.
std::vector<Dash> dashesOf(const QPainterPath& dashed) {
    std::vector<Dash> dashes;
    for (const ContourMeasure& contour : measureContours(dashed)) {
        QPainterPath ends;
        contour.appendSegment(0, contour.length(), ends);
        dashes.push_back({ends.elementAt(0), ends.currentPosition(), contour.length()});
    }
    return dashes;
}

QPainterPath line(QPointF from, QPointF to) {
    QPainterPath path(from);
    path.lineTo(to);
    return path;
}

// An absolute tolerance of 1e-9 on each coordinate, so it suits only values of moderate size.
void expectNear(QPointF actual, QPointF expected) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
}

// The first contour is 50 from (0,0) to (30,40) plus 10 down to (30,50), 60 in all. The move to
// (100,100) starts a second contour of length 3.
TEST(ContourMeasureTest, MeasuresContoursSeparatelyAndExtractsClippedParts) {
    QPainterPath path = line({0, 0}, {30, 40});
    path.lineTo(30, 50);
    path.moveTo(100, 100);
    path.lineTo(100, 103);
    const std::vector<ContourMeasure> contours = measureContours(path);
    ASSERT_EQ(contours.size(), 2u);
    EXPECT_DOUBLE_EQ(contours[0].length(), 60.0);
    EXPECT_DOUBLE_EQ(contours[1].length(), 3.0);

    QPainterPath part;
    // Asking for -10 to 55 gives 0 to 55: the first segment whole, then 5 of the second, so three
    // elements end at (30,45).
    contours[0].appendSegment(-10, 55, part);  // clipped at 0, crosses the vertex at 50
    ASSERT_EQ(part.elementCount(), 3);
    expectNear(part.elementAt(0), {0, 0});
    expectNear(part.elementAt(1), {30, 40});
    expectNear(part.elementAt(2), {30, 45});

    QPainterPath empty;
    // A stretch wholly beyond the length and a stretch of zero length both add no elements.
    contours[0].appendSegment(70, 80, empty);
    contours[0].appendSegment(20, 20, empty);
    EXPECT_EQ(empty.elementCount(), 0);
}

// 2·π·50 is about 314.16, and the length must be within 0.1 of it.
TEST(ContourMeasureTest, FlattensCurvesCloseToTheirTrueLength) {
    QPainterPath circle;
    circle.addEllipse(QPointF(0, 0), 50, 50);
    const std::vector<ContourMeasure> contours = measureContours(circle);
    ASSERT_EQ(contours.size(), 1u);
    // Qt's four cubic arcs are themselves within about 0.03 % of a true circle.
    EXPECT_NEAR(contours[0].length(), 2 * M_PI * 50, 0.1);
}

TEST(DashPathTest, DashesOfAStraightLineFitWholeCycles) {
    struct Case {
        double length;
        double dashLength;
        double firstStart;
        std::size_t dashCount;
    };
    // A length of 97 gives ten cycles of 9.7: the pattern starts 103 before the
    // line, so the first whole dash begins at 3.7.
    const Case cases[] = {
        {100, 5, 0, 10}, {97, 4.85, 3.7, 10}, {10, 5, 0, 1}, {25, 25.0 / 6, 0, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        // A horizontal line from the origin, so each expected point has y = 0.
        const std::vector<Dash> dashes = dashesOf(dashPath(line({0, 0}, {c.length, 0}), kFiveFive));
        ASSERT_EQ(dashes.size(), c.dashCount);
        for (std::size_t i = 0; i < dashes.size(); ++i) {
            const double start = c.firstStart + static_cast<double>(i) * 2 * c.dashLength;
            expectNear(dashes[i].start, {start, 0});
            expectNear(dashes[i].end, {start + c.dashLength, 0});
        }
    }
}

// The first dash, -1 to 0.5, is clipped to 0 to 0.5. The second, 2 to 3.5, is clipped to 2 to 3,
// so both dashes still appear.
TEST(DashPathTest, AContourShorterThanOneCycleIsCutWhereThePatternFalls) {
    // One cycle of 3 (dashes of 1.5) starting 7 before the line: dashes at -1 and 2.
    const std::vector<Dash> dashes = dashesOf(dashPath(line({0, 0}, {3, 0}), kFiveFive));
    ASSERT_EQ(dashes.size(), 2u);
    expectNear(dashes[0].start, {0, 0});
    expectNear(dashes[0].end, {0.5, 0});
    expectNear(dashes[1].start, {2, 0});
    expectNear(dashes[1].end, {3, 0});
}

// 42 + 18 + 42 + 18 = 120, which is twelve cycles of 10, so no stretching happens. The path runs
// from (0,0) right, down, left and back up.
TEST(DashPathTest, DashesFollowARectangleAroundItsCorners) {
    QPainterPath rect;
    rect.addRect(0, 0, 42, 18);  // perimeter 120: twelve dashes of 5 from the top-left corner
    const std::vector<Dash> dashes = dashesOf(dashPath(rect, kFiveFive));
    ASSERT_EQ(dashes.size(), 12u);
    expectNear(dashes[0].start, {0, 0});
    expectNear(dashes[0].end, {5, 0});
    // The dash from 40 to 45 turns the top-right corner.
    expectNear(dashes[4].start, {40, 0});
    // From 40 the dash runs 2 more along the top to (42,0), then 3 down the right side to (42,3).
    expectNear(dashes[4].end, {42, 3});
    EXPECT_NEAR(dashes[4].length, 5, 1e-9);
    // Dash 11 starts at 110. The top, the right side and the bottom take 102, so it starts 8 up
    // the left side at (0,10) and ends at 115, at (0,5).
    expectNear(dashes[11].start, {0, 10});
    expectNear(dashes[11].end, {0, 5});
}

// The line of 20 gives two dashes and the line of 30 gives three, so dash 2 is the first of the
// second contour and starts at its own start.
TEST(DashPathTest, EachContourIsDashedFromItsOwnStart) {
    QPainterPath two = line({0, 0}, {20, 0});
    two.moveTo(0, 50);
    two.lineTo(0, 80);
    const std::vector<Dash> dashes = dashesOf(dashPath(two, kFiveFive));
    ASSERT_EQ(dashes.size(), 5u);
    expectNear(dashes[2].start, {0, 50});
    expectNear(dashes[2].end, {0, 55});
}

// {6, 2, 2} repeated gives on 6, off 2, on 2, off 6, on 2, off 2: a cycle of 20 with three dashes
// at 0, 8 and 16. A length of 100 holds five cycles, so 15 dashes.
TEST(DashPathTest, OddIntervalListsAreDoubledSoDashesAndGapsAlternate) {
    const CircularIntervalList odd({6, 2, 2});
    const std::vector<Dash> dashes = dashesOf(dashPath(line({0, 0}, {100, 0}), odd));
    ASSERT_GE(dashes.size(), 3u);
    const double expected[][2] = {{0, 6}, {8, 10}, {16, 18}};
    for (int i = 0; i < 3; ++i) {
        expectNear(dashes[i].start, {expected[i][0], 0});
        expectNear(dashes[i].end, {expected[i][1], 0});
    }
    EXPECT_EQ(dashes.size(), 15u);
}

// Each case must give an empty path rather than throw or loop. -1e308 to 1e308 is 2e308, which
// overflows a double to infinity.
TEST(DashPathTest, DegenerateInputsYieldNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QPainterPath curveToInfinity(QPointF(0, 0));
    // The infinite coordinate is only on a control point, so the endpoints alone look finite.
    curveToInfinity.cubicTo(10, 0, inf, 5, 20, 20);
    const struct {
        const char* name;
        QPainterPath path;
        CircularIntervalList intervals;
    } cases[] = {
        {"zero length", line({5, 5}, {5, 5}), kFiveFive},
        {"lone move", QPainterPath(QPointF(3, 3)), kFiveFive},
        {"not-a-number point", line({0, 0}, {nan, 10}), kFiveFive},
        {"infinite line", line({0, 0}, {inf, 0}), kFiveFive},
        {"overflowing length", line({-1e308, 0}, {1e308, 0}), kFiveFive},
        {"infinite curve", curveToInfinity, kFiveFive},
        {"no intervals", line({0, 0}, {10, 0}), CircularIntervalList({})},
        {"zero intervals", line({0, 0}, {10, 0}), CircularIntervalList({0, 0})},
        {"infinite interval", line({0, 0}, {10, 0}), CircularIntervalList({inf, 5})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(dashPath(c.path, c.intervals).isEmpty());
    }
}

// The test bounds only the result: at most one dash, none longer than the contour.
TEST(DashPathTest, ATinyContourGetsOneShortDashWithoutWalkingTheWholePattern) {
    // Ten units of pattern before a contour of 1e-9 would otherwise take ten
    // billion steps.
    const std::vector<Dash> dashes = dashesOf(dashPath(line({0, 0}, {1e-9, 0}), kFiveFive));
    ASSERT_LE(dashes.size(), 1u);
    for (const Dash& dash : dashes) EXPECT_LE(dash.length, 1e-9);
}

}  // namespace
}  // namespace quorvel
