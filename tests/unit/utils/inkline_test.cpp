#include "utils/inkline/inkline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <unordered_set>
#include <vector>

namespace quorvel {
namespace {

constexpr double kTolerance = 1e-9;

void expectNear(const PointVector& actual, double x, double y) {
    EXPECT_NEAR(actual.x, x, kTolerance) << actual.toString();
    EXPECT_NEAR(actual.y, y, kTolerance) << actual.toString();
}

StrokeOptions optionsOfSize(double size) {
    StrokeOptions options;
    options.size = size;
    return options;
}

// Stroke points built by hand, so the outline tests do not depend on the smoothing.
std::vector<StrokePoint> strokePointsThrough(const std::vector<PointVector>& positions) {
    std::vector<StrokePoint> points;
    double length = 0.0;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        PointVector vector{0.0, 0.0};
        if (i > 0) {
            vector = (positions[i - 1] - positions[i]).unit();
            length += positions[i].distanceTo(positions[i - 1]);
        }
        points.push_back({positions[i], vector, length});
    }
    if (points.size() > 1) points[0].vector = points[1].vector;
    return points;
}

// Outline counts: left side + end cap (29) + right side + start cap (13).
constexpr std::size_t kCaps = 29 + 13;
// A corner puts a 14-point half-circle and one joining point on each side.
constexpr std::size_t kCornerPerSide = 14 + 1;

TEST(PointVectorTest, ArithmeticCarriesPressureByOperandRule) {
    const PointVector withPressure{1.0, 2.0, 0.25};
    const PointVector without{10.0, 20.0};
    EXPECT_EQ(withPressure + without, (PointVector{11.0, 22.0, 0.25}));
    EXPECT_EQ(without + withPressure, (PointVector{11.0, 22.0, 0.25}));
    EXPECT_EQ(without - withPressure, (PointVector{9.0, 18.0, 0.25}));
    EXPECT_EQ((PointVector{1.0, 1.0, 0.9}) - without, (PointVector{-9.0, -19.0, 0.9}));
    EXPECT_EQ(-withPressure, (PointVector{-1.0, -2.0, 0.25}));
    EXPECT_EQ(withPressure * 3.0, (PointVector{3.0, 6.0, 0.25}));
}

TEST(PointVectorTest, EqualityIncludesPressureAndHashIgnoresIt) {
    const PointVector a{1.0, 2.0, 0.5};
    EXPECT_EQ(a, (PointVector{1.0, 2.0, 0.5}));
    EXPECT_NE(a, (PointVector{1.0, 2.0, 0.6}));
    EXPECT_NE(a, (PointVector{1.0, 2.0}));
    EXPECT_EQ((PointVector{1.0, 2.0}), (PointVector{1.0, 2.0}));
    const std::hash<PointVector> hash;
    EXPECT_EQ(hash(a), hash(PointVector{1.0, 2.0}));
    const std::unordered_set<PointVector> set{a, {1.0, 2.0}, {1.0, 2.0, 0.5}};
    EXPECT_EQ(set.size(), 2u);
}

TEST(PointVectorTest, LerpFallsBackOnNonFiniteEndsAndBlendsPressures) {
    const PointVector finite{2.0, 4.0, 0.2};
    const PointVector infinite{INFINITY, 0.0};
    EXPECT_EQ(PointVector::lerp(infinite, finite, 0.5), finite);
    EXPECT_EQ(PointVector::lerp(finite, infinite, 0.5), finite);
    EXPECT_EQ(PointVector::lerp({0.0, 0.0, 0.0}, {10.0, 20.0, 1.0}, 0.25),
              (PointVector{2.5, 5.0, 0.25}));
    // A missing pressure takes the other end's.
    EXPECT_EQ(PointVector::lerp({0.0, 0.0}, {4.0, 0.0, 0.8}, 0.5), (PointVector{2.0, 0.0, 0.8}));
    EXPECT_FALSE(PointVector::lerp({0.0, 0.0}, {4.0, 0.0}, 0.5).pressure.has_value());
}

TEST(PointVectorTest, GeometryHelpers) {
    EXPECT_EQ((PointVector{3.0, 4.0}).unit(), (PointVector{0.6, 0.8}));
    EXPECT_EQ((PointVector{0.0, 0.0}).unit(), (PointVector{0.0, 0.0}));
    EXPECT_EQ((PointVector{3.0, 4.0}).perpendicular(), (PointVector{4.0, -3.0}));
    EXPECT_EQ((PointVector{1.0, 1.0}).project({1.0, 0.0}, 5.0), (PointVector{6.0, 1.0}));
    const PointVector turned =
        PointVector{2.0, 1.0, 0.3}.rotAround({1.0, 1.0}, std::numbers::pi / 2);
    expectNear(turned, 1.0, 2.0);
    EXPECT_EQ(turned.pressure, 0.3);
    EXPECT_EQ((PointVector{1.0, 2.5, 0.5}).toString(), "PointVector(1.0, 2.5, 0.5)");
    EXPECT_EQ((PointVector{-3.0, 0.0}).toString(), "PointVector(-3.0, 0.0, none)");
}

TEST(StrokeOptionsTest, EqualityAndHashCoverTheSameFields) {
    StrokeOptions base;
    base.start.easing = easeInOut;
    base.end.easing = easeOutCubic;

    // Fields outside the equality: equal options must hash alike.
    StrokeOptions otherTuning = base;
    otherTuning.thinning = 0.2;
    otherTuning.smoothing = 0.9;
    otherTuning.streamline = 0.1;
    otherTuning.simulatePressure = true;
    otherTuning.isComplete = true;
    otherTuning.start.cap = false;
    EXPECT_EQ(base, otherTuning);
    EXPECT_EQ(std::hash<StrokeOptions>{}(base), std::hash<StrokeOptions>{}(otherTuning));
    EXPECT_EQ(std::hash<StrokeEndOptions>{}(base.start),
              std::hash<StrokeEndOptions>{}(otherTuning.start));

    StrokeOptions otherSize = base;
    otherSize.size = 4.0;
    StrokeOptions otherEasing = base;
    otherEasing.end.easing = easeInOut;
    StrokeOptions otherTaper = base;
    otherTaper.start.customTaper = std::nullopt;
    EXPECT_NE(base, otherSize);
    EXPECT_NE(base, otherEasing);
    EXPECT_NE(base, otherTaper);
}

TEST(StrokeOptionsTest, Easings) {
    EXPECT_DOUBLE_EQ(identityEasing(0.3), 0.3);
    EXPECT_DOUBLE_EQ(easeInOut(0.5), 0.75);
    EXPECT_DOUBLE_EQ(easeOutCubic(0.5), 0.875);
    EXPECT_DOUBLE_EQ(easeOutCubic(1.0), 1.0);
}

TEST(StrokeRadiusTest, FollowsPressure) {
    struct Case {
        double size, pressure, radius;
    };
    for (const Case& c :
         {Case{10, 0.5, 5.0}, Case{10, 1.0, 8.5}, Case{10, 0.0, 1.5}, Case{4, 0.5, 2.0}}) {
        EXPECT_NEAR(getStrokeRadius(c.size, c.pressure), c.radius, kTolerance)
            << "size " << c.size << " pressure " << c.pressure;
    }
}

TEST(StrokePointsTest, EmptyInputGivesNoPoints) {
    EXPECT_TRUE(getStrokePoints({}, optionsOfSize(16)).empty());
    EXPECT_TRUE(getStroke({}, optionsOfSize(16)).empty());
}

TEST(StrokePointsTest, LonePointGetsADiagonalNeighbour) {
    // (10, 10) is joined by (11, 11); streamlining pulls 57.5 % of the way:
    // 10 + 0.575 = 10.575, after a length of 0.575·√2.
    const auto points = getStrokePoints({{10.0, 10.0}}, optionsOfSize(16));
    ASSERT_EQ(points.size(), 2u);
    expectNear(points[0].point, 10.0, 10.0);
    expectNear(points[1].point, 10.575, 10.575);
    EXPECT_EQ(points[1].point.pressure, 0.5);
    EXPECT_NEAR(points[1].runningLength, 0.575 * std::sqrt(2.0), kTolerance);
    const double back = -1.0 / std::sqrt(2.0);
    expectNear(points[1].vector, back, back);
    expectNear(points[0].vector, back, back);
}

TEST(StrokePointsTest, TwoPointsSpreadIntoFiveAndShortOnesAreDropped) {
    // (0,0)→(10,0) becomes x = 0, 2.5, 5, 7.5, 10. Each candidate is pulled
    // from the last kept point: 1.4375, 2.875, 4.3125, 5.75 (all from x = 0
    // while nothing is kept). Lengths add up: 1.4375 + 2.875 + 4.3125 = 8.625
    // stays below 16, so only the last (14.375) is kept.
    const auto longSize = getStrokePoints({{0.0, 0.0}, {10.0, 0.0}}, optionsOfSize(16));
    ASSERT_EQ(longSize.size(), 2u);
    expectNear(longSize[1].point, 5.75, 0.0);
    EXPECT_NEAR(longSize[1].runningLength, 14.375, kTolerance);
    expectNear(longSize[0].vector, -1.0, 0.0);

    // Size 2: 1.4375 is skipped, the length reaches 4.3125 at x = 2.875, which
    // is kept; then 2.875 + 0.575·(7.5 − 2.875) = 5.534375 (length 6.971875)
    // and 5.534375 + 0.575·(10 − 5.534375) = 8.102109375 (length 9.539609375).
    const auto shortSize = getStrokePoints({{0.0, 0.0}, {10.0, 0.0}}, optionsOfSize(2));
    ASSERT_EQ(shortSize.size(), 4u);
    const double xs[] = {0.0, 2.875, 5.534375, 8.102109375};
    const double lengths[] = {0.0, 4.3125, 6.971875, 9.539609375};
    for (std::size_t i = 0; i < 4; ++i) {
        expectNear(shortSize[i].point, xs[i], 0.0);
        EXPECT_NEAR(shortSize[i].runningLength, lengths[i], kTolerance) << i;
    }
}

TEST(StrokePointsTest, EqualPointsCollapseToOneRecord) {
    // Two equal points merge and get a neighbour; three or more equal points
    // never move the smoothed position, so only the first record remains.
    EXPECT_EQ(getStrokePoints({{5.0, 5.0}, {5.0, 5.0}}, optionsOfSize(4)).size(), 2u);
    const auto still = getStrokePoints({{5.0, 5.0}, {5.0, 5.0}, {5.0, 5.0}}, optionsOfSize(4));
    ASSERT_EQ(still.size(), 1u);
    EXPECT_EQ(still[0].vector, (PointVector{0.0, 0.0}));
}

TEST(StrokePointsTest, CompleteStrokeEndsOnTheLastRawPoint) {
    StrokeOptions options = optionsOfSize(2);
    options.isComplete = true;
    const auto points = getStrokePoints({{0.0, 0.0}, {10.0, 0.0}}, options);
    expectNear(points.back().point, 10.0, 0.0);
}

TEST(StrokeOutlineTest, NothingForEmptyPointsOrNoSize) {
    const auto points = strokePointsThrough({{0.0, 0.0}, {10.0, 0.0}});
    EXPECT_TRUE(getStrokeOutlinePoints({}, optionsOfSize(4)).empty());
    EXPECT_TRUE(getStrokeOutlinePoints(points, optionsOfSize(0)).empty());
    EXPECT_TRUE(getStrokeOutlinePoints(points, optionsOfSize(-1)).empty());
}

TEST(StrokeOutlineTest, TinyFirstSegmentGivesARoundDot) {
    // The draw tool's first two points [p, p + (0.001, 0)] with size 4: the
    // stroke points are (0,0) and (0.000575, 0), both pointing back (−1, 0).
    // perpendicular(−1, 0) = (0, 1), radius 4·0.5 = 2, so
    // left = (0,−2), (0.000575,−2); right = (0,2), (0.000575,2).
    // End cap: (0.000575,−2) turned about (0.000575,0) by 3π/29 … 3π (ends at
    // (0.000575, 2)); start cap: (0,2) turned about (0,0) by π/13 … π (ends at (0,−2)).
    const auto outline = getStroke({{0.0, 0.0, 0.5}, {0.001, 0.0, 0.5}}, optionsOfSize(4));
    ASSERT_EQ(outline.size(), 2 + 29 + 2 + 13u);
    expectNear(outline[0], 0.0, -2.0);
    expectNear(outline[1], 0.000575, -2.0);
    const double step = 3.0 * std::numbers::pi / 29.0;
    expectNear(outline[2], 0.000575 + 2.0 * std::sin(step), -2.0 * std::cos(step));
    expectNear(outline[30], 0.000575, 2.0);
    expectNear(outline[31], 0.000575, 2.0);
    expectNear(outline[32], 0.0, 2.0);
    expectNear(outline[45], 0.0, -2.0);
    for (const PointVector& point : outline) {
        const double fromStart = point.distanceTo({0.0, 0.0});
        const double fromEnd = point.distanceTo({0.000575, 0.0});
        EXPECT_NEAR(std::min(fromStart, fromEnd), 2.0, 1e-3) << point.toString();
    }
}

TEST(StrokeOutlineTest, LoneStrokePointIsAFullSizedDot) {
    // Equal raw points leave one stroke point without a direction; the dot uses
    // the direction (1, 0): it starts at (5 − 2, 5) and is turned by 2π/13 each step.
    const auto outline = getStroke({{5.0, 5.0}, {5.0, 5.0}, {5.0, 5.0}}, optionsOfSize(4));
    ASSERT_EQ(outline.size(), 13u);
    const double step = 2.0 * std::numbers::pi / 13.0;
    expectNear(outline[0], 5.0 - 2.0 * std::cos(step), 5.0 - 2.0 * std::sin(step));
    expectNear(outline[12], 3.0, 5.0);
    for (const PointVector& point : outline) {
        EXPECT_NEAR(point.distanceTo({5.0, 5.0}), 2.0, kTolerance) << point.toString();
    }
}

TEST(StrokeOutlineTest, HalfWidthFollowsPressure) {
    // Along the x axis the side points sit at ±radius: 8.5 for pressure 1,
    // 1.5 for pressure 0 (size 10).
    for (const auto& [pressure, radius] : {std::pair{1.0, 8.5}, std::pair{0.0, 1.5}}) {
        std::vector<PointVector> line;
        for (int x = 0; x <= 200; x += 10) line.push_back({static_cast<double>(x), 0.0, pressure});
        const auto outline = getStroke(line, optionsOfSize(10));
        double widest = 0.0;
        for (const PointVector& point : outline) widest = std::max(widest, std::abs(point.y));
        EXPECT_NEAR(widest, radius, kTolerance) << "pressure " << pressure;
    }
}

TEST(StrokeOutlineTest, ReversalInsertsHalfCirclesOnBothSides) {
    // (0,0) → (10,0) → (0,0), size 4 (radius 2, threshold 4/128). The middle
    // point's next dot product is −1, a corner: the left side turns (10,−2)
    // about (10,0) by π·t for t = 0 … 1 (14 points) and then adds the point
    // across the turn, (10, 2); the right side turns (10,2) by −π·t and adds
    // (10,−2). The last point, pointing (1, 0), adds (0,2) left and (0,−2) right.
    const auto points = strokePointsThrough({{0.0, 0.0}, {10.0, 0.0}, {0.0, 0.0}});
    const auto outline = getStrokeOutlinePoints(points, optionsOfSize(4));
    const std::size_t side = 1 + kCornerPerSide + 1;
    ASSERT_EQ(outline.size(), 2 * side + kCaps);
    expectNear(outline[0], 0.0, -2.0);
    expectNear(outline[1], 10.0, -2.0);
    const double step = std::numbers::pi / 13.0;
    expectNear(outline[2], 10.0 + 2.0 * std::sin(step), -2.0 * std::cos(step));
    expectNear(outline[14], 10.0, 2.0);
    expectNear(outline[15], 10.0, 2.0);
    expectNear(outline[16], 0.0, 2.0);
    // The right side, reversed after the end cap, mirrors the same turn.
    const std::size_t right = side + 29;
    expectNear(outline[right], 0.0, -2.0);
    expectNear(outline[right + 1], 10.0, -2.0);
    expectNear(outline[right + 2], 10.0, -2.0);
    expectNear(outline[right + 16], 0.0, 2.0);
}

TEST(StrokeOutlineTest, CornerThresholdGrowsWithSize) {
    // A slight bend at (100, 0). Up to size 128 the threshold stays below 1 and
    // no point is a corner: one side point per stroke point. Above it every
    // dot product (at most 1) is below the threshold, so every point is a corner.
    const auto points = strokePointsThrough({{0.0, 0.0}, {100.0, 0.0}, {200.0, 1.0}});
    struct Case {
        double size;
        std::size_t perSide;
    };
    for (const Case& c : {Case{100, 3}, Case{200, 3 * kCornerPerSide}}) {
        EXPECT_EQ(getStrokeOutlinePoints(points, optionsOfSize(c.size)).size(),
                  2 * c.perSide + kCaps)
            << "size " << c.size;
    }
}

TEST(StrokeOutlineTest, CloseMiddlePointsAreThinnedButTheLastAlwaysCounts) {
    // Size 4: a side point is kept when it lies more than size·0.5 = 2 from the
    // previous kept one (squared distance above 4). (10.5, 0) is 0.5 past
    // (10, 0) and is dropped; the last point, only 0.001 further, still counts.
    const auto withCloseMiddle =
        strokePointsThrough({{0.0, 0.0}, {10.0, 0.0}, {10.5, 0.0}, {20.0, 0.0}});
    EXPECT_EQ(getStrokeOutlinePoints(withCloseMiddle, optionsOfSize(4)).size(), 2 * 3 + kCaps);
    const auto withCloseLast = strokePointsThrough({{0.0, 0.0}, {10.0, 0.0}, {10.001, 0.0}});
    const auto outline = getStrokeOutlinePoints(withCloseLast, optionsOfSize(4));
    ASSERT_EQ(outline.size(), 2 * 3 + kCaps);
    expectNear(outline[2], 10.001, -2.0);
}

TEST(StrokeOutlineTest, EndTaperEndsInASinglePoint) {
    StrokeOptions options = optionsOfSize(4);
    options.end.taperEnabled = true;
    options.end.customTaper = std::nullopt;
    const auto points = strokePointsThrough({{0.0, 0.0}, {10.0, 0.0}, {20.0, 0.0}});
    const auto outline = getStrokeOutlinePoints(points, options);
    ASSERT_EQ(outline.size(), 3 + 1 + 3 + 13u);
    expectNear(outline[3], 20.0, 0.0);
    // The last point's radius tapers to the 0.01 floor.
    expectNear(outline[2], 20.0, -0.01);
}

TEST(StrokeOutlineTest, NonFiniteInputNeitherCrashesNorLoops) {
    const std::vector<PointVector> input{{0.0, 0.0}, {NAN, 5.0}, {INFINITY, 1.0}, {10.0, 0.0}};
    const auto outline = getStroke(input, optionsOfSize(4));
    EXPECT_FALSE(outline.empty());
}

}  // namespace
}  // namespace quorvel
