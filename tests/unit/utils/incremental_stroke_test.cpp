/*
 * Checks IncrementalStroke, which takes stroke points one at a time and keeps an outline, against
 * getTurningStroke run over the same points and options from scratch. Random hand-like streams and
 * hand-picked degenerate starts are fed under several option variants, with and without pressure.
 * Each step compares point counts, the turn value and every outline point exactly. Further tests
 * cut points back, replace the last one and reset options, then check that the outline still
 * matches and that the generation counter changes. The last test checks that points reported as
 * settled at the front and back survive later appends unchanged.
 */
#include "utils/inkline/incremental_stroke.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace quorvel {
namespace {

// A hand-drawn stream: steps of varying length whose heading wanders, with
// pauses (repeated points), sudden reversals (corners) and, when asked, a
// varying pen pressure.
std::vector<PointVector> randomStream(unsigned seed, std::size_t count, bool withPressure) {
    // A fixed seed makes each stream the same on every run, so a failing seed and point count can
    // be replayed.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<PointVector> points;
    double x = 200.0, y = 200.0, heading = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        // One roll picks the case. Below 0.05 the heading swings by 3 radians, a corner. Above
        // 0.95 the step is zero, which repeats the previous point as a pause. Anything else is a
        // small wander of at most ±0.4 radians.
        const double roll = unit(random);
        if (roll < 0.05) {
            heading += 3.0;  // nearly back the way it came
        } else {
            heading += (unit(random) - 0.5) * 0.8;
        }
        const double step = roll > 0.95 ? 0.0 : unit(random) * 9.0;
        x += step * std::cos(heading);
        y += step * std::sin(heading);
        std::optional<double> pressure;
        // Pressure is uniform in [0, 1) when asked for; otherwise it stays empty, so the
        // no-pressure streams test the path without pressure.
        if (withPressure) pressure = unit(random);
        points.push_back({x, y, pressure});
    }
    return points;
}

struct OptionCase {
    std::string name;
    StrokeOptions options;
};

std::vector<OptionCase> optionCases() {
    StrokeOptions app;  // as the annotation state sets them
    app.size = 6.0;
    app.start.easing = easeInOut;
    app.end.easing = easeOutCubic;
    std::vector<OptionCase> cases{{"app defaults", app}};
    // Each variant starts from a copy of the app options, so it differs from them only in the
    // fields its lambda sets.
    const auto variant = [&](std::string name, auto change) {
        StrokeOptions options = app;
        change(options);
        cases.push_back({std::move(name), options});
    };
    variant("no thinning, wide", [](StrokeOptions& o) {
        o.thinning = 0.0;
        o.size = 24.0;
    });
    variant("little smoothing, negative thinning, eased", [](StrokeOptions& o) {
        o.smoothing = 0.05;
        o.thinning = -0.4;
        o.easing = easeOutCubic;
    });
    variant("fixed start taper", [](StrokeOptions& o) {
        o.start.taperEnabled = true;
        o.start.customTaper = 40.0;
    });
    variant("start taper as long as the stroke", [](StrokeOptions& o) {
        o.start.taperEnabled = true;
        // An enabled start taper with no custom length.
        o.start.customTaper = std::nullopt;
    });
    variant("end taper", [](StrokeOptions& o) {
        o.end.taperEnabled = true;
        o.end.customTaper = 30.0;
    });
    variant("complete", [](StrokeOptions& o) { o.isComplete = true; });
    return cases;
}

// The expected outline is rebuilt from the incremental stroke's own points and options, so any
// difference comes from the incremental work alone. ASSERT_EQ on doubles demands bit-identical
// points, not nearly equal ones. The first mismatch stops the test, and the context names the
// case, seed and point count.
void expectSameOutline(IncrementalStroke& incremental, const std::string& context) {
    const TurningOutline whole = getTurningStroke(incremental.points(), incremental.options());
    const std::vector<PointVector>& expected = whole.points;
    const std::vector<PointVector> actual = incremental.outline().toVector();
    ASSERT_EQ(actual.size(), expected.size()) << context;
    ASSERT_EQ(incremental.outline().turn(), whole.turn) << context;
    for (std::size_t k = 0; k < expected.size(); ++k) {
        ASSERT_EQ(actual[k], expected[k]) << context << ", outline point " << k;
    }
}

// There are 7 option cases × 2 pressure modes × 4 seeds × 300 points, giving 16,800 full
// comparisons. Each one rebuilds the whole outline, so the cost grows with the square of the
// stream length.
TEST(IncrementalStrokeTest, EqualsTheWholeOutlineAfterEveryPoint) {
    for (const OptionCase& optionCase : optionCases()) {
        for (const bool withPressure : {false, true}) {
            for (unsigned seed = 1; seed <= 4; ++seed) {
                IncrementalStroke incremental;
                incremental.reset(optionCase.options);
                const std::vector<PointVector> stream = randomStream(seed, 300, withPressure);
                for (std::size_t n = 0; n < stream.size(); ++n) {
                    incremental.append(stream[n]);
                    expectSameOutline(incremental, optionCase.name + ", seed " +
                                                       std::to_string(seed) + ", " +
                                                       std::to_string(n + 1) + " points");
                }
            }
        }
    }
}

// Lone points, two equal or distinct points, and pauses right at the start.
TEST(IncrementalStrokeTest, EqualsTheWholeOutlineFromEveryKindOfStart) {
    // The last start creeps by 0.1 three times, jumps to x = 30 and comes straight back to the
    // origin: tiny steps followed by a full reversal.
    const std::vector<std::vector<PointVector>> starts{
        {{5.0, 5.0}},
        {{5.0, 5.0}, {5.0, 5.0}, {5.0, 5.0}, {5.0, 5.0}},
        {{5.0, 5.0, 0.2}, {6.0, 6.0, 0.9}},
        {{5.0, 5.0}, {5.0, 5.0}, {40.0, 5.0}, {40.0, 5.0}, {41.0, 30.0}},
        {{0.0, 0.0}, {0.1, 0.0}, {0.2, 0.0}, {0.3, 0.0}, {30.0, 0.0}, {0.0, 0.0}},
    };
    for (const OptionCase& optionCase : optionCases()) {
        for (std::size_t s = 0; s < starts.size(); ++s) {
            IncrementalStroke incremental;
            incremental.reset(optionCase.options);
            for (const PointVector& point : starts[s]) {
                incremental.append(point);
                expectSameOutline(incremental, optionCase.name + ", start " + std::to_string(s) +
                                                   ", " +
                                                   std::to_string(incremental.points().size()));
            }
        }
    }
}

// A replaced last point, points taken back from the middle and new options all
// give the outline of the points as they are now.
TEST(IncrementalStrokeTest, FollowsReplacedAndRemovedPointsAndNewOptions) {
    const std::vector<PointVector> stream = randomStream(9, 200, true);
    IncrementalStroke incremental;
    incremental.reset(optionCases()[0].options);
    for (std::size_t n = 0; n < 120; ++n) {
        incremental.append(stream[n]);
        // Asking for the outline after each point makes the stroke hold computed state, which the
        // truncations below must then invalidate correctly.
        incremental.outline();
    }
    // Dropping the 120th point and appending one from much further along replaces the last point
    // with a distant one.
    incremental.truncate(119);
    incremental.append(stream[150]);
    expectSameOutline(incremental, "last point replaced");
    incremental.truncate(60);
    expectSameOutline(incremental, "cut back to 60 points");
    for (std::size_t n = 60; n < 80; ++n) incremental.append(stream[n]);
    expectSameOutline(incremental, "grown again to 80");
    incremental.truncate(79);
    expectSameOutline(incremental, "the last point removed");
    // Cutting back to 2 points and then re-appending stream[2] gives the stream's first three
    // points again.
    incremental.truncate(2);
    expectSameOutline(incremental, "cut back to 2 points");
    incremental.append(stream[2]);
    expectSameOutline(incremental, "grown again to 3");

    // The generation is read before the new options arrive; the test expects reset() with
    // different options to change it.
    const std::uint64_t generation = incremental.generation();
    StrokeOptions wider = incremental.options();
    wider.size = 30.0;
    incremental.reset(wider);
    for (std::size_t n = 0; n < 100; ++n) incremental.append(stream[n]);
    expectSameOutline(incremental, "new options");
    EXPECT_NE(incremental.generation(), generation);
}

// What an outline calls settled is still there, unchanged, after more points.
TEST(IncrementalStrokeTest, SettledPointsStayAsTheStrokeGrows) {
    const std::vector<PointVector> stream = randomStream(3, 400, false);
    IncrementalStroke incremental;
    incremental.reset(optionCases()[0].options);
    std::vector<PointVector> before;
    std::size_t front = 0, back = 0;
    std::uint64_t generation = 0;
    std::size_t largestTail = 0;
    for (std::size_t n = 0; n < stream.size(); ++n) {
        incremental.append(stream[n]);
        const std::vector<PointVector> now = incremental.outline().toVector();
        // Settled counts only promise anything within one generation; after a change of generation
        // the previous outline is not compared.
        if (incremental.generation() == generation) {
            ASSERT_LE(front + back, now.size());
            // The first front points and the last back points of the previous outline must
            // reappear unchanged, counted from each end of the new one.
            for (std::size_t k = 0; k < front; ++k) ASSERT_EQ(now[k], before[k]) << n;
            for (std::size_t k = 1; k <= back; ++k) {
                ASSERT_EQ(now[now.size() - k], before[before.size() - k]) << n;
            }
        }
        before = now;
        front = incremental.settledFront();
        back = incremental.settledBack();
        generation = incremental.generation();
        // The unsettled middle is measured only after 20 points, so the short early strokes, where
        // little can settle, do not count.
        if (n > 20) largestTail = std::max(largestTail, now.size() - front - back);
    }
    // The part done anew stays near the end: two stroke points, corners and the end cap.
    EXPECT_GT(front, 100u);
    EXPECT_LT(largestTail, 120u);
}

}  // namespace
}  // namespace quorvel
