/*
 * Tests drive DrawingPointer's press, move, hover, release and cancel handlers against a real
 * AnnotationState and a fake overlay. They then check what lands in the stroke store, the undo
 * history, the log output and the overlay's counters. The fixture builds one pointer for a display
 * at the origin. Its drag helper feeds a press, one move per path point and a release. Each test
 * sets the tool on the state before the press, because the pointer reads the tool and its options
 * when the press comes.
 */
#include "windows/drawing/drawing_pointer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_host.h"
#include "fake_overlay.h"
#include "overlay_rig.h"
#include "services/annotation_state.h"
#include "services/coordinate_service.h"
#include "windows/drawing/overlay_coordinates.h"

namespace quorvel {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::output;

constexpr Color kRed(0xFFF44336);

// Buttons default to the primary one; passing 0 models a release or a hover with no button held.
PointerEvent pointerAt(Point position, int buttons = PointerEvent::primaryButton) {
    return {.position = position, .buttons = buttons};
}

// The handlers of one overlay at the origin with scale 1, so that local and
// virtual-desktop positions are the same.
class DrawingPointerTest : public ::testing::Test {
  protected:
    // The one fake overlay fills both overlay parameters of the pointer.
    DrawingPointer makePointer(const OverlayCoordinates& coordinates) {
        return DrawingPointer(state, coordinates, repaint, overlay, overlay);
    }

    // The press point is sent again as the first move, so a freehand stroke gets that sample
    // twice. The release carries no buttons.
    void drag(std::vector<Point> path) {
        pointer.handlePointerDown(pointerAt(path.front()));
        for (const Point& point : path) pointer.handlePointerMove(pointerAt(point));
        pointer.handlePointerUp(pointerAt(path.back(), 0));
    }

    // Strokes filed straight into the store add no undo step, as the canUndo checks after the undo
    // in the erase test show.
    void fileDotAt(Point point) { state.strokeStore.addStroke(testing::dotAt(point)); }

    AnnotationState state;
    CoordinateService coordinateService;
    const OverlayCoordinates atOrigin{coordinateService, testing::leftDisplay()};
    RepaintScheduler repaint{[] { return false; }};
    testing::FakeOverlay overlay;
    // References into the fake overlay's counters, so tests read them by name.
    int& trackingStarts = overlay.strokeTrackingStarts;
    int& selectionPresses = overlay.selectionPresses;
    // Declared last because it is built from state, atOrigin, repaint and overlay, which must
    // already be initialised in member order.
    DrawingPointer pointer = makePointer(atOrigin);
};

// Each case presses and releases, so every tool files exactly one stroke. That gives five tracking
// starts and five strokes after the loop. The highlight tool logs a colour value different from
// the others.
TEST_F(DrawingPointerTest, EachDrawingToolStartsItsStrokeWithItsLogLine) {
    const struct {
        Tools tool;
        const char* log;
    } cases[] = {
        {Tools::draw, "[DrawingWindow] Starting draw with color: 4294198070\n"},
        {Tools::line, "[DrawingWindow] Starting line with color: 4294198070\n"},
        {Tools::arrows, "[DrawingWindow] Starting arrows with color: 4294198070\n"},
        {Tools::shapes, "[DrawingWindow] Starting shape (square) with color: 4294198070\n"},
        {Tools::hightlight, "[DrawingWindow] Starting highlight with color: 1728052992\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(name(c.tool)));
        state.setTool(c.tool);
        EXPECT_EQ(output([&] { pointer.handlePointerDown(pointerAt({10, 20})); }), c.log);
        ASSERT_TRUE(state.activeStroke);
        EXPECT_EQ(state.activeStroke->tool, c.tool);
        EXPECT_EQ(state.strokeStartTool, c.tool);
        // The release files the stroke and clears the active one, so the next case starts fresh.
        pointer.handlePointerUp(pointerAt({10, 20}, 0));
    }
    EXPECT_EQ(trackingStarts, 5);
    EXPECT_EQ(state.strokeStore.size(), 5u);
}

// A press and release with no move still files two points: the second is the press point moved by
// 0.001 in x. Both take the 0.5 pressure a mouse gets without a pen. The other values are the draw
// tool's defaults.
TEST_F(DrawingPointerTest, PressAndReleaseFilesATwoPointStrokeAsOneUndoStep) {
    state.setTool(Tools::draw);
    pointer.handlePointerDown(pointerAt({100, 50}));
    pointer.handlePointerUp(pointerAt({100, 50}, 0));

    ASSERT_EQ(state.strokeStore.size(), 1u);
    const auto stroke = state.strokeStore.list()->front().second;
    EXPECT_THAT(stroke->points, ElementsAre(Point{100, 50}, Point{100.001, 50}));
    EXPECT_THAT(stroke->pressures, ElementsAre(0.5, 0.5));
    EXPECT_EQ(stroke->color, kRed);
    EXPECT_EQ(stroke->strokeWidth, 4.0);
    EXPECT_EQ(stroke->strokePattern, StrokePattern::solid);
    EXPECT_FALSE(state.activeStroke);
    EXPECT_FALSE(state.strokeStartTool);

    // Undoing removes the whole stroke in one step and leaves nothing more to undo.
    state.undo();
    EXPECT_EQ(state.strokeStore.size(), 0u);
    EXPECT_FALSE(state.canUndo());
}

// The same three-point path under three tools. Draw keeps every sample, line keeps only the ends,
// and shapes keeps no points but a start and end position.
TEST_F(DrawingPointerTest, DragsShapeEachToolItsOwnWay) {
    state.setTool(Tools::draw);
    drag({{0, 0}, {5, 5}, {10, 0}});
    state.setTool(Tools::line);
    drag({{0, 0}, {5, 5}, {10, 0}});
    state.setTool(Tools::shapes);
    drag({{0, 0}, {5, 5}, {10, 8}});

    const StrokeList filed = state.strokeStore.list();
    const StrokeEntries& strokes = *filed;
    ASSERT_EQ(strokes.size(), 3u);
    // Freehand keeps every sample; the first move repeats the press point.
    EXPECT_EQ(strokes[0].second->points.size(), 5u);
    EXPECT_EQ(strokes[0].second->points.back(), (Point{10, 0}));
    EXPECT_THAT(strokes[1].second->points, ElementsAre(Point{0, 0}, Point{10, 0}));
    EXPECT_TRUE(strokes[2].second->points.empty());
    EXPECT_EQ(strokes[2].second->startPosition, (Point{0, 0}));
    EXPECT_EQ(strokes[2].second->endPosition, (Point{10, 8}));
    EXPECT_EQ(strokes[2].second->shapeKind, ShapeKind::square);
}

TEST_F(DrawingPointerTest, OptionsAreTakenAtThePress) {
    state.setTool(Tools::arrows);
    const auto options = state.toolOptions();
    // Options are changed just before the press and restored right after it. The stroke must still
    // carry the values that were in force at the press.
    state.toolOptions = options.copyWith(
        {.arrows = options.arrows().copyWith({.strokeWidth = 9.0, .twoSidedArrow = true})});
    pointer.handlePointerDown(pointerAt({0, 0}));
    state.toolOptions = options;
    pointer.handlePointerMove(pointerAt({30, 0}));
    pointer.handlePointerUp(pointerAt({30, 0}, 0));

    const auto stroke = state.strokeStore.list()->front().second;
    EXPECT_EQ(stroke->strokeWidth, 9.0);
    EXPECT_EQ(stroke->twoSidedArrow, true);
    EXPECT_THAT(stroke->pressures, ElementsAre(0.5));
}

// A secondary press starts no stroke. A move with only the secondary button during a stroke ends
// it and files it.
TEST_F(DrawingPointerTest, SecondaryButtonDrawsNothingAndEndsAStroke) {
    state.setTool(Tools::draw);
    pointer.handlePointerDown(pointerAt({0, 0}, PointerEvent::secondaryButton));
    EXPECT_FALSE(state.activeStroke);

    pointer.handlePointerDown(pointerAt({0, 0}));
    pointer.handlePointerMove(pointerAt({5, 0}, PointerEvent::secondaryButton));
    EXPECT_FALSE(state.activeStroke);
    EXPECT_EQ(state.strokeStore.size(), 1u);
}

// A buttonless hover extends the active draw stroke. Under the cursor tool, with no active stroke,
// a hover creates nothing.
TEST_F(DrawingPointerTest, HoverExtendsAStrokeBegunElsewhere) {
    state.setTool(Tools::draw);
    pointer.handlePointerDown(pointerAt({0, 0}));
    pointer.handlePointerHover(pointerAt({7, 7}, 0));
    EXPECT_EQ(state.activeStroke->points.back(), (Point{7, 7}));

    state.setTool(Tools::cursor);
    state.activeStroke.reset();
    pointer.handlePointerHover(pointerAt({9, 9}, 0));
    EXPECT_FALSE(state.activeStroke);
}

TEST_F(DrawingPointerTest, PenPressureComesFromTheBoundPen) {
    state.setTool(Tools::draw);
    // Pen 7 is bound as the active pen, so the press of pointer id 3 still takes pen 7's pressure.
    pointer.setPenPressure(7, 0.8);
    pointer.setActivePenPointerId(7);
    PointerEvent press = pointerAt({0, 0});
    press.pointerId = 3;
    pointer.handlePointerDown(press);
    pointer.setPenPressure(7, 0.3);
    press.position = {4, 0};
    pointer.handlePointerMove(press);
    // A mouse event of another pointer id has no pen.
    pointer.handlePointerMove(pointerAt({8, 0}));
    // Two samples at 0.8 come from the press, 0.3 from the move after the pressure changed, and
    // the 0.5 default from the mouse move.
    EXPECT_THAT(state.activeStroke->pressures, ElementsAre(0.8, 0.8, 0.3, 0.5));
}

// The drag runs along y = 10 through the first three dots; the fourth, at y = 300, stays. Undo
// brings all three back in one step.
TEST_F(DrawingPointerTest, EraseAcrossThreeStrokesIsOneUndoStep) {
    fileDotAt({10, 10});
    fileDotAt({60, 10});
    fileDotAt({110, 10});
    fileDotAt({10, 300});
    state.setTool(Tools::erase);
    drag({{10, 10}, {35, 10}, {60, 10}, {85, 10}, {110, 10}});
    EXPECT_EQ(state.strokeStore.size(), 1u);

    state.undo();
    EXPECT_EQ(state.strokeStore.size(), 4u);
    EXPECT_FALSE(state.canUndo());

    // An erase gesture that hit nothing adds no step.
    drag({{500, 500}, {510, 500}});
    EXPECT_FALSE(state.canUndo());
}

// A move gesture starting where nothing lies moves no stroke and records no undo step.
TEST_F(DrawingPointerTest, MoveOnEmptySpaceAddsNoUndoStep) {
    fileDotAt({10, 10});
    state.setTool(Tools::move);
    drag({{400, 400}, {450, 450}});
    EXPECT_FALSE(state.canUndo());
    EXPECT_EQ(state.strokeStore.list()->front().second->points.front(), (Point{10, 10}));
}

// The first move of 0.05 leaves the dot in place. The next brings the total to 0.15, applied at
// once, and undo restores the press position.
TEST_F(DrawingPointerTest, MoveStepsBelowATenthAddUp) {
    fileDotAt({10, 10});
    state.setTool(Tools::move);
    pointer.handlePointerDown(pointerAt({10, 10}));
    pointer.handlePointerMove(pointerAt({10.05, 10}));
    EXPECT_EQ(state.strokeStore.list()->front().second->points.front(), (Point{10, 10}));
    pointer.handlePointerMove(pointerAt({10.15, 10}));
    pointer.handlePointerUp(pointerAt({10.15, 10}, 0));
    EXPECT_NEAR(state.strokeStore.list()->front().second->points.front().x, 10.15, 1e-9);

    state.undo();
    EXPECT_EQ(state.strokeStore.list()->front().second->points.front(), (Point{10, 10}));
}

// The press at (60, 10) lies inside both texts: below spans x 0 to 100 and above spans 50 to 150.
// Only the later one in the list moves, by (10, 20), from (50, 0) to (60, 20).
TEST_F(DrawingPointerTest, MoveTakesTheTextPlacedLast) {
    const TextAnnotation below{.text = "below", .position = {0, 0}, .size = {100, 40}};
    const TextAnnotation above{.text = "above", .position = {50, 0}, .size = {100, 40}};
    state.texts = {below, above};
    state.setTool(Tools::move);
    drag({{60, 10}, {70, 30}});

    EXPECT_EQ(state.texts[0].position, (Point{0, 0}));
    EXPECT_EQ(state.texts[1].position, (Point{60, 20}));
    state.undo();
    EXPECT_EQ(state.texts[1].position, (Point{50, 0}));
}

// On the right display, at origin (1920, 0) with scale 1.5, local (100, 100) is (1920 + 150, 150)
// = (2070, 150). A local move of 10 is 15 on the desktop, so the dot goes from 2070 to 2085.
TEST_F(DrawingPointerTest, ScaledDisplayRightOfThePrimaryConvertsPositions) {
    CoordinateService coordinates;
    const OverlayCoordinates right(coordinates, testing::rightDisplay());
    DrawingPointer scaled = makePointer(right);
    state.strokeStore.addStroke(testing::dotAt({2070, 150}));
    state.setTool(Tools::move);
    scaled.handlePointerDown(pointerAt({100, 100}));
    scaled.handlePointerMove(pointerAt({110, 100}));
    scaled.handlePointerUp(pointerAt({110, 100}, 0));
    EXPECT_EQ(state.strokeStore.list()->front().second->points.front(), (Point{2085, 150}));

    state.setTool(Tools::draw);
    scaled.handlePointerDown(pointerAt({100, 100}));
    EXPECT_EQ(state.activeStroke->points.front(), (Point{2070, 150}));
}

// With a capture mode entered, the press goes to the selection. No stroke starts and stroke
// tracking is not begun.
TEST_F(DrawingPointerTest, CaptureModesTakeThePressBeforeAnyTool) {
    state.setTool(Tools::draw);
    state.captureModes.enter(state.captureModes.begin(CaptureMode::screenshot));
    pointer.handlePointerDown(pointerAt({0, 0}));
    EXPECT_EQ(selectionPresses, 1);
    EXPECT_FALSE(state.activeStroke);
    EXPECT_EQ(trackingStarts, 0);
}

// Cancelling a draw stroke still files it. Cancelling an erase at (0, 0) commits the erase of that
// stroke, and undo brings it back.
TEST_F(DrawingPointerTest, CancelKeepsTheStrokeAndCommitsTheErase) {
    state.setTool(Tools::draw);
    pointer.handlePointerDown(pointerAt({0, 0}));
    pointer.handlePointerCancel({});
    EXPECT_EQ(state.strokeStore.size(), 1u);

    state.setTool(Tools::erase);
    pointer.handlePointerDown(pointerAt({0, 0}));
    pointer.handlePointerCancel({});
    EXPECT_EQ(state.strokeStore.size(), 0u);
    state.undo();
    EXPECT_EQ(state.strokeStore.size(), 1u);
}

}  // namespace
}  // namespace quorvel
