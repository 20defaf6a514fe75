/*
 * Drives one overlay's host window through start-up as separate coroutines, each polling the
 * window service for the window of this display index. Each coroutine holds a QPointer to the
 * object and returns right after an await if the object has been destroyed, so no member is
 * touched after deletion. Showing, position finalizing and registration each retry with their own
 * counts and waits from the timing struct and report success through a signal. Failures end in log
 * lines, except in registerWindowWithService, which lets service errors pass to its caller.
 */
#include "windows/drawing/overlay_startup.h"

#include <QCoroTimer>
#include <QPointer>
#include <exception>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/log.h"
#include "services/coordinate_service.h"
#include "services/window_info.h"
#include "services/window_manager_service.h"
#include "utils/detached_task.h"
#include "windows/drawing/overlay_coordinates.h"

namespace quorvel {
namespace {

const LogTag log("[DrawingWindow]");

// An absent record is logged as "null".
std::string recordText(const std::optional<WindowInfo>& window) {
    return window ? window->toString() : "null";
}

// Joins the records' own texts inside brackets, as "[a, b]"; an empty list gives "[]".
std::string listText(const std::vector<WindowInfo>& windows) {
    std::string text = "[";
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (i > 0) text += ", ";
        text += windows[i].toString();
    }
    return text + "]";
}

}  // namespace

OverlayStartup::OverlayStartup(WindowManagerService& windowService,
                               CoordinateService& coordinateService, int displayIndex,
                               OverlayCoordinates& coordinates, OverlayStartupTiming timing,
                               QObject* parent)
    : QObject(parent),
      _windowService(windowService),
      _coordinateService(coordinateService),
      _displayIndex(displayIndex),
      _coordinates(coordinates),
      _timing(timing) {}

// Token 0 is the initial value, so only a listener that initializeCoordinateService actually added
// is removed.
OverlayStartup::~OverlayStartup() {
    if (_displayChangeListener != 0) {
        _coordinateService.removeDisplayChangeListener(_displayChangeListener);
    }
}

QCoro::Task<> OverlayStartup::showDrawingWindow() {
    // The coroutine may outlive this object; the QPointer turns null once it is destroyed and is
    // checked after every resume.
    const QPointer<OverlayStartup> self(this);
    const std::string index = std::to_string(_displayIndex);
    log.line("Waiting for secondary window (displayIndex: " + index + ")...");
    // Waits before each look, the first included, so with the defaults the window is sought up to
    // ten times half a second apart, about five seconds.
    for (int attempt = 1; attempt <= _timing.showAttempts; ++attempt) {
        co_await QCoro::sleepFor(_timing.showInterval);
        if (!self) co_return;
        const auto window = _windowService.getDrawingWindowByDisplayIndex(_displayIndex);
        log.line("Attempt " + std::to_string(attempt) + ": getDrawingWindowByDisplayIndex(" +
                 index + ") returned: " + recordText(window));
        log.line("All tracked windows: " + listText(_windowService.trackedWindows()));
        if (!window) {
            log.line("No secondary window found for displayIndex " + index);
            continue;
        }
        log.line("Trying to show window with hwnd: " + std::to_string(window->hwnd));
        // Emitted before the show call, so listeners get the handle even when showing then fails
        // and the loop tries again.
        emit windowFound(window->hwnd);
        std::string failure;
        // An empty failure text marks success; both handlers fill it so that one retry path
        // follows.
        try {
            co_await _windowService.showWindow(window->hwnd);
        } catch (const std::exception& error) {
            failure = errorText(error);
        } catch (...) {
            failure = "unknown error";
        }
        if (!self) co_return;
        if (failure.empty()) {
            log.line("Successfully showed window: " + window->toString());
            emit windowShown();
            co_return;
        }
        log.line("Window not found on native side, retrying... " + failure);
    }
    log.line("Failed to show secondary window after " + std::to_string(_timing.showAttempts) +
             " attempts");
    log.line("Final tracked windows: " + listText(_windowService.trackedWindows()));
}

QCoro::Task<> OverlayStartup::finalizeWindowPositionWithRetry() {
    const QPointer<OverlayStartup> self(this);
    // Once an attempt has succeeded, later calls return at once without asking the host again.
    if (_positionFinalized) co_return;
    for (int attempt = 1; attempt <= _timing.finalizeAttempts; ++attempt) {
        const auto window = _windowService.getDrawingWindowByDisplayIndex(_displayIndex);
        if (window) {
            bool placed = false;
            try {
                co_await _windowService.finalizeWindowPosition(window->hwnd, _displayIndex);
                placed = true;
            } catch (...) {
                // A failed attempt like a missing window: the next one tries again.
            }
            if (!self) co_return;
            if (placed) {
                _positionFinalized = true;
                emit positionFinalized();
                co_return;
            }
        }
        // A missing window counts as a failed attempt too. With 10 attempts, waits follow only
        // attempts 1 to 8, growing 200, 300 up to 900 ms, and attempt 10 runs straight after
        // attempt 9.
        if (attempt + 1 < _timing.finalizeAttempts) {
            co_await QCoro::sleepFor(_timing.finalizeStep * (attempt + 1));
            if (!self) co_return;
        }
    }
    log.line("WARNING: Failed to finalize window position for display " +
             std::to_string(_displayIndex) + " after " + std::to_string(_timing.finalizeAttempts) +
             " attempts");
}

QCoro::Task<> OverlayStartup::registerWindowWithService() {
    const QPointer<OverlayStartup> self(this);
    std::optional<WindowInfo> window;
    // Stops as soon as a record turns up; with the defaults it looks up to twenty times 250 ms
    // apart.
    for (int attempt = 1; attempt <= _timing.registerAttempts && !window; ++attempt) {
        co_await QCoro::sleepFor(_timing.registerInterval);
        if (!self) co_return;
        window = _windowService.getDrawingWindowByDisplayIndex(_displayIndex);
    }
    // No window after all tries ends quietly, without the registered signal.
    if (!window) co_return;
    // The id is stored only after registerWindow returns, so a refused id leaves the earlier
    // registered id in the coordinates.
    std::string displayId = _coordinates.displayIdForIndex(_displayIndex);
    _coordinateService.registerWindow(window->hwnd, displayId);
    _coordinates.setRegisteredDisplayId(std::move(displayId));
    emit registered();
}

// The display-change listener detaches this task and nobody awaits it, so any exception is
// swallowed here.
QCoro::Task<> OverlayStartup::_registerQuietly() {
    try {
        co_await registerWindowWithService();
    } catch (...) {
        // A display that went away keeps the last registration; the helpers fall back.
    }
}

QCoro::Task<> OverlayStartup::initializeCoordinateService() {
    const QPointer<OverlayStartup> self(this);
    try {
        // Registration waits until initialisation has completed, and runs only if the object still
        // exists.
        co_await _coordinateService.initialize(_windowService);
        if (!self) co_return;
        _coordinateService.setLoggingEnabled(true);
        co_await registerWindowWithService();
        // Returns when a listener exists already, so calling this again adds no second listener.
        if (!self || _displayChangeListener != 0) co_return;
        // The listener captures this; the destructor removes it through the stored token.
        _displayChangeListener = _coordinateService.addDisplayChangeListener(
            [this](DisplayChangeType type, const std::string&,
                   const std::optional<DisplayCoordinateSystem>&) {
                // Other change types leave the registration alone; each matching change starts a
                // fresh detached registration with its full waits.
                if (type == DisplayChangeType::added || type == DisplayChangeType::removed ||
                    type == DisplayChangeType::geometryChanged) {
                    detachTask(_registerQuietly(), "DrawingWindow",
                               "the registration after a display change");
                }
            });
    } catch (...) {
        // The overlay works without a registration: its helpers use the display record.
    }
}

// Looks the window up again, so nothing is unregistered when the service no longer reports a
// window for this index.
void OverlayStartup::unregisterFromCoordinateService() {
    try {
        if (const auto window = _windowService.getDrawingWindowByDisplayIndex(_displayIndex)) {
            _coordinateService.unregisterWindow(window->hwnd);
        }
    } catch (...) {
        // Best effort while the overlay goes away.
    }
}

}  // namespace quorvel
