/*
 * Wraps the host's window-manager method channel and its window-event stream. Once startMonitoring
 * has run, each event is parsed and folded into _trackedWindows and the cached toolbar frame, and
 * then rebroadcast on _windowEvents. The title lookups and waitForWindowByTitle read that table.
 * Outgoing calls go through _invokeQuery, where a host error gives none, or _invokeAction, which
 * logs the error and raises it again. The cursor watch source is taken from the provider at the
 * first startCursorWatch, and its events are forwarded as "move" or "up".
 */
#include "services/window_manager_service.h"

#include <QCoroTimer>
#include <QTimer>
#include <algorithm>
#include <string_view>
#include <utility>

#include "base/errors.h"
#include "base/log.h"
#include "services/completer.h"
#include "services/host_map.h"

namespace quorvel {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;

namespace {

namespace method = contract::method;
// cancelFilePicker calls the host at most this many times. It pauses between calls only while a
// picker is expected, so the pauses add up to at most 4 × 100 ms.
constexpr int kCancelFilePickerAttempts = 5;
constexpr std::chrono::milliseconds kCancelFilePickerRetryDelay{100};

const LogTag log("[WindowManagerService]");

std::string boolText(bool value) {
    return value ? "true" : "false";
}

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// insert_or_assign lets the handle replace any "hwnd" already in `more`. For example,
// handleArguments(7, {{"width", 3}}) gives a map holding width 3 and hwnd 7.
EncodableValue handleArguments(std::int64_t hwnd, EncodableMap more = {}) {
    more.insert_or_assign("hwnd", EncodableValue::integer(hwnd));
    return more;
}

// {"hwnd": handle}, or an empty map while the handle is unknown.
EncodableValue dragArguments(std::optional<std::int64_t> hwnd) {
    return hwnd ? handleArguments(*hwnd) : EncodableValue(EncodableMap{});
}

// Two windows give "[A, B]", with each entry taken from toString; no windows give "[]".
std::string windowListText(const std::vector<WindowInfo>& windows) {
    std::string text;
    for (const auto& window : windows) {
        if (!text.empty()) text += ", ";
        text += window.toString();
    }
    return "[" + text + "]";
}

}  // namespace

// Nothing is listened to here; events and host calls arrive only after startMonitoring.
WindowManagerService::WindowManagerService(engine::BinaryMessenger& messenger,
                                           CursorWatchProvider cursorWatch)
    : _channel(messenger, contract::channel::kWindowManager),
      _windowEventChannel(messenger, contract::channel::kWindowEvents),
      _cursorWatchProvider(std::move(cursorWatch)) {}

void WindowManagerService::startMonitoring() {
    // A repeated call does nothing while monitoring. The flag is cleared again when the stream
    // completes, which lets a later call subscribe anew.
    if (_isMonitoring) return;
    try {
        // If listen or setCallHandler throws, _isMonitoring stays false and the error is logged
        // and rethrown.
        _windowEventChannel.listen({
            [this](const EncodableValue& event) { _onWindowEvent(event); },
            [](const engine::MethodError& error) {
                log.line("Stream error: " + errorText(PlatformException(error)));
            },
            [this] {
                log.line("Stream completed");
                // Clearing the flag lets startMonitoring subscribe again.
                _isMonitoring = false;
            },
        });
        _channel.setCallHandler(
            [this](const engine::MethodCall& call) { return _onHostCall(call); });
        // Set only after both the stream listener and the call handler are in place.
        _isMonitoring = true;
        log.line("Started monitoring window events");
    } catch (const std::exception& error) {
        log.line("Failed to start monitoring: " + errorText(error));
        throw;
    }
}

void WindowManagerService::_onWindowEvent(const EncodableValue& event) {
    const auto* map = std::get_if<EncodableMap>(&event);
    // An event that is not a map is logged and dropped, and no listener hears of it.
    if (!map) {
        log.line("Received unexpected event format: " + describeValue(event));
        return;
    }
    try {
        // A decode failure skips tracking, the cache and the broadcast alike. Tracking and caching
        // run before add, so listeners already see the updated table and frame.
        const WindowInfo window = WindowInfo::fromMap(*map);
        _trackWindow(window);
        _updateCachedToolbarFrame(window);
        _windowEvents.add(window);
    } catch (const std::exception& error) {
        log.line("Error processing window event: " + errorText(error));
        log.line("Raw event payload: " + describeValue(event));
    }
}

void WindowManagerService::_trackWindow(const WindowInfo& window) {
    // Other event types, such as "moved", leave the table unchanged, and the stored copy keeps its
    // title and dimensions from creation.
    if (window.isCreated()) {
        // A handle seen twice stays twice: a window that is replaced may report again.
        _trackedWindows.push_back(window);
        log.line("New window created: " + window.toString());
    } else if (window.isDestroyed()) {
        // Removes every entry with that handle, including the duplicates that repeated "created"
        // events leave behind.
        std::erase_if(_trackedWindows,
                      [&window](const WindowInfo& tracked) { return tracked.hwnd == window.hwnd; });
        log.line("Window destroyed: " + window.toString());
    }
}

void WindowManagerService::_updateCachedToolbarFrame(const WindowInfo& window) {
    const bool placesWindow = window.eventType == "created" || window.eventType == "moved" ||
                              window.eventType == "resized";
    // Only a window whose title contains the toolbar title, that carries dimensions and that is
    // created, moved or resized updates the cache. A "destroyed" event leaves the last frame in
    // place.
    if (!contains(window.title, contract::kToolbarTitle) || !window.dimensions || !placesWindow)
        return;
    const auto& dimensions = *window.dimensions;
    _cachedToolbarFrame =
        WindowFrame{static_cast<double>(dimensions.x), static_cast<double>(dimensions.y),
                    static_cast<double>(dimensions.width), static_cast<double>(dimensions.height)};
    log.line("Updated cached toolbar frame from event: " + _cachedToolbarFrame->toString());
}

EncodableValue WindowManagerService::_onHostCall(const engine::MethodCall& call) {
    // Any other method is logged and answered with a null reply.
    if (call.method != method::kMarkWindowAsReplacement) {
        log.line("Unknown native method call: " + call.method);
        return {};
    }
    const auto* hwnd = call.arguments.find("hwnd");
    // A missing or non-integer "hwnd" is ignored without logging.
    if (!hwnd || !hwnd->isInteger()) return {};
    const std::int64_t handle = hwnd->longValue();
    // Every entry with the handle goes, and the count is 0 when none was tracked.
    const auto removed = std::erase_if(
        _trackedWindows, [handle](const WindowInfo& tracked) { return tracked.hwnd == handle; });
    log.line("Native marked window " + handleText(handle) + " as replacement, removed " +
             std::to_string(removed) + " window(s) from tracking");
    return {};
}

std::optional<WindowInfo> WindowManagerService::getToolbarWindow() const {
    // The first match in creation order. The test is a substring match, so any title containing
    // the toolbar title qualifies.
    const auto found = std::ranges::find_if(_trackedWindows, [](const WindowInfo& window) {
        return contains(window.title, contract::kToolbarTitle);
    });
    if (found == _trackedWindows.end()) return std::nullopt;
    return *found;
}

std::vector<WindowInfo> WindowManagerService::getDrawingWindows() const {
    std::vector<WindowInfo> drawingWindows;
    // Keeps creation order and matches titles by substring, like the toolbar lookup.
    std::ranges::copy_if(
        _trackedWindows, std::back_inserter(drawingWindows),
        [](const WindowInfo& window) { return contains(window.title, contract::kOverlayTitle); });
    return drawingWindows;
}

std::optional<WindowInfo> WindowManagerService::getDrawingWindow() const {
    const auto drawingWindows = getDrawingWindows();
    if (drawingWindows.empty()) return std::nullopt;
    // The first of the largest handles, as a stable descending sort would give.
    const auto largest = std::ranges::max_element(
        drawingWindows, [](const WindowInfo& a, const WindowInfo& b) { return a.hwnd < b.hwnd; });
    log.line("getDrawingWindow() returning: " + largest->toString() + " (from " +
             std::to_string(drawingWindows.size()) + " secondary windows)");
    return *largest;
}

std::optional<WindowInfo> WindowManagerService::getDrawingWindowByDisplayIndex(
    int displayIndex) const {
    // Unlike the other lookups, this one needs the whole title to be equal, not merely to contain
    // the text.
    const auto titled = [this](const std::string& title) -> std::optional<WindowInfo> {
        const auto found = std::ranges::find_if(
            _trackedWindows, [&title](const WindowInfo& window) { return window.title == title; });
        if (found == _trackedWindows.end()) return std::nullopt;
        return *found;
    };
    const std::string prefix =
        "getDrawingWindowByDisplayIndex(" + std::to_string(displayIndex) + ")";
    const std::string displayTitle = contract::overlayTitleForDisplay(displayIndex);
    if (auto window = titled(displayTitle)) {
        log.line(prefix + " found: " + window->toString());
        return window;
    }
    // Other indexes get no fallback, so a missing per-display overlay gives none.
    if (displayIndex == 0) {
        if (auto window = titled(contract::kOverlayTitle)) {
            log.line(prefix + " fallback to single mode: " + window->toString());
            return window;
        }
    }
    log.line(prefix + " not found");
    return std::nullopt;
}

QCoro::Task<WindowInfo> WindowManagerService::waitForWindowByTitle(std::string title) {
    // Any tracked window matches here, whatever its event type, and the first match in creation
    // order wins.
    for (const auto& window : _trackedWindows) {
        if (contains(window.title, title)) {
            log.line("Found existing window for " + quoted(title) + ": " + window.toString());
            co_return window;
        }
    }
    log.line("Waiting for new window with title " + quoted(title) + "...");

    Completer<WindowInfo> found;
    // The listener and the timer both test isCompleted first, so whichever fires second does
    // nothing. `title` is captured by reference; it is the coroutine's own parameter and lives in
    // the frame for as long as these locals do.
    const Subscription listening =
        _windowEvents.listen([found, &title](const WindowInfo& window) mutable {
            if (found.isCompleted()) return;
            log.line("Received window event: " + window.toString());
            // Only "created" events complete the wait; a matching moved window does not.
            if (window.isCreated() && contains(window.title, title)) {
                log.line("Found matching window: " + window.toString());
                found.complete(window);
            }
        });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [this, found, &title]() mutable {
        if (found.isCompleted()) return;
        log.line("Timeout waiting for window " + quoted(title));
        log.line("Current tracked windows: " + windowListText(_trackedWindows));
        found.fail(std::make_exception_ptr(
            TimeoutException("Timeout waiting for window " + quoted(title), kWindowWaitLimit)));
    });
    // Started after the listener is in place, so an event arriving before the limit is not missed.
    limit.start(kWindowWaitLimit);
    co_return co_await found;
}

QCoro::Task<WindowInfo> WindowManagerService::waitForToolbarWindow() {
    return waitForWindowByTitle(contract::kToolbarTitle);
}

QCoro::Task<std::optional<WindowFrame>> WindowManagerService::getToolbarWindowFrame() {
    auto toolbar = getToolbarWindow();
    // A TimeoutException from the wait reaches the caller; only the frame query that follows can
    // give none.
    if (!toolbar) toolbar = co_await waitForToolbarWindow();
    co_return co_await getWindowFrameTopLeft(toolbar->hwnd);
}

QCoro::Task<std::optional<Rect>> WindowManagerService::getWindowFrame(std::int64_t hwnd) {
    try {
        // Position and size are asked one after the other, and either being none gives none. Any
        // exception, for example from a reply missing "x", is logged and also gives none.
        const auto position = co_await getWindowPosition(hwnd);
        if (!position) co_return std::nullopt;
        const auto size = co_await getWindowSize(hwnd);
        if (!size) co_return std::nullopt;
        co_return Rect::fromLTWH(static_cast<double>(position->x), static_cast<double>(position->y),
                                 static_cast<double>(size->width),
                                 static_cast<double>(size->height));
    } catch (const std::exception& error) {
        log.line("Failed to get window frame: " + errorText(error));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<WindowFrame>> WindowManagerService::getWindowFrameTopLeft(
    std::int64_t hwnd) {
    const auto frame = co_await getWindowFrame(hwnd);
    if (!frame) co_return std::nullopt;
    co_return WindowFrame::fromRect(*frame);
}

QCoro::Task<> WindowManagerService::refreshToolbarWindowFrameCache() {
    const auto toolbar = getToolbarWindow();
    // With no toolbar tracked, or either query failing, the previous cached frame is kept.
    if (!toolbar) co_return;
    const auto position = co_await getWindowPosition(toolbar->hwnd);
    const auto size = co_await getWindowSize(toolbar->hwnd);
    if (!position || !size) co_return;
    _cachedToolbarFrame =
        WindowFrame{static_cast<double>(position->x), static_cast<double>(position->y),
                    static_cast<double>(size->width), static_cast<double>(size->height)};
    log.line("Refreshed cached toolbar frame from native: " + _cachedToolbarFrame->toString());
}

QCoro::Task<EncodableValue> WindowManagerService::_invokeAction(std::string method,
                                                                EncodableValue arguments,
                                                                std::string failure) {
    try {
        // Only PlatformException is caught; any other exception passes through without logging.
        co_return co_await _channel.invoke(std::move(method), std::move(arguments));
    } catch (const PlatformException& error) {
        log.line("Failed to " + failure + ": " + error.message());
        throw;
    }
}

QCoro::Task<std::optional<EncodableValue>> WindowManagerService::_invokeQuery(
    std::string method, EncodableValue arguments, std::string failure) {
    try {
        co_return co_await _channel.invoke(std::move(method), std::move(arguments));
    } catch (const PlatformException& error) {
        log.line("Failed to " + failure + ": " + error.message());
    }
    co_return std::nullopt;
}

QCoro::Task<std::vector<DisplayInfo>> WindowManagerService::getDisplays() {
    // A host error gives an empty list rather than an exception.
    const auto reply = co_await _invokeQuery(method::kGetDisplays, {}, "get displays");
    if (!reply) co_return std::vector<DisplayInfo>{};
    const auto* entries = std::get_if<EncodableList>(&*reply);
    if (!entries) {
        log.line("getDisplays returned unexpected type: " + describeType(*reply));
        co_return std::vector<DisplayInfo>{};
    }
    std::vector<DisplayInfo> displays;
    for (const auto& entry : *entries) {
        // Entries that are not maps are skipped silently. A map that DisplayInfo::fromMap rejects
        // makes the whole call fail.
        if (const auto* map = std::get_if<EncodableMap>(&entry)) {
            displays.push_back(DisplayInfo::fromMap(*map));
        }
    }
    log.line("Found " + std::to_string(displays.size()) + " display(s)");
    for (const auto& display : displays) log.line("Display: " + display.toString());
    co_return displays;
}

QCoro::Task<std::optional<std::pair<std::int64_t, std::int64_t>>>
WindowManagerService::_queryIntegerPair(std::string method, std::int64_t hwnd, std::string failure,
                                        std::string firstKey, std::string secondKey) {
    const auto reply =
        co_await _invokeQuery(std::move(method), handleArguments(hwnd), std::move(failure));
    // An absent reply or a non-map reply gives none. A map missing either key fails in requiredInt
    // instead.
    const auto* map = reply ? std::get_if<EncodableMap>(&*reply) : nullptr;
    if (!map) co_return std::nullopt;
    const HostMap values(*map);
    co_return std::pair{values.requiredInt(firstKey), values.requiredInt(secondKey)};
}

QCoro::Task<std::optional<WindowPosition>> WindowManagerService::getWindowPosition(
    std::int64_t hwnd) {
    const auto xy = co_await _queryIntegerPair(method::kGetWindowPosition, hwnd,
                                               "get window position", "x", "y");
    if (!xy) co_return std::nullopt;
    co_return WindowPosition{xy->first, xy->second};
}

QCoro::Task<std::optional<WindowSize>> WindowManagerService::getWindowSize(std::int64_t hwnd) {
    const auto size = co_await _queryIntegerPair(method::kGetWindowSize, hwnd, "get window size",
                                                 "width", "height");
    if (!size) co_return std::nullopt;
    co_return WindowSize{size->first, size->second};
}

QCoro::Task<double> WindowManagerService::_screenDimension(std::string method, std::string failure,
                                                           double fallback) {
    const auto reply = co_await _invokeQuery(std::move(method), {}, std::move(failure));
    // A null reply falls back just as a host error does.
    if (!reply || reply->isNull()) co_return fallback;
    // An integer reply is widened to double and a double passes through. Any other type raises
    // TypeError.
    if (reply->isInteger()) co_return static_cast<double>(reply->longValue());
    if (const auto* number = std::get_if<double>(&*reply)) co_return *number;
    throw TypeError("Screen size reply must be a number, got " + describeType(*reply));
}

QCoro::Task<double> WindowManagerService::getScreenWidth() {
    return _screenDimension(method::kGetScreenWidth, "get screen width", 2560.0);
}

QCoro::Task<double> WindowManagerService::getScreenHeight() {
    return _screenDimension(method::kGetScreenHeight, "get screen height", 1440.0);
}

QCoro::Task<bool> WindowManagerService::isSystemCursorVisible() {
    const auto reply =
        co_await _invokeAction(method::kIsSystemCursorVisible, {}, "get system cursor visibility");
    // Only an exact boolean true counts; every other reply, null included, gives false.
    co_return reply == EncodableValue(true);
}

QCoro::Task<> WindowManagerService::showWindow(std::int64_t hwnd) {
    co_await _invokeAction(method::kShowWindow, handleArguments(hwnd), "show window");
    log.line("Showed window " + handleText(hwnd));
}

QCoro::Task<> WindowManagerService::activateWindow(std::int64_t hwnd) {
    co_await _invokeAction(method::kActivateWindow, handleArguments(hwnd), "activate window");
    log.line("Activated window " + handleText(hwnd));
}

QCoro::Task<> WindowManagerService::centerWindow(std::int64_t hwnd) {
    co_await _invokeAction(method::kCenterWindow, handleArguments(hwnd), "center window");
    log.line("Centered window " + handleText(hwnd));
}

QCoro::Task<> WindowManagerService::setWindowBounds(std::int64_t hwnd, int x, int y, int width,
                                                    int height) {
    // Built outside the awaited expression: g++ 12 cannot keep an initializer list of
    // literals across a suspension.
    auto arguments =
        handleArguments(hwnd, {{"x", x}, {"y", y}, {"width", width}, {"height", height}});
    co_await _invokeAction(method::kSetWindowBounds, std::move(arguments), "set window bounds");
    log.line("Set bounds for window " + handleText(hwnd) + " to (" + std::to_string(x) + ", " +
             std::to_string(y) + ", " + std::to_string(width) + "x" + std::to_string(height) + ")");
}

QCoro::Task<> WindowManagerService::setWindowSize(std::int64_t hwnd, int width, int height) {
    auto arguments = handleArguments(hwnd, {{"width", width}, {"height", height}});
    co_await _invokeAction(method::kSetWindowSize, std::move(arguments), "resize window");
    log.line("Resized window " + handleText(hwnd) + " to " + std::to_string(width) + "x" +
             std::to_string(height));
}

QCoro::Task<> WindowManagerService::setWindowEffect(std::int64_t hwnd, std::string effect) {
    auto arguments = handleArguments(hwnd, {{"effect", effect}});
    co_await _invokeAction(method::kSetWindowEffect, std::move(arguments), "set window effect");
    log.line("Set window effect to " + effect + " for " + handleText(hwnd));
}

QCoro::Task<> WindowManagerService::setAutoWindowEffect(std::int64_t hwnd) {
    return setWindowEffect(hwnd, "auto");
}

QCoro::Task<> WindowManagerService::finalizeWindowPosition(std::int64_t hwnd, int displayIndex) {
    auto arguments = handleArguments(hwnd, {{"displayIndex", displayIndex}});
    co_await _invokeAction(method::kFinalizeWindowPosition, std::move(arguments),
                           "finalize window position");
    log.line("Finalized window " + handleText(hwnd) + " position for display " +
             std::to_string(displayIndex));
}

QCoro::Task<> WindowManagerService::setWindowMousePassthrough(std::int64_t hwnd, bool passthrough) {
    auto arguments = handleArguments(hwnd, {{"passthrough", passthrough}});
    co_await _invokeAction(method::kSetWindowMousePassthrough, std::move(arguments),
                           "set window mouse passthrough");
    log.line("Set window " + handleText(hwnd) + " mouse passthrough to " + boolText(passthrough));
}

QCoro::Task<> WindowManagerService::showSystemCursor() {
    co_await _invokeAction(method::kShowSystemCursor, {}, "show system cursor");
}

QCoro::Task<> WindowManagerService::hideSystemCursor() {
    co_await _invokeAction(method::kHideSystemCursor, {}, "hide system cursor");
}

QCoro::Task<> WindowManagerService::startDragging(std::optional<std::int64_t> hwnd) {
    // Goes straight to the channel, so a host error is neither logged nor caught here.
    co_await _channel.invoke(method::kStartDragging, dragArguments(hwnd));
}

QCoro::Task<> WindowManagerService::startStylusDragging(std::optional<std::int64_t> hwnd) {
    co_await _channel.invoke(method::kStartStylusDragging, dragArguments(hwnd));
}

QCoro::Task<> WindowManagerService::updateDrawingWindowPassthrough(bool drawingToolActive,
                                                                   bool force) {
    // `force` bypasses the override; without it, nothing is sent while the override is set.
    if (_passthroughOverrideActive && !force) {
        log.line("Skipping passthrough update (override active)");
        co_return;
    }
    // Passthrough is set to the opposite of `drawingToolActive`: with a tool active, each overlay
    // receives the mouse. The calls run in turn, so a host error stops the windows that follow.
    for (const auto& window : getDrawingWindows()) {
        co_await setWindowMousePassthrough(window.hwnd, !drawingToolActive);
    }
}

void WindowManagerService::beginDrawingPassthroughOverride() {
    // A plain flag, not a counter, so repeated begins need only one end.
    _passthroughOverrideActive = true;
    log.line("Passthrough override BEGIN");
}

void WindowManagerService::endDrawingPassthroughOverride() {
    _passthroughOverrideActive = false;
    log.line("Passthrough override END");
}

void WindowManagerService::setFilePickerActive(bool active) {
    _filePickerActive = active;
    log.line("File picker active: " + boolText(active));
}

QCoro::Task<bool> WindowManagerService::cancelFilePicker() {
    for (int attempt = 1; attempt <= kCancelFilePickerAttempts; ++attempt) {
        const auto reply =
            co_await _invokeQuery(method::kCancelFilePicker, EncodableMap{}, "cancel file picker");
        // A host error ends the attempts at once with false.
        if (!reply) co_return false;
        if (*reply == EncodableValue(true)) {
            log.line("Cancel file picker: success (attempt " + std::to_string(attempt) + ")");
            // A success clears the flag as though setFilePickerActive(false) had been called.
            _filePickerActive = false;
            co_return true;
        }
        // The dialog may still be opening: give it time only while one is expected.
        if (_filePickerActive && attempt < kCancelFilePickerAttempts) {
            log.line("No dialog found, retrying (" + std::to_string(attempt) + "/" +
                     std::to_string(kCancelFilePickerAttempts) + ")...");
            QTimer delay;
            delay.setSingleShot(true);
            delay.start(kCancelFilePickerRetryDelay);
            co_await qCoro(delay).waitForTimeout();
        }
    }
    log.line("Cancel file picker: no dialog found after " +
             std::to_string(kCancelFilePickerAttempts) + " attempts");
    co_return false;
}

void WindowManagerService::startCursorWatch() {
    log.line("startCursorWatch() called");
    // The provider is asked only on the first call. The pointer it yields is kept and reused, so
    // that source must outlive this service.
    if (!_cursorWatch) {
        log.line("Creating new CursorWatch instance");
        _cursorWatch = &_cursorWatchProvider();
        log.line("Setting up event listener");
        // Stored in a member, so the listener stays attached for the service's lifetime and is
        // never set up twice.
        _cursorWatchSubscription = _cursorWatch->events().listen(
            [this](const quorvel::CursorWatchEvent& event) { _forwardCursorWatchEvent(event); });
        log.line("Event listener set up");
    } else {
        log.line("Using existing CursorWatch instance");
    }
    log.line("Calling start() on CursorWatch");
    // start is called on every call, including when the instance already exists.
    const bool started = _cursorWatch->start();
    log.line("start() returned: " + boolText(started));
    if (started) {
        log.line("Cursorwatch tracking started");
    } else {
        log.line("Failed to start cursorwatch tracking: " + _cursorWatch->getLastError());
    }
}

void WindowManagerService::startCursorWatchFrom(std::uint32_t pressTime) {
    startCursorWatch();
    // Runs whether or not start succeeded; _cursorWatch is non-null here because startCursorWatch
    // always sets it.
    _cursorWatch->discardEventsUntil(pressTime);
}

void WindowManagerService::stopCursorWatch() {
    // A stop before any start does nothing. Otherwise the instance and its subscription are kept
    // for a later start.
    if (!_cursorWatch) return;
    _cursorWatch->stop();
    log.line("Cursorwatch tracking stopped");
}

void WindowManagerService::_forwardCursorWatchEvent(const quorvel::CursorWatchEvent& event) {
    // Any button, pressed or released, ends what continues outside an overlay.
    const bool isMove = event.type == CursorWatchEventType::move;
    // Every type other than move becomes "up", so presses and releases of any button look the same
    // to listeners.
    _cursorWatchEvents.add({isMove ? "move" : "up", event.x, event.y});
}

}  // namespace quorvel
