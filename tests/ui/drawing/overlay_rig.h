#pragma once

#include <gtest/gtest.h>

#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/channels/messenger_pair.h"
#include "engine/qt/qt_task_runner.h"
#include "fake_host.h"
#include "models/annotation.h"
#include "services/annotation_state.h"
#include "services/coordinate_service.h"
#include "services/display_info.h"
#include "services/hotkey_service.h"
#include "services/window_manager_service.h"
#include "windows/drawing/annotation_layer.h"
#include "windows/drawing/drawing_window.h"

namespace quorvel::testing {

// The two displays of two_screens.json as the host reports them: the left one at
// 96 DPI, the right one at (1920, 0) with scale 1.5.
inline constexpr std::int64_t kLeftId = 0x10001;
inline constexpr std::int64_t kRightId = 0x10002;
inline const Rect kLeftBounds = Rect::fromLTWH(0, 0, 1920, 1080);
inline const Rect kRightBounds = Rect::fromLTWH(1920, 0, 1536, 1152);

inline DisplayInfo displayRecord(std::int64_t id, const Rect& bounds, double dpi) {
    DisplayInfo display;
    display.id = id;
    display.bounds = bounds;
    display.workArea = bounds;
    display.dpiX = dpi;
    display.dpiY = dpi;
    return display;
}
inline DisplayInfo leftDisplay() {
    return displayRecord(kLeftId, kLeftBounds, 96.0);
}
inline DisplayInfo rightDisplay() {
    return displayRecord(kRightId, kRightBounds, 144.0);
}

// Short waits, so that a start-up that never succeeds gives up within a second.
inline OverlayStartupTiming quickTiming() {
    using std::chrono::milliseconds;
    return {.showAttempts = 10,
            .showInterval = milliseconds(5),
            .finalizeAttempts = 10,
            .finalizeStep = milliseconds(1),
            .registerAttempts = 20,
            .registerInterval = milliseconds(5)};
}

// Counts the paints of one widget.
class PaintCounter : public QObject {
  public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
    int paints = 0;
};

// A dot of the given colour around a point in virtual-desktop pixels.
inline Stroke dotAt(Point point, Color color = Color(0xFFFF0000)) {
    return Stroke{.tool = Tools::draw,
                  .color = color,
                  .strokeWidth = 12.0,
                  .points = {point, point + Point{1, 1}},
                  .pressures = {0.5, 0.5}};
}

// A mouse event as Qt delivers it to `target`, at a position in its pixels.
inline void sendMouse(QWidget& target, QEvent::Type type, QPointF position, Qt::MouseButton button,
                      Qt::MouseButtons buttons, std::uint32_t timestamp = 0) {
    QMouseEvent event(type, position, target.mapToGlobal(position), button, buttons,
                      Qt::NoModifier);
    event.setTimestamp(timestamp);
    QCoreApplication::sendEvent(&target, &event);
}

// The host, the window-manager gateway and the shared state the overlays use.
class OverlayRig {
  public:
    OverlayRig() : messengers(runner), host(messengers.host()), windows(messengers.application()) {
        host.reply("getDisplays",
                   engine::EncodableList{displayMap(kLeftId, kLeftBounds, 96.0, true),
                                         displayMap(kRightId, kRightBounds, 144.0)});
    }

    // Replies already on their way resume their waiters from the event loop, and the
    // start-up loops of deleted overlays end at their next wake-up: both must run
    // while the services they resume into are still alive.
    ~OverlayRig() {
        processEventsUntil([] { return false; }, 50);
    }
    OverlayRig(const OverlayRig&) = delete;
    OverlayRig& operator=(const OverlayRig&) = delete;

    void startMonitoring() {
        windows.startMonitoring();
        processEventsUntil([this] { return host.hasWindowEventListener(); });
    }

    // The host reports the overlay window of a display (index from 0).
    void reportOverlayWindow(std::int64_t hwnd, int displayIndex) {
        host.sendWindowEvent(
            windowEvent("created", hwnd,
                        "Secondary Window (Display " + std::to_string(displayIndex + 1) + ")"));
        processEventsUntil([this, displayIndex] {
            return windows.getDrawingWindowByDisplayIndex(displayIndex).has_value();
        });
    }

    std::unique_ptr<DrawingWindow> makeOverlay(int displayIndex,
                                               std::optional<DisplayInfo> displayInfo) {
        return std::make_unique<DrawingWindow>(windows, displayIndex, std::move(displayInfo),
                                               DrawingWindowServices{state, coordinates, hotkeys},
                                               quickTiming());
    }

    // Shows the overlay and waits for its first frame to be on screen.
    static void showAndPaint(DrawingWindow& overlay) {
        overlay.show();
        processEventsUntil([&overlay] { return overlay.isVisible(); });
        QCoreApplication::processEvents();
    }

    engine::QtTaskRunner runner;
    engine::MessengerPair messengers;
    FakeHost host;
    WindowManagerService windows;
    AnnotationState state;
    CoordinateService coordinates;
    HotkeyService hotkeys{state};
};

// An overlay on each display, both registered with their host windows.
class TwoOverlaysFixture : public ::testing::Test {
  protected:
    static constexpr std::int64_t kLeftWindow = 0x3001;
    static constexpr std::int64_t kRightWindow = 0x3002;

    void SetUp() override {
        rig.startMonitoring();
        rig.reportOverlayWindow(kLeftWindow, 0);
        rig.reportOverlayWindow(kRightWindow, 1);
        left = rig.makeOverlay(0, leftDisplay());
        right = rig.makeOverlay(1, rightDisplay());
        rig.showAndPaint(*left);
        rig.showAndPaint(*right);
        ASSERT_TRUE(processEventsUntil(
            [this] { return left->registeredDisplayId() && right->registeredDisplayId(); }));
    }

    OverlayRig rig;
    std::unique_ptr<DrawingWindow> left;
    std::unique_ptr<DrawingWindow> right;
};

// One overlay of a rig, shown, with its annotation layer, for the length of a test.
struct ShownOverlay {
    ShownOverlay(OverlayRig& rig, int displayIndex, DisplayInfo display)
        : window(rig.makeOverlay(displayIndex, std::move(display))) {
        OverlayRig::showAndPaint(*window);
        layer = window->findChild<AnnotationLayer*>();
    }
    // The start-up loops end at their next wake-up while the rig is alive.
    ~ShownOverlay() {
        window.reset();
        processEventsUntil([] { return false; }, 50);
    }
    ShownOverlay(const ShownOverlay&) = delete;
    ShownOverlay& operator=(const ShownOverlay&) = delete;

    std::unique_ptr<DrawingWindow> window;
    AnnotationLayer* layer = nullptr;
};

}  // namespace quorvel::testing
