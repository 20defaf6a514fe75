#pragma once

#include <QCoroTask>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "base/stream.h"
#include "engine/channels/binary_messenger.h"
#include "engine/channels/event_channel.h"
#include "engine/host_contract.h"
#include "models/geometry.h"
#include "models/window_frame.h"
#include "services/cursor_watch_source.h"
#include "services/display_info.h"
#include "services/host_channel.h"
#include "services/queued_broadcast.h"
#include "services/window_info.h"

namespace quorvel {

// A wait that ran out of time.
class TimeoutException : public DescribedError {
  public:
    TimeoutException(const std::string& message, std::chrono::milliseconds duration)
        : DescribedError(message), _duration(duration) {}

    std::chrono::milliseconds duration() const { return _duration; }

  private:
    std::chrono::milliseconds _duration;
};

struct WindowPosition {
    std::int64_t x = 0;
    std::int64_t y = 0;
};

struct WindowSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
};

// The application's one gateway to the host's window manager: the calls on the
// window-manager channel, the table of host windows seen in the window events,
// lookups of the toolbar and the overlays by title, the overlays' mouse passthrough,
// closing the image file dialog and the system-wide mouse events. UI thread only.
//
// Queries turn a host error reply into a default; actions log it and raise it
// again. Any other failure reaches the caller unchanged.
class WindowManagerService {
  public:
    // A system-wide mouse event as the overlays use it: "move", or "up" for any button
    // press or release; screen coordinates in physical pixels.
    struct CursorWatchEvent {
        std::string type;
        double x = 0.0;
        double y = 0.0;

        Point position() const { return {x, y}; }
        bool operator==(const CursorWatchEvent&) const = default;
    };

    using CursorWatchProvider = std::function<CursorWatchSource&()>;

    static constexpr std::chrono::milliseconds kWindowWaitLimit{5000};

    // The cursorwatch provider is asked once, at the first startCursorWatch.
    explicit WindowManagerService(engine::BinaryMessenger& messenger,
                                  CursorWatchProvider cursorWatch = &BoundCursorWatch::instance);
    WindowManagerService(const WindowManagerService&) = delete;
    WindowManagerService& operator=(const WindowManagerService&) = delete;

    // Subscribes to the host's window events and serves its calls; once.
    void startMonitoring();
    bool isMonitoring() const { return _isMonitoring; }

    // Every window event, after the service has processed it.
    QueuedBroadcast<WindowInfo>& windowEvents() { return _windowEvents; }
    // Passed on as the binding delivers them, which it does from the event loop: a
    // second trip through the loop would cost a wake-up for every mouse move.
    Broadcast<CursorWatchEvent>& cursorWatchEvents() { return _cursorWatchEvents; }
    // In the order of their "created" events.
    std::vector<WindowInfo> trackedWindows() const { return _trackedWindows; }
    // The toolbar's frame in physical pixels, from its events or the last refresh.
    const std::optional<WindowFrame>& cachedToolbarFrame() const { return _cachedToolbarFrame; }

    std::optional<WindowInfo> getToolbarWindow() const;
    std::vector<WindowInfo> getDrawingWindows() const;
    // The overlay with the largest handle.
    std::optional<WindowInfo> getDrawingWindow() const;
    // Falls back to the single overlay titled "Secondary Window" for index 0 only.
    std::optional<WindowInfo> getDrawingWindowByDisplayIndex(int displayIndex) const;

    // Raises TimeoutException after kWindowWaitLimit.
    QCoro::Task<WindowInfo> waitForWindowByTitle(std::string title);
    QCoro::Task<WindowInfo> waitForToolbarWindow();
    QCoro::Task<std::optional<WindowFrame>> getToolbarWindowFrame();
    // Never raises: any failure gives none.
    QCoro::Task<std::optional<Rect>> getWindowFrame(std::int64_t hwnd);
    QCoro::Task<std::optional<WindowFrame>> getWindowFrameTopLeft(std::int64_t hwnd);
    QCoro::Task<> refreshToolbarWindowFrameCache();

    // Queries: a host error gives an empty list, none, 2560 or 1440.
    QCoro::Task<std::vector<DisplayInfo>> getDisplays();
    QCoro::Task<std::optional<WindowPosition>> getWindowPosition(std::int64_t hwnd);
    QCoro::Task<std::optional<WindowSize>> getWindowSize(std::int64_t hwnd);
    QCoro::Task<double> getScreenWidth();
    QCoro::Task<double> getScreenHeight();

    // Actions: a host error is logged and raised again.
    QCoro::Task<bool> isSystemCursorVisible();
    QCoro::Task<> showWindow(std::int64_t hwnd);
    QCoro::Task<> activateWindow(std::int64_t hwnd);
    QCoro::Task<> centerWindow(std::int64_t hwnd);
    QCoro::Task<> setWindowBounds(std::int64_t hwnd, int x, int y, int width, int height);
    QCoro::Task<> setWindowSize(std::int64_t hwnd, int width, int height);
    QCoro::Task<> setWindowEffect(std::int64_t hwnd, std::string effect);
    QCoro::Task<> setAutoWindowEffect(std::int64_t hwnd);
    QCoro::Task<> finalizeWindowPosition(std::int64_t hwnd, int displayIndex);
    QCoro::Task<> setWindowMousePassthrough(std::int64_t hwnd, bool passthrough);
    QCoro::Task<> showSystemCursor();
    QCoro::Task<> hideSystemCursor();

    // The host moves its foreground window with the mouse or the pen; it answers once
    // the move has ended. The handle goes along when it is known. A host error
    // reaches the caller as PlatformException, unlogged: the caller logs it.
    QCoro::Task<> startDragging(std::optional<std::int64_t> hwnd);
    QCoro::Task<> startStylusDragging(std::optional<std::int64_t> hwnd);

    // Sets every overlay's passthrough to the opposite of `drawingToolActive`, one
    // after the other; skipped while an override is active unless forced.
    QCoro::Task<> updateDrawingWindowPassthrough(bool drawingToolActive, bool force = false);
    void beginDrawingPassthroughOverride();
    // One end cancels any number of begins.
    void endDrawingPassthroughOverride();
    bool passthroughOverrideActive() const { return _passthroughOverrideActive; }

    void setFilePickerActive(bool active);
    bool filePickerActive() const { return _filePickerActive; }
    // Up to five tries; true once the host closed a dialog.
    QCoro::Task<bool> cancelFilePicker();

    // Failures are only logged.
    void startCursorWatch();
    void stopCursorWatch();
    // At a press that begins a gesture: tracking runs afterwards, and every event
    // from up to the press (stamped at or before `pressTime`, the press itself
    // among them) is dropped, also those already on their way to the listeners.
    void startCursorWatchFrom(std::uint32_t pressTime);

  private:
    void _onWindowEvent(const engine::EncodableValue& event);
    void _trackWindow(const WindowInfo& window);
    void _updateCachedToolbarFrame(const WindowInfo& window);
    engine::EncodableValue _onHostCall(const engine::MethodCall& call);
    void _forwardCursorWatchEvent(const quorvel::CursorWatchEvent& event);

    // The host's reply; a host error is logged as "Failed to <failure>: <message>" and
    // raised again.
    QCoro::Task<engine::EncodableValue> _invokeAction(std::string method,
                                                      engine::EncodableValue arguments,
                                                      std::string failure);
    // The host's reply, or none after logging a host error.
    QCoro::Task<std::optional<engine::EncodableValue>> _invokeQuery(
        std::string method, engine::EncodableValue arguments, std::string failure);
    // The two integers of a map reply; none after a host error or for a reply that is no map.
    QCoro::Task<std::optional<std::pair<std::int64_t, std::int64_t>>> _queryIntegerPair(
        std::string method, std::int64_t hwnd, std::string failure, std::string firstKey,
        std::string secondKey);
    QCoro::Task<double> _screenDimension(std::string method, std::string failure, double fallback);

    HostChannel _channel;
    engine::EventChannel _windowEventChannel;
    CursorWatchProvider _cursorWatchProvider;
    CursorWatchSource* _cursorWatch = nullptr;
    Subscription _cursorWatchSubscription;
    std::optional<WindowFrame> _cachedToolbarFrame;
    bool _passthroughOverrideActive = false;
    bool _filePickerActive = false;
    std::vector<WindowInfo> _trackedWindows;
    bool _isMonitoring = false;
    QueuedBroadcast<WindowInfo> _windowEvents;
    Broadcast<CursorWatchEvent> _cursorWatchEvents;
};

}  // namespace quorvel
