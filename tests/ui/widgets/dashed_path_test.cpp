/*
 * Checks contour measuring and dashing: measureContours splits a path into contours with their
 * lengths and appendSegment cuts out a stretch by distance along one; dashPath stretches a
 * circular interval list so each contour, from its own start, holds a whole number of cycles;
 * TurningContourDashes dashes one contour given as two parts meeting at a turn, laying out whole
 * cycles from both ends and fitting only the stretch around the turn. Dashes are read back through
 * dashesOf, which measures every contour of the result and records its ends and length. The last
 * tests check that layOut, told how many leading vertices have settled, reuses earlier dashes and
 * still matches a fresh layout exactly.
 */
#include "utils/dashed_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace quorvel {
namespace {

// Dashes of 5 and gaps of 5, a cycle of 10 before any stretching.
const CircularIntervalList kFiveFive({5, 5});

// One dash of a dashed path: its first point, its last point and its measured length.
struct Dash {
    QPointF start;
    QPointF end;
    double length;
};

// Each dash is its own contour, so extracting a contour whole and reading the first element and
// the current position gives its two ends.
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

// Absolute tolerance of 1e-9, tight enough to catch any misplaced dash.
void expectNear(QPointF actual, QPointF expected) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
}

// The first contour has segments of 50 (a 30, 40 right triangle) and 10, so 60; the move starts a
// second contour of 3.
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
    contours[0].appendSegment(-10, 55, part);  // clipped at 0, crosses the vertex at 50
    // Three points: the start, the vertex at 50, and the cut 5 further down at (30, 45).
    ASSERT_EQ(part.elementCount(), 3);
    expectNear(part.elementAt(0), {0, 0});
    expectNear(part.elementAt(1), {30, 40});
    expectNear(part.elementAt(2), {30, 45});

    // A range past the contour's end (70 to 80 of 60) or of zero width appends nothing.
    QPainterPath empty;
    contours[0].appendSegment(70, 80, empty);
    contours[0].appendSegment(20, 20, empty);
    EXPECT_EQ(empty.elementCount(), 0);
}

// The circle of radius 50 has a true length of about 314.16; the tolerance covers the flattening.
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
        const std::vector<Dash> dashes = dashesOf(dashPath(line({0, 0}, {c.length, 0}), kFiveFive));
        ASSERT_EQ(dashes.size(), c.dashCount);
        for (std::size_t i = 0; i < dashes.size(); ++i) {
            // Dash i starts a whole cycle, twice the dash length, after the one before.
            const double start = c.firstStart + static_cast<double>(i) * 2 * c.dashLength;
            expectNear(dashes[i].start, {start, 0});
            expectNear(dashes[i].end, {start + c.dashLength, 0});
        }
    }
}

// The second dash runs from 2 to 3.5 and is cut at the line's end, 3.
TEST(DashPathTest, AContourShorterThanOneCycleIsCutWhereThePatternFalls) {
    // One cycle of 3 (dashes of 1.5) starting 7 before the line: dashes at -1 and 2.
    const std::vector<Dash> dashes = dashesOf(dashPath(line({0, 0}, {3, 0}), kFiveFive));
    ASSERT_EQ(dashes.size(), 2u);
    expectNear(dashes[0].start, {0, 0});
    expectNear(dashes[0].end, {0.5, 0});
    expectNear(dashes[1].start, {2, 0});
    expectNear(dashes[1].end, {3, 0});
}

// The rectangle's outline runs clockwise from the top-left corner over edges of 42, 18, 42 and 18.
TEST(DashPathTest, DashesFollowARectangleAroundItsCorners) {
    QPainterPath rect;
    rect.addRect(0, 0, 42, 18);  // perimeter 120: twelve dashes of 5 from the top-left corner
    const std::vector<Dash> dashes = dashesOf(dashPath(rect, kFiveFive));
    ASSERT_EQ(dashes.size(), 12u);
    expectNear(dashes[0].start, {0, 0});
    expectNear(dashes[0].end, {5, 0});
    // The dash from 40 to 45 turns the top-right corner.
    expectNear(dashes[4].start, {40, 0});
    expectNear(dashes[4].end, {42, 3});
    EXPECT_NEAR(dashes[4].length, 5, 1e-9);
    // The last dash, 110 to 115, lies on the left edge going up from (0, 18): y runs from 10 to 5.
    expectNear(dashes[11].start, {0, 10});
    expectNear(dashes[11].end, {0, 5});
}

// Lengths 20 and 30 give two and three cycles, so the second contour's first dash is the third
// overall and starts at its own first point.
TEST(DashPathTest, EachContourIsDashedFromItsOwnStart) {
    QPainterPath two = line({0, 0}, {20, 0});
    two.moveTo(0, 50);
    two.lineTo(0, 80);
    const std::vector<Dash> dashes = dashesOf(dashPath(two, kFiveFive));
    ASSERT_EQ(dashes.size(), 5u);
    expectNear(dashes[2].start, {0, 50});
    expectNear(dashes[2].end, {0, 55});
}

// The list doubles to 6, 2, 2, 6, 2, 2, a cycle of 20 with dashes at 0 to 6, 8 to 10 and 16 to 18;
// 100 holds five cycles of three dashes, 15 in all.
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

// Each case must give an empty path rather than dashes, infinite loops or non-finite points.
TEST(DashPathTest, DegenerateInputsYieldNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QPainterPath curveToInfinity(QPointF(0, 0));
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

TEST(DashPathTest, ATinyContourGetsOneShortDashWithoutWalkingTheWholePattern) {
    // Ten units of pattern before a contour of 1e-9 would otherwise take ten
    // billion steps.
    const std::vector<Dash> dashes = dashesOf(dashPath(line({0, 0}, {1e-9, 0}), kFiveFive));
    // At most one dash, and none longer than the contour itself.
    ASSERT_LE(dashes.size(), 1u);
    for (const Dash& dash : dashes) EXPECT_LE(dash.length, 1e-9);
}

// The dashes of TurningContourDashes in contour order, with their ends.
std::vector<Dash> dashesOf(const TurningContourDashes& turning) {
    QPainterPath all;
    for (const QPainterPath& dash : turning.front()) all.addPath(dash);
    for (const QPainterPath& dash : turning.middle()) all.addPath(dash);
    for (auto dash = turning.back().rbegin(); dash != turning.back().rend(); ++dash)
        all.addPath(*dash);
    return dashesOf(all);
}

// Keeping no earlier vertices lets a part filled before be refilled from scratch.
void fill(ContourMeasure& part, const std::vector<QPointF>& vertices) {
    part.keep(0);
    for (const QPointF& vertex : vertices) part.append(vertex);
}

// The way back is given from the contour's end: from (100 - (back - 10), 10) along y = 10 to (100,
// 10), then up to the turn, so its length is back.
TEST(TurningContourDashesTest, ExactCyclesRunFromBothEndsAndOnlyTheTurnIsFitted) {
    // Out along y = 0 to the turn at (100, 0), then down and back along y = 10.
    struct Case {
        double back;
        std::size_t backDashes;
        std::size_t middleDashes;
        double middleDash;
    };
    // With a way back of 110 the stretch around the turn is [90, 110], two whole
    // cycles; with 107 it is [90, 117], 27 long, three cycles of 9.
    for (const Case c : {Case{110, 10, 2, 5}, Case{107, 9, 3, 4.5}}) {
        SCOPED_TRACE(c.back);
        TurningContourDashes turning(kFiveFive);
        fill(turning.toTurn(), {{0, 0}, {100, 0}});
        fill(turning.fromEnd(), {{100 - (c.back - 10), 10}, {100, 10}, {100, 0}});
        // Nothing settled and nothing kept: a layout from scratch.
        turning.layOut(0, 0, false);
        // Nine whole cycles from the start end at 90, leaving the rest of the first part for the
        // stretch around the turn.
        ASSERT_EQ(turning.front().size(), 9u);
        ASSERT_EQ(turning.middle().size(), c.middleDashes);
        ASSERT_EQ(turning.back().size(), c.backDashes);
        const std::vector<Dash> dashes = dashesOf(turning);
        for (std::size_t i = 0; i < 9; ++i) {
            expectNear(dashes[i].start, {10.0 * i, 0});
            EXPECT_NEAR(dashes[i].length, 5, 1e-9);
        }
        expectNear(dashes[9].start, {90, 0});
        for (std::size_t i = 9; i < 9 + c.middleDashes; ++i)
            EXPECT_NEAR(dashes[i].length, c.middleDash, 1e-9);
        // Counted from the contour's end, a gap of 5 and then a dash, drawn the
        // contour's way.
        const double end = 100 - (c.back - 10);
        // Back dash k, counted from the contour's end, starts 10 + 10k past the end and runs
        // toward it to 5 + 10k.
        for (std::size_t k = 0; k < c.backDashes; ++k) {
            const Dash& dash = dashes[dashes.size() - 1 - k];
            expectNear(dash.start, {end + 10.0 + 10.0 * k, 10});
            expectNear(dash.end, {end + 5.0 + 10.0 * k, 10});
        }
    }
}

// A contour growing at its turn, laid out after every step keeping what
// settled, is dashed exactly as the same contour laid out afresh.
TEST(TurningContourDashesTest, AGrowingContourKeepsItsSettledDashesBitForBit) {
    // A fixed seed makes the random walk the same on every run; steps lean positive so the parts
    // grow away from their start.
    std::mt19937 random(5);
    std::uniform_real_distribution<double> step(-4.0, 6.0);
    std::vector<QPointF> out{{0, 0}};
    std::vector<QPointF> back{{0, 20}};
    TurningContourDashes growing(kFiveFive);
    std::size_t keptAtMost = 0;
    // The last three vertices of each part still move; the rest stay.
    constexpr std::size_t kMoving = 3;
    for (int i = 0; i < 400; ++i) {
        out.push_back(out.back() + QPointF(step(random), step(random)));
        back.push_back(back.back() + QPointF(step(random), step(random)));
        // Besides the newest vertex, the two before it are nudged each step, so the last three
        // vertices of each part move.
        for (std::size_t k = 1; k < kMoving && k < out.size(); ++k) {
            out[out.size() - 1 - k] += QPointF(0.25, -0.25);
            back[back.size() - 1 - k] += QPointF(-0.25, 0.25);
        }
        // The way back ends at the newest vertex of the first part, where the two parts meet.
        std::vector<QPointF> fromEnd = back;
        fromEnd.push_back(out.back());
        // Vertices before the last kMoving + 1 count as settled, because the segment into the
        // first moving vertex also changes; for 10 vertices that is 6.
        const auto settled = [](const std::vector<QPointF>& part) {
            return part.size() > kMoving + 1 ? part.size() - kMoving - 1 : 0;
        };
        fill(growing.fromEnd(), fromEnd);
        fill(growing.toTurn(), out);
        // The growing layout is told what settled and may keep earlier dashes; the fresh one
        // starts over from nothing.
        growing.layOut(settled(out), settled(fromEnd), true);
        keptAtMost = std::max(keptAtMost, growing.keptFront() + growing.keptBack());

        TurningContourDashes fresh(kFiveFive);
        fill(fresh.toTurn(), out);
        fill(fresh.fromEnd(), fromEnd);
        fresh.layOut(0, 0, false);
        // Exact equality of the dash paths, not closeness, so reuse must not shift any dash by
        // even rounding.
        ASSERT_EQ(growing.front(), fresh.front()) << i;
        ASSERT_EQ(growing.middle(), fresh.middle()) << i;
        ASSERT_EQ(growing.back(), fresh.back()) << i;
    }
    // Some step must have kept over a hundred dashes, so the reuse path is really exercised, not
    // just matched by laying out afresh.
    EXPECT_GT(keptAtMost, 100u);
}

// Both parts of zero length, or a not-a-number vertex, must give no dashes.
TEST(TurningContourDashesTest, AContourOfNoLengthOrNotFiniteHasNoDashes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const QPointF end : {QPointF(0, 0), QPointF(nan, 3)}) {
        TurningContourDashes turning(kFiveFive);
        fill(turning.toTurn(), {{0, 0}, {0, 0}});
        fill(turning.fromEnd(), {end, {0, 0}});
        turning.layOut(2, 2, true);
        EXPECT_TRUE(dashesOf(turning).empty());
        // Even though layOut was told two vertices of each part settled, nothing is reported
        // settled when there are no dashes.
        EXPECT_EQ(turning.settledFront() + turning.settledBack(), 0u);
    }
}

}  // namespace
}  // namespace quorvel
