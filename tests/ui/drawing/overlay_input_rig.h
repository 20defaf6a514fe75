/*
 * Builds overlays wired to every outside input: host window events, pen samples from the fake
 * stylus host, and system-wide mouse events from a counting fake. All services are built over one
 * messenger pair on a Qt task runner and share one AnnotationState. addOverlay shows an overlay
 * and reports its host window, then waits until the pointer dispatch can route samples to it. pen
 * and systemMouse inject one event each and then settle the event loop, so a test can check state
 * right after.
 */
#pragma once

#include <QCoreApplication>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/channels/messenger_pair.h"
#include "engine/qt/qt_task_runner.h"
#include "fake_host.h"
#include "fake_stylus_host.h"
#include "overlay_rig.h"
#include "services/annotation_state.h"
#include "services/coordinate_service.h"
#include "services/cursor_watch_source.h"
#include "services/hotkey_service.h"
#include "services/pointer_dispatch_service.h"
#include "services/stylus_event_service.h"
#include "services/window_manager_service.h"
#include "windows/drawing/drawing_window.h"

namespace quorvel::testing {

// System-wide mouse tracking that records how it was started, stopped and cleared,
// and reports the events a test gives it.
class CountingCursorWatch : public CursorWatchSource {
  public:
    // Each call is appended to `calls` as a word, such as "start " or "discard 42 ", so a test can
    // compare the whole sequence as one string.
    bool start() override {
        calls += "start ";
        return true;
    }
    bool stop() override {
        calls += "stop ";
        return true;
    }
    void discardEventsUntil(std::uint32_t time) override {
        calls += "discard " + std::to_string(time) + " ";
    }
    std::string getLastError() override { return {}; }
    Broadcast<CursorWatchEvent>& events() override { return _events; }

    void report(CursorWatchEventType type, double x, double y) {
        // The fourth field is 0 for move events and 1 for every other type.
        _events.add(CursorWatchEvent{type, x, y, type == CursorWatchEventType::move ? 0 : 1});
    }

    std::string calls;

  private:
    Broadcast<CursorWatchEvent> _events;
};

// Overlays with everything that reaches them from outside: the host's window events
// and pen samples, and the system-wide mouse. They share one editing state.
class OverlayInputRig {
  public:
    // Members are built in declaration order, so runner and messengers exist before the hosts and
    // services that use them. The window service gets the cursor watch through a lambda rather
    // than a direct reference.
    OverlayInputRig()
        : messengers(runner),
          host(messengers.host()),
          stylusHost(messengers.host()),
          windows(messengers.application(), [this]() -> CursorWatchSource& { return cursorWatch; }),
          stylus(messengers.application()) {
        // The display list has to be answered before monitoring starts, because starting queries
        // it; the right display is reported at 144 against the left's 96.
        host.reply("getDisplays",
                   engine::EncodableList{displayMap(kLeftId, kLeftBounds, 96.0, true),
                                         displayMap(kRightId, kRightBounds, 144.0)});
        windows.startMonitoring();
        // Waits until the window service is listening, so window events sent later are not lost.
        processEventsUntil([this] { return host.hasWindowEventListener(); });
    }
    ~OverlayInputRig() {
        // Overlays are destroyed in the destructor body, while every service still exists, and the
        // wait lets their queued work run against live services.
        overlays.clear();
        processEventsUntil([] { return false; }, 50);
    }
    OverlayInputRig(const OverlayInputRig&) = delete;
    OverlayInputRig& operator=(const OverlayInputRig&) = delete;

    // An overlay of the display, shown, with its host window reported and known to the
    // pen dispatch.
    DrawingWindow& addOverlay(int displayIndex, std::optional<DisplayInfo> display,
                              std::int64_t hwnd) {
        overlays.push_back(std::make_unique<DrawingWindow>(
            windows, displayIndex, std::move(display),
            DrawingWindowServices{state, coordinates, hotkeys, &stylus, &dispatch}, quickTiming()));
        DrawingWindow& overlay = *overlays.back();
        OverlayRig::showAndPaint(overlay);
        host.sendWindowEvent(
            windowEvent("created", hwnd,
                        "Secondary Window (Display " + std::to_string(displayIndex + 1) + ")"));
        StylusPointerEvent probe{.targetWindow = StylusTargetWindow::secondary, .targetHwnd = hwnd};
        // Returns only once the dispatch maps this handle to a view and the stylus host has a
        // listener, so the first pen sample reaches the overlay.
        processEventsUntil([&] { return dispatch.viewFor(probe) && stylusHost.hasListener(); });
        return overlay;
    }

    // Lets every queued delivery run.
    static void settle() {
        // A delivery can queue another, so one round of processEvents is not always enough; five
        // rounds let such chains finish.
        for (int round = 0; round < 5; ++round) QCoreApplication::processEvents();
    }

    void pen(const engine::EncodableMap& sample) {
        stylusHost.send(sample);
        settle();
    }
    void systemMouse(CursorWatchEventType type, double x, double y) {
        cursorWatch.report(type, x, y);
        settle();
    }

    std::vector<Point> activePoints() const {
        // Returns an empty list when no stroke is in progress.
        return state.activeStroke ? state.activeStroke->points : std::vector<Point>{};
    }

    engine::QtTaskRunner runner;
    engine::MessengerPair messengers;
    FakeHost host;
    FakeStylusHost stylusHost;
    CountingCursorWatch cursorWatch;
    WindowManagerService windows;
    AnnotationState state;
    CoordinateService coordinates;
    HotkeyService hotkeys{state};
    StylusEventService stylus;
    PointerDispatchService dispatch;
    std::vector<std::unique_ptr<DrawingWindow>> overlays;
};

}  // namespace quorvel::testing
