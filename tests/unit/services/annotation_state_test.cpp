/*
 * Exercises AnnotationState: its one shared instance, tool and option notifications, the fixed
 * freehand stroke options, edits to the active stroke, and the erasers for texts and pictures. It
 * also covers the snapshot-based undo history, clearing everything, and the DPI callbacks. Edits
 * follow the overlay's order: take a snapshot, change the store or lists, then commit with that
 * snapshot, which records a step only when the document differs. annotationsVersion and
 * activeStrokeVersion count changes, and several tests pin down exactly how many each step adds.
 */
#include "services/annotation_state.h"

#include <gtest/gtest.h>

#include "stroke_fixtures.h"

namespace quorvel {
namespace {

using testing::freehand;
using testing::line;
using testing::shape;

// Counts the notifications of one notifier.
struct Notifications {
    // The listener captures this, so the counter must stay at its address for as long as the
    // notifier can fire.
    explicit Notifications(ChangeNotifier& notifier) {
        notifier.addListener([this] { ++count; });
    }
    int count = 0;
};

TextAnnotation textAt(Point position) {
    // The last field is a 48 by 27 box measured from the position, which the eraser tests rely on.
    return {"note", position, 16, Color(0xFFFFFFFF), Color(0xCC000000), false, {48, 27}};
}

// Files a stroke as the overlay does: snapshot, file, commit.
int fileStroke(AnnotationState& state, Stroke stroke) {
    // The snapshot must come before addStroke, or the commit would see no difference and record
    // nothing.
    const AnnotationSnapshot before = state.captureSnapshot();
    const int id = state.strokeStore.addStroke(std::move(stroke));
    state.commitSnapshotChange(before);
    return id;
}

TEST(AnnotationState, IsOneInstancePerProcess) {
    EXPECT_EQ(&AnnotationState::instance(), &AnnotationState::instance());
    EXPECT_EQ(AnnotationState::instance().currentTool(), Tools::cursor);
}

TEST(AnnotationState, SettingTheSameToolTwiceNotifiesOnce) {
    AnnotationState state;
    Notifications notifications(state.currentTool);
    state.setTool(Tools::draw);
    state.setTool(Tools::draw);
    state.setTool(std::nullopt);
    // The first draw changes the tool, the repeat is ignored, and nullopt changes it again: two
    // notifications.
    EXPECT_EQ(notifications.count, 2);
}

TEST(AnnotationState, EveryToolOptionsAssignmentNotifies) {
    AnnotationState state;
    Notifications notifications(state.toolOptions);
    state.toolOptions = state.toolOptions().copyWith();
    state.toolOptions = state.toolOptions().copyWith();
    EXPECT_EQ(notifications.count, 2);
}

TEST(AnnotationState, FreehandOptionsHaveTheirFixedBase) {
    const StrokeOptions options = AnnotationState::defaultFreehandOptions();
    EXPECT_EQ(options.size, 16.0);
    EXPECT_EQ(options.thinning, 0.7);
    EXPECT_EQ(options.smoothing, 0.5);
    EXPECT_EQ(options.streamline, 0.5);
    EXPECT_FALSE(options.simulatePressure);
    EXPECT_FALSE(options.isComplete);
    // The base easing returns its input, while the start and end easings bend it, taking 0.5 to
    // 0.75 and 0.875.
    EXPECT_EQ(options.easing(0.3), 0.3);
    EXPECT_DOUBLE_EQ(options.start.easing(0.5), 0.75);
    EXPECT_DOUBLE_EQ(options.end.easing(0.5), 0.875);
    EXPECT_TRUE(options.start.cap && options.end.cap);
    EXPECT_FALSE(options.start.taperEnabled || options.end.taperEnabled);
}

TEST(AnnotationStateActiveStroke, LineGetsItsSecondPointThenReplacesIt) {
    AnnotationState state;
    Stroke stroke = line({0, 0}, {0, 0});
    stroke.points = {{1, 1}};
    state.activeStroke = std::make_shared<Stroke>(stroke);
    const Stroke* const object = state.activeStroke.get();

    // The stroke has one point, so the first update appends a second; the next update replaces
    // that second point rather than adding a third.
    state.updateActiveStrokeLastPoint({5, 5});
    EXPECT_EQ(state.activeStroke->points, (std::vector<Point>{{1, 1}, {5, 5}}));
    state.updateActiveStrokeLastPoint({9, 9});
    EXPECT_EQ(state.activeStroke->points, (std::vector<Point>{{1, 1}, {9, 9}}));
    // Only points change: the single pressure stays, and the same object takes both updates, each
    // counting one version.
    EXPECT_EQ(state.activeStroke->pressures, std::vector<double>{0.5});
    EXPECT_EQ(state.activeStroke.get(), object);  // changed in place
    EXPECT_EQ(state.activeStrokeVersion(), 2);
}

TEST(AnnotationStateActiveStroke, FreehandPointsAppendWithTheirPressure) {
    AnnotationState state;
    // With no active stroke the call returns without counting a version.
    state.addPointToActiveStroke({1, 1}, 0.5);  // no active stroke: nothing
    EXPECT_EQ(state.activeStrokeVersion(), 0);

    state.activeStroke = std::make_shared<Stroke>(freehand({{0, 0}, {0.001, 0}}));
    state.addPointToActiveStroke({3, 4}, 0.9);
    EXPECT_EQ(state.activeStroke->points.back(), (Point{3, 4}));
    // The fixture gives each of its two points 0.5; the added point appends its own 0.9.
    EXPECT_EQ(state.activeStroke->pressures, (std::vector<double>{0.5, 0.5, 0.9}));
    EXPECT_EQ(state.activeStrokeVersion(), 1);
}

TEST(AnnotationStateActiveStroke, EndPositionMovesOnlyShapesAndMakesANewStroke) {
    AnnotationState state;
    state.activeStroke = std::make_shared<Stroke>(freehand({{0, 0}}));
    // A freehand stroke has no end position to move, so nothing changes and no version is counted.
    state.updateActiveStrokeEndPosition({5, 5});
    EXPECT_EQ(state.activeStrokeVersion(), 0);
    EXPECT_FALSE(state.activeStroke->endPosition.has_value());

    state.activeStroke = std::make_shared<Stroke>(shape({0, 0}, {0, 0}));
    const auto before = state.activeStroke;
    state.updateActiveStrokeEndPosition({40, 30});
    // For a shape the pointer is replaced by a new stroke with the end moved and the start kept,
    // so holders of the old pointer keep the old geometry.
    EXPECT_NE(state.activeStroke, before);
    EXPECT_EQ(state.activeStroke->endPosition, (Point{40, 30}));
    EXPECT_EQ(state.activeStroke->startPosition, (Point{0, 0}));
    EXPECT_EQ(state.activeStrokeVersion(), 1);
}

TEST(AnnotationStateErasers, TextsReachTwentyPixelsBeyondTheirBox) {
    // The text's box is (100, 50) to (148, 77).
    const struct {
        Point point;
        bool erased;
    } cases[] = {
        {{120, 60}, true},           {{168, 60}, true}, {{168.5, 60}, false},
        {{148, 77}, true},           {{80, 30}, false}, {{100 - 12, 50 - 16}, true},
        {{std::nan(""), 60}, false},
    };
    // Reach is measured to the box, corners included. (168, 60) is 20 right of the right edge and
    // goes, while 168.5 stays. (88, 34) is 12 left and 16 above the corner, exactly 20 away, and
    // goes; (80, 30) is about 28.3 away and stays. A NaN coordinate is never in reach.
    for (const auto& c : cases) {
        AnnotationState state;
        state.texts = {textAt({100, 50})};
        state.removeTextWithinRadius(c.point);
        EXPECT_EQ(state.texts.empty(), c.erased) << c.point.x << "," << c.point.y;
        EXPECT_EQ(state.annotationsVersion(), c.erased ? 1 : 0);
    }
}

TEST(AnnotationStateErasers, PicturesReachTwentyPixelsFromTheirCentre) {
    const struct {
        Point point;
        bool erased;
    } cases[] = {
        {{150, 150}, true},   // centre
        {{101, 199}, true},   // inside
        {{150, 221}, false},  // 21 below the bottom edge's midpoint
        {{200, 150}, false},  // right edge is outside
    };
    // The picture spans (100, 100) to (200, 200): a point inside goes, the right edge at x = 200
    // counts as outside, and a point 21 below the bottom edge's middle stays.
    for (const auto& c : cases) {
        AnnotationState state;
        state.images = {{"/tmp/a.png", {100, 100}, {100, 100}}};
        state.removeImageWithinRadius(c.point);
        EXPECT_EQ(state.images.empty(), c.erased) << c.point.x << "," << c.point.y;
        EXPECT_EQ(state.annotationsVersion(), c.erased ? 1 : 0);
    }
}

TEST(AnnotationStateErasers, OnePassRemovesEveryTextInReachAndCountsOnce) {
    AnnotationState state;
    state.texts = {textAt({100, 50}), textAt({500, 500}), textAt({110, 55})};
    // Texts at (100, 50) and (110, 55) both reach (120, 60) and go in one pass that counts a
    // single version; the far one stays.
    state.removeTextWithinRadius({120, 60});
    ASSERT_EQ(state.texts.size(), 1u);
    EXPECT_EQ(state.texts[0].position, (Point{500, 500}));
    EXPECT_EQ(state.annotationsVersion(), 1);
}

TEST(AnnotationStateHistory, CommitRecordsOnlyRealChanges) {
    AnnotationState state;
    Notifications canUndoChanges(state.canUndo);
    state.commitSnapshotChange(state.captureSnapshot());
    EXPECT_FALSE(state.canUndo());

    state.texts.push_back(textAt({10, 10}));
    const AnnotationSnapshot before = state.captureSnapshot();
    state.texts[0].position = {20, 20};
    state.texts[0].position = {10, 10};  // moved back before the commit
    // The position went out and back before the commit, so the snapshots compare equal by content
    // and no step is recorded.
    state.commitSnapshotChange(before);
    EXPECT_FALSE(state.canUndo());
    EXPECT_EQ(canUndoChanges.count, 0);

    state.texts[0].position = {20, 20};
    state.commitSnapshotChange(before);
    EXPECT_TRUE(state.canUndo());
    // canUndo notifies only when it flips from false to true.
    EXPECT_EQ(canUndoChanges.count, 1);
}

TEST(AnnotationStateHistory, SnapshotsCompareStrokesByIdentity) {
    AnnotationState state;
    fileStroke(state, freehand({{10, 10}}));
    const AnnotationSnapshot before = state.captureSnapshot();
    // Moving by zero keeps the geometry but files a new stroke object, and snapshots compare
    // strokes by identity, so the commit records a second step after fileStroke's first.
    state.strokeStore.moveStroke(0, {0, 0});  // same geometry, new object
    state.commitSnapshotChange(before);
    EXPECT_EQ(state.history.undoCount(), 2u);

    const AnnotationSnapshot again = state.captureSnapshot();
    state.commitSnapshotChange(again);
    // Nothing happened between this snapshot and its commit, so the same objects compare equal and
    // the count stays at two.
    EXPECT_EQ(state.history.undoCount(), 2u);
}

TEST(AnnotationStateHistory, NotANumberTextPositionNeverComparesEqual) {
    AnnotationState state;
    state.texts.push_back(textAt({std::nan(""), 10}));
    // NaN never equals itself, so a snapshot holding it differs from its own copy and the commit
    // records a step.
    state.commitSnapshotChange(state.captureSnapshot());
    EXPECT_TRUE(state.canUndo());
}

TEST(AnnotationStateHistory, UndoOfARemovalRestoresIdPaintPositionAndNextId) {
    AnnotationState state;
    fileStroke(state, freehand({{10, 10}}));
    fileStroke(state, freehand({{10, 10}}));
    fileStroke(state, freehand({{20, 20}}));
    // Strokes 0 and 1 share the point (10, 10); stroke 2 sits at (20, 20).
    const StrokeRef removed = state.strokeStore.stroke(1);

    AnnotationSnapshot before = state.captureSnapshot();
    state.strokeStore.removeStroke(1);
    state.commitSnapshotChange(before);
    before = state.captureSnapshot();
    // This stroke takes id 3, so the next id becomes 4.
    state.strokeStore.addStroke(freehand({{30, 30}}));
    state.commitSnapshotChange(before);
    EXPECT_EQ(state.strokeStore.nextId(), 4);

    state.undo();
    state.undo();
    // The two undos take back the addition and the removal: the next id returns to 3, and the same
    // stroke object is back at index 1 of the paint order.
    EXPECT_EQ(state.strokeStore.nextId(), 3);
    const StrokeList filed = state.strokeStore.list();
    const StrokeEntries& strokes = *filed;
    ASSERT_EQ(strokes.size(), 3u);
    EXPECT_EQ(strokes[1].second, removed);
    // With strokes 0 and 1 both under (10, 10), the lookup yields 0.
    EXPECT_EQ(state.strokeStore.findStrokeAt({10, 10}), 0);
    EXPECT_TRUE(state.canRedo());

    state.redo();
    EXPECT_EQ(state.strokeStore.stroke(1), nullptr);
}

TEST(AnnotationStateHistory, UndoRedoAndCommitsCountAnnotationsVersion) {
    AnnotationState state;
    Notifications storeChanges(state.strokeStore);
    fileStroke(state, freehand({{10, 10}}));  // the commit restores "after" once
    EXPECT_EQ(state.annotationsVersion(), 1);
    // The store notifies for addStroke and again for the commit's restore, while the annotations
    // version counts only one.
    EXPECT_EQ(storeChanges.count, 2);

    state.undo();
    EXPECT_EQ(state.annotationsVersion(), 2);
    state.redo();
    EXPECT_EQ(state.annotationsVersion(), 3);

    state.clearAllStrokes();  // its own increment, then the commit's restore
    // clearAllStrokes counts one version itself and its commit's restore another, taking 3 to 5.
    EXPECT_EQ(state.annotationsVersion(), 5);
    EXPECT_EQ(state.strokeStore.size(), 0u);
}

TEST(AnnotationStateHistory, EmptyHistoryUndoNotifiesNobody) {
    AnnotationState state;
    Notifications canUndoChanges(state.canUndo);
    Notifications canRedoChanges(state.canRedo);
    state.undo();
    state.redo();
    EXPECT_FALSE(state.canUndo());
    // With nothing to undo or redo, neither flag changes and no version is counted.
    EXPECT_EQ(canUndoChanges.count + canRedoChanges.count, 0);
    EXPECT_EQ(state.annotationsVersion(), 0);
}

TEST(AnnotationStateHistory, HistoryMirrorsChangeOnlyAfterCommitUndoAndRedo) {
    AnnotationState state;
    state.strokeStore.addStroke(freehand({{10, 10}}));  // filed without a commit
    EXPECT_FALSE(state.canUndo());
    // Committing against an empty snapshot records the stroke filed earlier as a step.
    state.commitSnapshotChange(AnnotationSnapshot{});
    EXPECT_TRUE(state.canUndo());
    state.undo();
    EXPECT_FALSE(state.canUndo());
    EXPECT_TRUE(state.canRedo());
    fileStroke(state, freehand({{20, 20}}));
    // A new commit after an undo drops the redo step.
    EXPECT_FALSE(state.canRedo());
}

TEST(AnnotationStateClearAll, IsOneUndoableStepForStrokesTextsAndPictures) {
    AnnotationState state;
    state.clearAllStrokes();  // never held a stroke: nothing to record
    EXPECT_FALSE(state.canUndo());

    fileStroke(state, line({0, 0}, {100, 0}));
    state.texts.push_back(textAt({10, 10}));
    state.images.push_back({"/tmp/a.png", {0, 0}, {10, 10}});
    // One call clears the stroke, the text and the picture, and the single undo below restores all
    // three.
    state.clearAllStrokes();
    EXPECT_EQ(state.strokeStore.size(), 0u);
    EXPECT_TRUE(state.texts.empty() && state.images.empty());

    state.undo();
    EXPECT_EQ(state.strokeStore.size(), 1u);
    EXPECT_EQ(state.texts.size(), 1u);
    EXPECT_EQ(state.images.size(), 1u);
}

TEST(AnnotationStateClearAll, AnEmptyDocumentThatHeldStrokesStillCounts) {
    AnnotationState state;
    fileStroke(state, freehand({{10, 10}}));
    AnnotationSnapshot before = state.captureSnapshot();
    state.strokeStore.removeStroke(0);
    state.commitSnapshotChange(before);
    // Two steps: the filing and the removal; the store is empty but its next id is still 1.
    ASSERT_EQ(state.history.undoCount(), 2u);

    state.clearAllStrokes();  // resets the next id to 0
    // Resetting the next id to 0 is itself a difference, so clearing an empty store that once held
    // strokes still records a third step.
    EXPECT_EQ(state.history.undoCount(), 3u);
}

TEST(AnnotationStateDpi, CallbacksAreRemovedByTokenAndToleratePassChanges) {
    AnnotationState state;
    std::vector<std::string> calls;
    // The tokens are declared before the callbacks and captured by reference, so each callback
    // sees the value its token got once add returned.
    ListenerToken second = 0;
    ListenerToken first = 0;
    first = state.dpiChangeCallbacks.add([&] {
        calls.push_back("first");
        state.removeDpiChangeCallback(first);  // removes itself during the pass
        state.dpiChangeCallbacks.add([&] { calls.push_back("added"); });
    });
    second = state.dpiChangeCallbacks.add([&] { calls.push_back("second"); });
    state.dpiChangeCallbacks.add([&] {
        calls.push_back("third");
        state.removeDpiChangeCallback(second);
    });

    state.notifyDpiChanged();
    // Changes made during a pass take effect afterwards. first removing itself and third removing
    // second still let second run, and the callback first adds waits for the next pass.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "third"}));

    calls.clear();
    state.notifyDpiChanged();
    // The second pass runs what remains in order: third, then the callback added during the first
    // pass.
    EXPECT_EQ(calls, (std::vector<std::string>{"third", "added"}));
}

}  // namespace
}  // namespace quorvel
