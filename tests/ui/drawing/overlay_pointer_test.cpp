/*
 * Tests how a single drawing overlay turns Qt mouse and key events on its annotation layer into
 * changes of the shared annotation state: strokes filed, dropped or undone, and cursor tracking
 * restarted on each drawing press. The fixture connects a fake host to the window manager through
 * a messenger pair and answers the display query with the left display. It then builds the overlay
 * and paints it before any test body runs. The activation subclass also makes the overlay the
 * active window and selects the draw tool in SetUp.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <memory>
#include <string>

#include "engine/channels/messenger_pair.h"
#include "engine/qt/qt_task_runner.h"
#include "fake_host.h"
#include "overlay_input_rig.h"
#include "overlay_rig.h"
#include "services/annotation_state.h"
#include "services/coordinate_service.h"
#include "services/cursor_watch_source.h"
#include "services/hotkey_service.h"
#include "services/window_manager_service.h"
#include "windows/drawing/annotation_layer.h"
#include "windows/drawing/drawing_window.h"

namespace quorvel {
namespace {

using testing::CountingCursorWatch;
using testing::processEventsUntil;

// One overlay on the left display, with real Qt mouse events on its layer.
class OverlayPointerTest : public ::testing::Test {
  protected:
    // Members are built in declaration order: runner before messengers, and messengers before host
    // and windows, which take its ends. cursorWatch comes before windows, so the lambda's
    // reference points at a built object.
    OverlayPointerTest()
        : messengers(runner),
          host(messengers.host()),
          windows(messengers.application(),
                  [this]() -> CursorWatchSource& { return cursorWatch; }) {
        // The reply is registered before the overlay exists, so its display query finds an answer.
        host.reply("getDisplays", engine::EncodableList{testing::displayMap(
                                      testing::kLeftId, testing::kLeftBounds, 96.0, true)});
        overlay = std::make_unique<DrawingWindow>(
            windows, 0, testing::leftDisplay(), DrawingWindowServices{state, coordinates, hotkeys},
            testing::quickTiming());
        testing::OverlayRig::showAndPaint(*overlay);
        // Null if the overlay has no AnnotationLayer child; each test asserts it before use.
        layer = overlay->findChild<AnnotationLayer*>();
    }
    ~OverlayPointerTest() override {
        // The destructor body runs before any member is destroyed. Deleting the overlay first and
        // then running the loop for 50 ms lets pending replies and start-up loops finish while the
        // services they resume into still exist.
        overlay.reset();
        processEventsUntil([] { return false; }, 50);
    }

    void send(QEvent::Type type, QPointF position, Qt::MouseButton button, Qt::MouseButtons buttons,
              std::uint32_t timestamp = 0) {
        // The timestamp is set on the event; a drawing press hands it to the cursor watch as the
        // discard bound.
        testing::sendMouse(*layer, type, position, button, buttons, timestamp);
    }
    void press(QPointF p, std::uint32_t timestamp = 0) {
        send(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, timestamp);
    }
    // A move carries LeftButton as the held button, as during a drag.
    void move(QPointF p) { send(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton); }
    void release(QPointF p) { send(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton); }

    engine::QtTaskRunner runner;
    engine::MessengerPair messengers;
    testing::FakeHost host;
    CountingCursorWatch cursorWatch;
    WindowManagerService windows;
    AnnotationState state;
    CoordinateService coordinates;
    HotkeyService hotkeys{state};
    std::unique_ptr<DrawingWindow> overlay;
    AnnotationLayer* layer = nullptr;
};

TEST_F(OverlayPointerTest, MouseDragOnTheLayerFilesOneStroke) {
    ASSERT_NE(layer, nullptr);
    state.setTool(Tools::draw);
    press({10, 10});
    move({20, 15});
    move({30, 20});
    release({30, 20});

    ASSERT_EQ(state.strokeStore.size(), 1u);
    // The stroke's last point equals the release position, here (30, 20).
    EXPECT_EQ(state.strokeStore.list()->front().second->points.back(), (Point{30, 20}));
    EXPECT_TRUE(state.canUndo());
}

TEST_F(OverlayPointerTest, EveryDrawingPressKeepsTrackingAndDropsWhatCameBeforeIt) {
    ASSERT_NE(layer, nullptr);
    state.setTool(Tools::draw);
    // Timestamps 1000 and 2500 appear verbatim after each "discard" in the expected call log.
    press({10, 10}, 1000);
    release({10, 10});
    press({40, 10}, 2500);
    release({40, 10});
    // Starting finds tracking running and leaves it; nothing stops it.
    EXPECT_EQ(cursorWatch.calls, "start discard 1000 start discard 2500 ");
}

TEST_F(OverlayPointerTest, ToolChangeMidStrokeDiscardsIt) {
    ASSERT_NE(layer, nullptr);
    state.setTool(Tools::draw);
    press({10, 10});
    move({50, 50});
    // The tool changes while the button is still down, before the release could file the stroke.
    state.setTool(Tools::line);
    release({50, 50});

    EXPECT_FALSE(state.activeStroke);
    EXPECT_EQ(state.strokeStore.size(), 0u);
    EXPECT_FALSE(state.canUndo());
}

TEST_F(OverlayPointerTest, CtrlZUndoesAndCtrlShiftZRedoes) {
    ASSERT_NE(layer, nullptr);
    state.setTool(Tools::draw);
    press({10, 10});
    release({10, 10});
    const auto key = [this](Qt::KeyboardModifiers modifiers, bool autoRepeat = false) {
        QKeyEvent event(QEvent::KeyPress, Qt::Key_Z, modifiers, QString(), autoRepeat);
        // The keys go to the overlay window, not the layer.
        QCoreApplication::sendEvent(overlay.get(), &event);
    };

    key(Qt::ControlModifier);
    EXPECT_EQ(state.strokeStore.size(), 0u);
    // Shift added to Ctrl+Z redoes, refiling the stroke.
    key(Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(state.strokeStore.size(), 1u);
    // A held key acts once; Z alone is no undo.
    key(Qt::ControlModifier, true);
    key(Qt::NoModifier);
    EXPECT_EQ(state.strokeStore.size(), 1u);
}

// The overlay is the active window; then another window is brought up and activated.
class OverlayActivationTest : public OverlayPointerTest {
  protected:
    void SetUp() override {
        ASSERT_NE(layer, nullptr);
        // qWaitForWindowActive fails the setup if the window system never activates the overlay.
        overlay->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(overlay.get()));
        state.setTool(Tools::draw);
    }

    void activateAnotherWindow() {
        // A plain top-level widget; activating it takes activation away from the overlay.
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    }

    QWidget other;
};

// Another window taking the pointer mid-stroke (a grab, a window brought up) means the
// release never comes: the stroke is filed as a cancel files it, as one undo step.
TEST_F(OverlayActivationTest, LosingThePointerMidStrokeFilesTheStrokeAsACancelDoes) {
    QTest::mousePress(layer, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseMove(layer, QPoint(40, 30));
    // A real QTest press and move leave a stroke in progress before activation moves away.
    ASSERT_TRUE(state.activeStroke);

    activateAnotherWindow();
    EXPECT_FALSE(state.activeStroke);
    ASSERT_EQ(state.strokeStore.size(), 1u);
    EXPECT_TRUE(state.canUndo());
}

TEST_F(OverlayActivationTest, LosingActivationWithoutAPressHereLeavesOtherGesturesAlone) {
    // A stroke another overlay is drawing: the state is shared.
    state.activeStroke = std::make_shared<Stroke>(testing::dotAt({5, 5}));
    state.strokeStartTool = Tools::draw;

    activateAnotherWindow();
    // This overlay saw no press, so it leaves the shared in-progress stroke as it is and files
    // nothing.
    EXPECT_TRUE(state.activeStroke);
    EXPECT_EQ(state.strokeStore.size(), 0u);
}

}  // namespace
}  // namespace quorvel
