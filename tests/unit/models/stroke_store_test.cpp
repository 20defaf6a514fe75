/*
 * Tests StrokeStore: ids handed out in order, a grid of 64-pixel cells that files each stroke by
 * its grown bounds, lists that later edits never change, snapshots and restore, the eraser's
 * reach, and the move tool's hit test. The cell size follows from the numbers: -64 falls in cell
 * -1, 63.9 in cell 0 and 100 in cell 1. Lookups go through the grid, so cell order decides ties.
 * Strokes with non-finite or huge coordinates are filed nowhere but are still handled by id.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>

#include "models/annotation.h"
#include "models/hit_geometry.h"
#include "stroke_fixtures.h"

namespace quorvel {
namespace {

using testing::arrow;
using testing::freehand;
using testing::line;
using testing::shape;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Counts the store's notifications.
struct NotificationCounter {
    // The listener captures this, so the counter must stay where it was constructed for as long as
    // the store can notify.
    explicit NotificationCounter(StrokeStore& store) {
        store.addListener([this] { ++count; });
    }
    int count = 0;
};

std::vector<int> idsOf(const StrokeStore& store) {
    std::vector<int> ids;
    // Probing every id below nextId yields the live ids in ascending order, which is the painting
    // order these tests compare against.
    for (int id = 0; id < store.nextId(); ++id) {
        if (store.stroke(id)) ids.push_back(id);
    }
    return ids;
}

TEST(StrokeStore, HandsOutIdsInOrderAndRestartsAfterClear) {
    StrokeStore store;
    NotificationCounter notifications(store);
    EXPECT_EQ(store.addStroke(freehand({{0, 0}})), 0);
    EXPECT_EQ(store.addStroke(freehand({{5, 5}})), 1);
    store.clear();
    EXPECT_EQ(store.size(), 0u);
    EXPECT_EQ(store.grid().cellCount(), 0u);
    EXPECT_EQ(store.addStroke(freehand({{0, 0}})), 0);
    // Three adds and one clear, one notification each.
    EXPECT_EQ(notifications.count, 4);
}

TEST(StrokeStore, FilesAStrokeInEveryCellOfItsDoublyGrownBounds) {
    StrokeStore store;
    // One point at (30, 30), width 20: bounds 10..50, filing rectangle -10..70.
    store.addStroke(freehand({{30, 30}}, 20));
    // floor(-10 / 64) = -1 and floor(70 / 64) = 1 on both axes, giving cells -1..1 by -1..1: nine
    // cells.
    EXPECT_EQ(store.grid().cellCount(), 9u);
    for (int x = -1; x <= 1; ++x) {
        for (int y = -1; y <= 1; ++y) {
            EXPECT_EQ(store.grid().idsIn({x, y}), std::vector<int>{0}) << x << "," << y;
        }
    }
    EXPECT_TRUE(store.grid().idsIn({2, 0}).empty());
}

TEST(StrokeStore, NegativeCoordinatesRoundDownToTheirCell) {
    StrokeStore store;
    store.addStroke(freehand({{-1, -64}}, 0));
    store.addStroke(freehand({{-64.5, 63.9}}, 0));
    // -1 and -64 both floor to cell -1, while -64.5 floors to -2 and 63.9 to 0.
    EXPECT_EQ(store.grid().idsIn({-1, -1}), std::vector<int>{0});
    EXPECT_EQ(store.grid().idsIn({-2, 0}), std::vector<int>{1});
    EXPECT_EQ(store.grid().cellCount(), 2u);
}

TEST(StrokeStore, QueryVisitsCellsRowByRowAndEachStrokeOnce) {
    StrokeStore store;
    store.addStroke(freehand({{100, 10}}, 0));           // cell (1, 0)
    store.addStroke(freehand({{10, 10}}, 0));            // cell (0, 0)
    store.addStroke(freehand({{10, 100}}, 0));           // cell (0, 1)
    store.addStroke(freehand({{0, 0}, {100, 100}}, 0));  // all four cells
    // The query covers cells 0..1. Row 0 gives (0,0) holding 1 and 3, then (1,0) adds 0, skipping
    // 3 as already seen. Row 1 adds 2 from (0,1). Result: 1, 3, 0, 2.
    EXPECT_EQ(store.queryByBounds({0, 0, 127, 127}), (std::vector<int>{1, 3, 0, 2}));
}

TEST(StrokeStore, CellSetsKeepFilingOrderAndAMovedStrokeGoesLast) {
    StrokeStore store;
    // The three strokes sit at x 10, 11 and 12, all in cell 0,0.
    for (int i = 0; i < 3; ++i) store.addStroke(freehand({{10.0 + i, 10}}, 0));
    // Even a move by zero refiles the stroke, putting it last in its cell.
    store.moveStroke(0, {0, 0});
    EXPECT_EQ(store.grid().idsIn({0, 0}), (std::vector<int>{1, 2, 0}));
    // The move tool takes the first in cell order, so stroke 1 now wins over 0.
    EXPECT_EQ(store.findStrokeAt({10.5, 10}), 1);
    // Painting order is unchanged.
    EXPECT_EQ(idsOf(store), (std::vector<int>{0, 1, 2}));

    // Restoring refiles the strokes in id order, which brings back 0, 1, 2.
    store.restore(store.snapshot());
    EXPECT_EQ(store.grid().idsIn({0, 0}), (std::vector<int>{0, 1, 2}));
}

TEST(StrokeStore, MoveRefilesTheStrokeAsANewObjectInItsPaintPosition) {
    StrokeStore store;
    store.addStroke(freehand({{10, 10}}, 0));
    store.addStroke(freehand({{10, 10}}, 0));
    store.addStroke(freehand({{20, 20}}, 0));
    const StrokeRef before = store.stroke(0);
    NotificationCounter notifications(store);

    // The move yields a new stroke object at 210,10, which lies in cell 3,0. The old cell keeps 1
    // and 2, and the list keeps stroke 0 first.
    store.moveStroke(0, {200, 0});

    EXPECT_EQ(notifications.count, 1);
    EXPECT_NE(store.stroke(0), before);
    EXPECT_EQ(store.stroke(0)->points, (std::vector<Point>{{210, 10}}));
    EXPECT_EQ(store.list()->front().second, store.stroke(0));
    EXPECT_EQ(store.grid().idsIn({0, 0}), (std::vector<int>{1, 2}));
    EXPECT_EQ(store.grid().idsIn({3, 0}), std::vector<int>{0});
    EXPECT_EQ(store.grid().cellCount(), 2u);

    // Once all three have moved into cell 3,0, cell 0,0 is empty and is dropped from the count.
    store.moveStroke(1, {200, 0});
    store.moveStroke(2, {200, 0});
    EXPECT_TRUE(store.grid().idsIn({0, 0}).empty());
    EXPECT_EQ(store.grid().cellCount(), 1u);
}

TEST(StrokeStore, UnknownIdsChangeNothingAndNotifyNobody) {
    StrokeStore store;
    store.addStroke(freehand({{10, 10}}));
    NotificationCounter notifications(store);
    // Id 7 was never handed out, so removing or moving it does nothing and notifies nobody.
    store.removeStroke(7);
    store.moveStroke(7, {1, 1});
    EXPECT_EQ(notifications.count, 0);
    EXPECT_EQ(store.size(), 1u);
}

TEST(StrokeStore, RemoveDropsTheIdFromItsCellsAndEmptyCells) {
    StrokeStore store;
    store.addStroke(freehand({{10, 10}}, 0));
    store.addStroke(freehand({{10, 10}, {100, 10}}, 0));
    // Stroke 1 also reaches cell 1,0 (100 / 64 floors to 1). Removing it leaves that cell empty,
    // so only one cell remains.
    store.removeStroke(1);
    EXPECT_EQ(store.grid().idsIn({0, 0}), std::vector<int>{0});
    EXPECT_EQ(store.grid().cellCount(), 1u);
}

TEST(StrokeStore, RestoreBringsBackTheSameStrokesIdsAndNextId) {
    StrokeStore store;
    store.addStroke(freehand({{10, 10}}));
    store.addStroke(line({0, 0}, {100, 0}));
    const StrokeStoreSnapshot snapshot = store.snapshot();
    store.clear();
    store.addStroke(freehand({{500, 500}}));
    NotificationCounter notifications(store);

    store.restore(snapshot);

    EXPECT_EQ(notifications.count, 1);
    EXPECT_EQ(store.nextId(), 2);
    EXPECT_EQ(store.stroke(0), snapshot.strokes().at(0).second);
    EXPECT_EQ(store.stroke(1), snapshot.strokes().at(1).second);
    EXPECT_EQ(store.findStrokeAt({50, 5}), 1);
    EXPECT_EQ(store.findStrokeAt({500, 500}), std::nullopt);
}

// The list as the map holds it, ids and strokes.
StrokeEntries entriesOf(const StrokeStore& store) {
    // The expected list, rebuilt from per-id lookups in ascending id order.
    StrokeEntries entries;
    for (const int id : idsOf(store)) entries.emplace_back(id, store.stroke(id));
    return entries;
}

// A list handed out is never changed by later edits, whether the store's next
// list copies it or takes over its storage because nobody else holds it.
TEST(StrokeStore, ListsHandedOutNeverChangeAndTheNextOneFollowsEveryEdit) {
    StrokeStore store;
    for (int i = 0; i < 6; ++i) store.addStroke(line({0, 10.0 * i}, {100, 10.0 * i}));
    const StrokeStoreSnapshot before = store.snapshot();
    // A copy of the snapshot's entries, to show at the end that no edit reached them.
    const StrokeEntries listed = *before.entries;
    const std::vector<std::function<void()>> edits = {
        [&] { store.moveStroke(2, {3, 4}); },           [&] { store.removeStroke(4); },
        [&] { store.addStroke(freehand({{50, 50}})); }, [&] { store.removeWithinRadius({50, 0}); },
        [&] { store.moveStroke(6, {-1, 0}); },          [&] { store.restore(before); },
        [&] { store.moveStroke(0, {0, 1}); },           [&] { store.clear(); },
        [&] { store.addStroke(freehand({{5, 5}})); },
    };
    // Each edit runs twice. The first run happens while held shares the current list, so the store
    // must leave it as it is. The repeat happens with nobody holding it. The second move of an id
    // or removal of a gone id also exercises the unchanged path.
    for (std::size_t step = 0; step < edits.size(); ++step) {
        const StrokeList held = store.list();
        const StrokeEntries heldEntries = *held;
        edits[step]();
        // The list held before the edit still has its old contents.
        EXPECT_EQ(*held, heldEntries) << "step " << step;
        EXPECT_EQ(*store.list(), entriesOf(store)) << "step " << step;
        // Once more with nobody holding the list.
        edits[step]();
        EXPECT_EQ(*store.list(), entriesOf(store)) << "step " << step << " again";
    }
    EXPECT_EQ(*before.entries, listed);
}

TEST(StrokeStore, RestoreFilesReturningStrokesBeforeNewerOnes) {
    StrokeStore store;
    for (int i = 0; i < 3; ++i) store.addStroke(freehand({{10.0 + i, 10}}, 0));
    for (int i = 0; i < 4; ++i) store.addStroke(line({0, 100.0 + i}, {100, 100.0 + i}));
    const StrokeStoreSnapshot snapshot = store.snapshot();

    store.removeStroke(0);
    store.removeStroke(1);
    for (int id = 3; id < 6; ++id) store.removeStroke(id);  // most of the lines
    EXPECT_EQ(store.findStrokeAt({10, 10}), 2);
    EXPECT_EQ(store.findStrokeAt({50, 100}), 6);

    store.restore(snapshot);
    EXPECT_EQ(store.grid().idsIn({0, 0}), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(store.findStrokeAt({10.5, 10}), 0);
    EXPECT_EQ(store.findStrokeAt({50, 100}), 3);
    // The four lines lie at y 100 to 103, all within the eraser's reach of 50,100, so only the
    // freehand strokes remain.
    store.removeWithinRadius({50, 100});
    EXPECT_EQ(idsOf(store), (std::vector<int>{0, 1, 2}));
}

// One eraser case: a stroke, where the eraser touches, and whether the stroke should go.
struct ReachCase {
    const char* name;
    Stroke stroke;
    Point point;
    bool erased;
};

// One eraser step at the case's point over a store holding only its stroke.
void expectErased(const ReachCase& c) {
    StrokeStore store;
    store.addStroke(c.stroke);
    store.removeWithinRadius(c.point);
    EXPECT_EQ(store.size() == 0, c.erased) << c.name;
}

TEST(StrokeStoreEraser, ReachesTwentyPixelsBeyondWhatIsDrawn) {
    Stroke onePointLine = line({0, 0}, {0, 0});
    // Drops the second point, leaving a line of one point.
    onePointLine.points.pop_back();
    // Freehand points are erased up to 20 away: 12,16 is exactly 20 off, while 21 is out. They are
    // tested per point, so 50 off the nearest point survives. Lines and shape edges reach 20 plus
    // half the default width 4, i.e. 22: 21 and 22 erase, 22.5 and 23 do not. The centre of a star
    // is erased although its outline is far away.
    const ReachCase cases[] = {
        {"freehand point at 19", freehand({{100, 100}}), {119, 100}, true},
        {"freehand point at 20", freehand({{100, 100}}), {112, 116}, true},
        {"freehand point at 21", freehand({{100, 100}}), {121, 100}, false},
        {"between freehand points", freehand({{0, 100}, {100, 100}}), {50, 100}, false},
        {"4-wide line, 21 off", line({0, 0}, {100, 0}), {50, 21}, true},
        {"4-wide line, 22.5 off", line({0, 0}, {100, 0}), {50, 22.5}, false},
        {"beyond a line's end", line({0, 0}, {100, 0}), {121, 0}, true},
        {"one-point line", onePointLine, {0, 0}, false},
        {"shape edge at 22", shape({100, 100}, {300, 300}), {150, 78}, true},
        {"shape edge at 23", shape({100, 100}, {300, 300}), {150, 77}, false},
        {"inside a star", shape({100, 100}, {300, 300}, 4, ShapeKind::star), {200, 200}, true},
    };
    for (const ReachCase& c : cases) expectErased(c);
}

TEST(StrokeStoreEraser, ShapeWithoutEndCornerIsNeverErased) {
    Stroke stroke = shape({100, 100}, {300, 300});
    // Without its end corner a shape is not erased, even at its start corner.
    stroke.endPosition.reset();
    StrokeStore store;
    store.addStroke(stroke);
    store.removeWithinRadius({100, 100});
    EXPECT_EQ(store.size(), 1u);
}

TEST(StrokeStoreEraser, RemovesEveryHitInOneStepWithOneNotificationEach) {
    StrokeStore store;
    store.addStroke(line({0, 0}, {100, 100}));
    store.addStroke(freehand({{500, 500}}));
    store.addStroke(line({0, 100}, {100, 0}));
    store.addStroke(freehand({{55, 50}}));
    NotificationCounter notifications(store);

    // The two lines cross at 50,50 and freehand 3 is 5 away, so all three go in one step. The far
    // freehand stroke stays.
    store.removeWithinRadius({50, 50});

    EXPECT_EQ(idsOf(store), std::vector<int>{1});
    EXPECT_EQ(notifications.count, 3);
}

TEST(StrokeStoreEraser, ArrowHeadsReachBeyondTheShaft) {
    // Head length for width 2 and length 100 is 8, and for width 10 it is 15.
    EXPECT_EQ(arrowHitHeadLength(2, 100), 8);
    EXPECT_EQ(arrowHitHeadLength(10, 100), 15);
    // A 1000-long arrow has an 80-long hit-test head whose wings end about 47
    // pixels off the shaft; a point 15 beyond a wing end is 62 off the shaft.
    const Point nearEndWing{1000 - 80 * std::cos(std::numbers::pi / 5),
                            -80 * std::sin(std::numbers::pi / 5) - 15};
    const Point nearStartWing{80 * std::cos(std::numbers::pi / 5),
                              -80 * std::sin(std::numbers::pi / 5) - 15};
    // Only the end has a head unless the arrow is two-sided. A plain line at the same spot, 62 off
    // its shaft, is out of reach.
    const ReachCase cases[] = {
        {"head at the end", arrow({0, 0}, {1000, 0}, 2), nearEndWing, true},
        {"line has no head", line({0, 0}, {1000, 0}, 2), nearEndWing, false},
        {"no head at the start", arrow({0, 0}, {1000, 0}, 2), nearStartWing, false},
        {"two-sided head at the start", arrow({0, 0}, {1000, 0}, 2, true), nearStartWing, true},
    };
    for (const ReachCase& c : cases) expectErased(c);
}

TEST(StrokeStoreMove, FindsShapesInsideTheirHalfOpenRectangle) {
    StrokeStore store;
    store.addStroke(shape({100, 100}, {300, 300}, 4, ShapeKind::circle));
    // Shapes are hit anywhere in the half-open box 100..300 with no extra margin: the box corner
    // counts even for a circle, x 300 and y 305 are outside, and so is 95.
    EXPECT_EQ(store.findStrokeAt({110, 110}), 0);  // a circle's corner counts
    EXPECT_EQ(store.findStrokeAt({100, 100}), 0);
    EXPECT_EQ(store.findStrokeAt({299.9, 200}), 0);
    EXPECT_EQ(store.findStrokeAt({300, 200}), std::nullopt);
    EXPECT_EQ(store.findStrokeAt({200, 305}), std::nullopt);
    EXPECT_EQ(store.findStrokeAt({95, 200}), std::nullopt);
}

TEST(StrokeStoreMove, ReachesTenPixels) {
    StrokeStore empty;
    EXPECT_EQ(empty.findStrokeAt({0, 0}), std::nullopt);

    StrokeStore store;
    store.addStroke(freehand({{100, 100}}));
    store.addStroke(line({0, 500}, {100, 500}, 4));
    store.addStroke(arrow({0, 1000}, {1000, 1000}, 2));
    // The move tool reaches 10 from a freehand point, so 10.5 misses. For the 4-wide line it
    // reaches 10 plus half the width, 12, so 12.5 misses. The point 8 beyond the arrow's wing end
    // is still found.
    EXPECT_EQ(store.findStrokeAt({110, 100}), 0);
    EXPECT_EQ(store.findStrokeAt({110.5, 100}), std::nullopt);
    EXPECT_EQ(store.findStrokeAt({50, 512}), 1);
    EXPECT_EQ(store.findStrokeAt({50, 512.5}), std::nullopt);
    const Point nearWing{1000 - 80 * std::cos(std::numbers::pi / 5),
                         1000 - 80 * std::sin(std::numbers::pi / 5) - 8};
    EXPECT_EQ(store.findStrokeAt(nearWing), 2);
}

TEST(StrokeStoreMove, TheOldestLineWinsEvenUnderNewerStrokes) {
    StrokeStore store;
    store.addStroke(freehand({{50, 0}}));
    store.addStroke(line({0, 0}, {100, 0}));
    store.addStroke(line({50, -50}, {50, 50}));
    EXPECT_EQ(store.findStrokeAt({50, 0}), 1);
    store.removeStroke(1);
    EXPECT_EQ(store.findStrokeAt({50, 0}), 2);
    store.removeStroke(2);
    EXPECT_EQ(store.findStrokeAt({50, 0}), 0);
}

TEST(StrokeStoreNonFinite, NotANumberIsFiledNowhereAndNeverHit) {
    StrokeStore store;
    // Each stroke has a NaN coordinate, so none is filed in the grid and none can be hit, by
    // either the move tool or the eraser.
    store.addStroke(freehand({{10, 10}, {nan, 10}}));
    store.addStroke(line({0, 0}, {nan, 0}));
    store.addStroke(shape({0, 0}, {nan, 50}));
    EXPECT_EQ(store.grid().cellCount(), 0u);
    EXPECT_EQ(store.findStrokeAt({10, 10}), std::nullopt);
    NotificationCounter notifications(store);
    store.removeWithinRadius({10, 10});
    store.removeWithinRadius({nan, nan});
    EXPECT_EQ(notifications.count, 0);
    EXPECT_EQ(store.findStrokeAt({nan, 0}), std::nullopt);

    // Removal and moves by id still work, so only stroke 0 disappears.
    store.removeStroke(0);
    store.moveStroke(1, {5, 5});
    EXPECT_EQ(idsOf(store), (std::vector<int>{1, 2}));
}

TEST(StrokeStoreNonFinite, HugeAndInfiniteStrokesStayReachableNearTheirPoints) {
    StrokeStore store;
    store.addStroke(freehand({{10, 10}, {1e12, 1e12}}));
    store.addStroke(freehand({{500, 500}, {inf, 500}}));
    store.addStroke(freehand({{900, 900}}, 0));
    // At most one cell is filed. Only stroke 2, at 900,900, has a finite, normal-sized position,
    // so the huge and infinite strokes are not filed in cells.
    EXPECT_LE(store.grid().cellCount(), 1u);
    // The huge strokes are still found within reach of their ordinary points, 2 and 5 away.
    EXPECT_EQ(store.findStrokeAt({12, 10}), 0);
    EXPECT_EQ(store.findStrokeAt({500, 505}), 1);
    // A query over nearly all of space returns filed stroke 2 before the unfiled 0 and 1.
    EXPECT_EQ(store.queryByBounds({-1e300, -1e300, 1e300, 1e300}), (std::vector<int>{2, 0, 1}));
    // The eraser reaches the unfiled strokes too, leaving only stroke 2.
    store.removeWithinRadius({10, 10});
    store.removeWithinRadius({500, 500});
    EXPECT_EQ(idsOf(store), std::vector<int>{2});
}

}  // namespace
}  // namespace quorvel
