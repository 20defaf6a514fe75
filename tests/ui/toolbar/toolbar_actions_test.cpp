// Tool selection and the overlays' passthrough, Clear All, Exit and dragging.

#include <gmock/gmock.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTest>

#include "toolbar_fixture.h"
#include "windows/toolbar/drag_to_move_area.h"
#include "windows/toolbar/hover_area.h"

namespace quorvel::testing {
namespace {

using engine::EncodableMap;
using engine::EncodableValue;

// Fixture for tests that need a live toolbar with both overlays known: SetUp announces the
// windows, builds the toolbar, then blocks until both overlays let the mouse through, so each test
// starts with the cursor tool in effect.
class ToolbarSelectionTest : public ToolbarTest {
  protected:
    // The windows are announced before the toolbar is built, so the toolbar can learn its handle
    // at once; the drag test below builds it first to see the case where no handle is known yet.
    void SetUp() override {
        announceWindows();
        makeToolbar();
        // After the first frame every overlay lets the mouse through.
        waitForPassthrough(true);
    }

    // Until both overlays' last passthrough call asks for `expected`.
    void waitForPassthrough(bool expected) {
        // ASSERT_TRUE inside a void helper returns only from the helper, so a caller that must
        // stop on failure relies on gtest's fatal-failure state rather than on this return.
        ASSERT_TRUE(processEventsUntil([&] {
            const auto first = passthroughOf(kOverlay1);
            const auto second = passthroughOf(kOverlay2);
            // Only the newest call per overlay counts, so earlier calls with the opposite value do
            // no harm; an overlay with no calls yet never matches.
            return !first.empty() && first.back() == expected && !second.empty() &&
                   second.back() == expected;
        })) << "passthrough never became "
            << expected;
    }

    // Counts calls to every window together, so tests use it as a baseline before an action and
    // wait for the total to grow past it.
    std::size_t passthroughCalls() const {
        return host.callsOf("setWindowMousePassthrough").size();
    }
};

TEST_F(ToolbarSelectionTest, ADrawingToolMakesTheOverlaysTakeTheMouseAndTheCursorGivesItBack) {
    tap("Draw");
    EXPECT_EQ(state.currentTool(), Tools::draw);
    EXPECT_EQ(toolbar->selectedTool(), Tools::draw);
    waitForPassthrough(false);
    waitForCalls("activateWindow", 1);
    // The arguments must be a map holding an int32 under "hwnd"; any other variant type makes
    // std::get throw, which fails the test.
    EXPECT_EQ(
        std::get<std::int32_t>(std::get<EncodableMap>(host.callsOf("activateWindow")[0].arguments)
                                   .at(EncodableValue("hwnd"))),
        kOverlay2)
        << "the overlay with the largest handle is activated";

    tap("Cursor");
    EXPECT_EQ(state.currentTool(), Tools::cursor);
    // The cursor is the resting state, so the toolbar reports no selected tool rather than
    // Tools::cursor.
    EXPECT_EQ(toolbar->selectedTool(), std::nullopt);
    waitForPassthrough(true);
}

TEST_F(ToolbarSelectionTest, EveryToolButtonSelectsItsTool) {
    const std::pair<const char*, Tools> buttonsAndTools[] = {
        {"Draw", Tools::draw},     {"Line", Tools::line},  {"Shapes", Tools::shapes},
        {"Arrows", Tools::arrows}, {"Text", Tools::text},  {"Highlight", Tools::hightlight},
        {"Move", Tools::move},     {"Erase", Tools::erase}};
    for (const auto& [name, tool] : buttonsAndTools) {
        tap(name);
        EXPECT_EQ(state.currentTool(), tool) << name;
        // The reference form of dynamic_cast throws std::bad_cast if the entry is not a
        // ToolButton, failing the test instead of reading a wrong type.
        EXPECT_TRUE(dynamic_cast<ToolButton&>(entry(name)).isSelected()) << name;
        EXPECT_FALSE(dynamic_cast<ToolButton&>(entry("Cursor")).isSelected()) << name;
    }
}

TEST_F(ToolbarSelectionTest, TappingTheSelectedToolGoesBackToTheCursorAndClosesTheCard) {
    tap("Draw");
    // Opens the card by setting the state directly, so the second tap is tested for closing a card
    // it did not open.
    state.toolOptionsVisible = true;
    tap("Draw");
    EXPECT_EQ(state.currentTool(), Tools::cursor);
    EXPECT_EQ(toolbar->selectedTool(), std::nullopt);
    EXPECT_FALSE(state.toolOptionsVisible());
    waitForPassthrough(true);

    // Reselecting after the cursor leaves the card closed: only the dropdown opens it.
    tap("Draw");
    EXPECT_EQ(state.currentTool(), Tools::draw);
    EXPECT_FALSE(state.toolOptionsVisible()) << "the button itself never opens the card";
}

TEST_F(ToolbarSelectionTest, TheDropdownSelectsItsToolAndOpensOrClosesTheCard) {
    tap("Line");
    tapDropdown("Draw");
    EXPECT_EQ(state.currentTool(), Tools::draw);
    EXPECT_TRUE(state.toolOptionsVisible());
    waitForPassthrough(false);

    // Repeated dropdown taps on the already selected tool toggle the card and keep the tool
    // unchanged.
    tapDropdown("Draw");
    EXPECT_FALSE(state.toolOptionsVisible());
    tapDropdown("Draw");
    EXPECT_TRUE(state.toolOptionsVisible());
    EXPECT_EQ(state.currentTool(), Tools::draw);

    tap("Erase");
    EXPECT_FALSE(state.toolOptionsVisible()) << "another tool closes the open card";
    EXPECT_EQ(state.currentTool(), Tools::erase);
}

TEST_F(ToolbarSelectionTest, TheCursorTapRepeatsItsNotificationsAndClosesTextInput) {
    int toolNotifications = 0;
    // Counts every change notification of the current tool during the tap that follows.
    state.currentTool.addListener([&] { ++toolNotifications; });
    const bool hideTextInput = state.hideTextInput();
    const std::size_t before = passthroughCalls();

    tap("Cursor");
    // Tapping the cursor while it is already current still passes through another value and back,
    // so listeners hear at least two changes.
    EXPECT_GE(toolNotifications, 2) << "through none and back to the cursor";
    EXPECT_EQ(state.currentTool(), Tools::cursor);
    // Compared with the value read before the tap, so the check holds whichever way the flag
    // started.
    EXPECT_NE(state.hideTextInput(), hideTextInput);
    // The tool ends where it began, yet two more passthrough calls must be sent, matching the two
    // overlays.
    waitForCalls("setWindowMousePassthrough", before + 2);
    waitForPassthrough(true);
}

TEST_F(ToolbarSelectionTest, AToolSetElsewhereShowsOnTheButtonsAndTheOverlays) {
    state.setTool(Tools::arrows);
    EXPECT_EQ(toolbar->selectedTool(), Tools::arrows);
    waitForPassthrough(false);
    state.setTool(Tools::cursor);
    EXPECT_EQ(toolbar->selectedTool(), std::nullopt);
    waitForPassthrough(true);
}

TEST_F(ToolbarSelectionTest, WhileRecordingTheScreenshotEntryStopsTheRecording) {
    tap("Draw");
    auto& screenshot = dynamic_cast<ToolButton&>(entry("Screenshot"));
    EXPECT_FALSE(screenshot.isSelected());
    // A recording given a start time, a 10 by 10 area and an output path switches the screenshot
    // entry to its stop role.
    state.captureModes.startRecording(
        {QDateTime::currentDateTime(), Rect{0, 0, 10, 10}, "/tmp/a.mp4"});
    EXPECT_EQ(screenshot.tooltipText(), "Stop Recording");
    // Selected while Draw remains the current tool, so recording overrides the usual one-selection
    // rule.
    EXPECT_TRUE(screenshot.isSelected()) << "whatever tool is selected";
    state.captureModes.stopRecording();
    EXPECT_EQ(screenshot.tooltipText(), "Screenshot");
}

TEST_F(ToolbarSelectionTest, ClearAllEmptiesTheDocumentAsOneUndoableStep) {
    state.strokeStore.addStroke(Stroke{.points = {{1, 1}, {5, 5}}});
    state.texts.push_back(TextAnnotation{});
    tap("Clear All");
    EXPECT_TRUE(state.strokeStore.list()->empty());
    EXPECT_TRUE(state.texts.empty());
    // Both the strokes and the texts come back with a single undo, so Clear All records one step,
    // not one per kind.
    EXPECT_TRUE(state.canUndo());
    state.undo();
    EXPECT_EQ(state.strokeStore.list()->size(), 1u);
    EXPECT_EQ(state.texts.size(), 1u);
}

// --- The end of the process ---

TEST_F(ToolbarSelectionTest, ExitEndsTheProcessWithCodeZero) {
    tap("Exit");
    EXPECT_THAT(exitCodes, ::testing::ElementsAre(0));
}

TEST_F(ToolbarSelectionTest, OnlyTheToolbarWindowsDestructionEndsTheProcess) {
    ASSERT_TRUE(processEventsUntil([this] { return toolbar->toolbarHwnd().has_value(); }));
    // An overlay's destruction and a toolbar move both arrive before the check, so neither may end
    // the process.
    host.sendWindowEvent(windowEvent("destroyed", kOverlay1, "Secondary Window (Display 1)"));
    host.sendWindowEvent(windowEvent("moved", kToolbar, "Quorvel Toolbar"));
    // The drawing-window count falling to 1 shows the overlay's destruction was handled; the extra
    // processEvents lets anything it queued run before exitCodes is read.
    ASSERT_TRUE(processEventsUntil([this] { return service.getDrawingWindows().size() == 1; }));
    QApplication::processEvents();
    EXPECT_TRUE(exitCodes.empty());

    host.sendWindowEvent(windowEvent("destroyed", kToolbar, "Quorvel Toolbar"));
    ASSERT_TRUE(processEventsUntil([this] { return !exitCodes.empty(); }));
    EXPECT_THAT(exitCodes, ::testing::ElementsAre(0));
}

// Built without the fixture: the callback receives the exit code the delegate would end the
// process with.
TEST(ToolbarWindowDelegateTest, TheWindowGoingEndsTheProcessWithCodeZero) {
    std::vector<int> codes;
    ToolbarWindowDelegate delegate([&codes](int code) { codes.push_back(code); });
    delegate.onWindowDestroyed();
    EXPECT_THAT(codes, ::testing::ElementsAre(0));
}

// --- Dragging ---

void pressOn(QWidget* widget, QPoint at,
             const QPointingDevice* device = QPointingDevice::primaryPointingDevice()) {
    // Local and window positions are both `at` and the global one is mapped from the widget; the
    // device decides whether the press counts as mouse or pen.
    QMouseEvent press(QEvent::MouseButtonPress, at, at, widget->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier, device);
    // sendEvent delivers synchronously, so the press is handled before the next line; the host
    // call itself may still arrive later, hence the waits.
    QApplication::sendEvent(widget, &press);
}

TEST_F(ToolbarTest, APressOnTheBackgroundDragsTheToolbarWindow) {
    makeToolbar();
    // Before the handle is known the host gets an empty map.
    pressOn(toolbar->dragArea(), QPoint(2, 2));
    waitForCalls("startDragging", 1);
    // Made before announceWindows, so no handle is known and the host receives an empty map
    // instead of none.
    EXPECT_EQ(host.callsOf("startDragging")[0].arguments, EncodableValue(EncodableMap{}));

    announceWindows();
    ASSERT_TRUE(processEventsUntil([this] { return toolbar->toolbarHwnd().has_value(); }));
    pressOn(toolbar->dragArea(), QPoint(2, 2));
    waitForCalls("startDragging", 2);
    EXPECT_EQ(host.callsOf("startDragging")[1].arguments,
              EncodableValue(EncodableMap{{"hwnd", static_cast<std::int32_t>(kToolbar)}}));
}

TEST_F(ToolbarTest, APenPressStartsThePenDrag) {
    // Stylus device with a pen pointer, position capability, one touch point and two buttons; only
    // the device differs from the mouse press.
    const QPointingDevice pen("pen", 42, QInputDevice::DeviceType::Stylus,
                              QPointingDevice::PointerType::Pen, QInputDevice::Capability::Position,
                              1, 2);
    announceWindows();
    makeToolbar();
    ASSERT_TRUE(processEventsUntil([this] { return toolbar->toolbarHwnd().has_value(); }));
    pressOn(toolbar->dragArea(), QPoint(2, 2), &pen);
    waitForCalls("startStylusDragging", 1);
    EXPECT_EQ(host.callsOf("startStylusDragging")[0].arguments,
              EncodableValue(EncodableMap{{"hwnd", static_cast<std::int32_t>(kToolbar)}}));
    // A pen press takes only the stylus route, never both.
    EXPECT_TRUE(host.callsOf("startDragging").empty());
}

TEST_F(ToolbarTest, AFailedDragIsLogged) {
    // Makes the host answer startDragging with this error code and message.
    host.fail("startDragging", "NO_FOREGROUND_WINDOW", "No foreground window to drag");
    makeToolbar();
    ::testing::internal::CaptureStdout();
    pressOn(toolbar->dragArea(), QPoint(2, 2));
    waitForCalls("startDragging", 1);
    // A predicate that never holds just pumps events for the given limit of 100, letting the
    // failed reply be handled and logged before the output is read.
    processEventsUntil([] { return false; }, 100);
    EXPECT_THAT(::testing::internal::GetCapturedStdout(),
                ::testing::HasSubstr("[DragToMoveArea] Failed to start dragging: No foreground "
                                     "window to drag\n"));
}

TEST_F(ToolbarSelectionTest, ButtonsTakeNoKeyboardFocusSoSpaceCannotPressThem) {
    toolbar->activateWindow();
    // Key events reach focus widgets only in an active window, so the check waits for activation
    // first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(toolbar.get()));
    GlyphButton* draw = dynamic_cast<ToolButton&>(entry("Draw")).mainPart();
    QTest::mouseClick(draw, Qt::LeftButton);
    EXPECT_EQ(state.currentTool(), Tools::draw);
    EXPECT_FALSE(draw->hasFocus());

    QWidget* focused = QApplication::focusWidget();
    // Space goes to whatever holds focus, or to the toolbar if nothing does; either way the tool
    // must stay Draw.
    QTest::keyClick(focused ? focused : toolbar.get(), Qt::Key_Space);
    EXPECT_EQ(state.currentTool(), Tools::draw) << "Space pressed the button again";
}

// The pointer over the background tints it; over a button it is over the button only.
TEST_F(ToolbarTest, TheHoverTintShowsOnlyWhereThePointerIsOverTheBackground) {
    makeToolbar();
    // Sizing the window to its content makes the rendered image match the laid-out toolbar.
    toolbar->resize(toolbar->content()->size());
    auto* background = toolbar->findChild<HoverArea*>();
    // Lightness reaches 255 only for pure white, so any darker pixel at (2, 2) counts as tinted.
    const auto tinted = [this] { return QColor(render().pixel(2, 2)).lightness() < 255; };
    const auto cursorChecks = [this] { return host.callsOf("isSystemCursorVisible").size(); };
    // x = 8 + 32 + 2 = 42 and y = 24, a point the test takes to lie in the gap after the Cursor
    // button.
    const QPoint gapAfterCursor(8 + 32 + 2, 24);
    // Maps a point inside the Draw entry into toolbar coordinates so mouseMove lands on the
    // button.
    const QPoint onDraw = entry("Draw").mapTo(toolbar.get(), QPoint(10, 16));
    ASSERT_FALSE(tinted());

    QTest::mouseMove(toolbar.get(), gapAfterCursor);
    ASSERT_TRUE(processEventsUntil([&] { return background->isHovered(); }));
    EXPECT_TRUE(tinted());

    QTest::mouseMove(toolbar.get(), onDraw);
    ASSERT_TRUE(processEventsUntil([&] { return !background->isHovered(); }));
    EXPECT_FALSE(tinted());

    // Back on the background counts as entering it: the system cursor is checked.
    const std::size_t checksBefore = cursorChecks();
    QTest::mouseMove(toolbar.get(), QPoint(3, 3));
    ASSERT_TRUE(processEventsUntil([&] { return background->isHovered(); }));
    // One more visibility check than before shows that re-entering from a button counts as a fresh
    // entry.
    waitForCalls("isSystemCursorVisible", checksBefore + 1);
}

}  // namespace
}  // namespace quorvel::testing
