/*
 * Routes window-manager method calls by name to member handlers held in three static tables,
 * searched in order: calls taking any arguments, calls needing an argument map, and calls needing
 * a live window handle read from that map. Most handlers read arguments through the shared helpers
 * and act through the window backend, and every path answers the result once. State that outlives
 * a call sits in the shared registry and stylus drag references and in the cursor-hidden flag.
 * Helpers such as _placeWindow write an error themselves and report failure, leaving the success
 * answer to their caller.
 */
#include "host/window_method_dispatcher.h"

#include <string_view>
#include <unordered_map>

#include "engine/host_contract.h"
#include "host/host_log.h"
#include "host/method_arguments.h"

namespace quorvel::host {

namespace {

const LogTag log("[WindowManager]");

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using D = WindowMethodDispatcher;
namespace method = contract::method;

// Only an EncodableMap counts; a null or list argument fails this check.
bool isMap(const EncodableValue& value) {
    return std::holds_alternative<EncodableMap>(value);
}

// Produces text such as "(10, 20, 800x600)" for left 10, top 20, width 800, height 600.
std::string rectText(const ScreenRect& rect) {
    return "(" + std::to_string(rect.left) + ", " + std::to_string(rect.top) + ", " +
           std::to_string(rect.width) + "x" + std::to_string(rect.height) + ")";
}

// Any name not in the table, including the "auto" default used by _setWindowEffect, maps to 6, the
// same number _setAutoWindowEffect passes directly.
std::int32_t effectNumber(const std::string& name) {
    static const std::unordered_map<std::string_view, std::int32_t> numbers{
        {"disabled", 0}, {"transparent", 1}, {"acrylic", 2},
        {"mica", 3},     {"micaAlt", 4},     {"tabbed", 5}};
    const auto entry = numbers.find(name);
    return entry == numbers.end() ? 6 : entry->second;
}

// bottomRight is absent from the table because it is the fallback: "bottomRight" and any unlisted
// name both resize from that corner.
ResizeEdge resizeEdge(const std::string& name) {
    static const std::unordered_map<std::string_view, ResizeEdge> edges{
        {"topLeft", ResizeEdge::topLeft},   {"top", ResizeEdge::top},
        {"topRight", ResizeEdge::topRight}, {"left", ResizeEdge::left},
        {"right", ResizeEdge::right},       {"bottomLeft", ResizeEdge::bottomLeft},
        {"bottom", ResizeEdge::bottom}};
    const auto entry = edges.find(name);
    return entry == edges.end() ? ResizeEdge::bottomRight : entry->second;
}

EncodableValue displayMap(const DisplayRecord& display) {
    // The id is widened to a 64-bit integer; every other field is stored with its own type.
    return EncodableMap{{"id", std::int64_t{display.id}},
                        {"boundsLeft", display.bounds.left},
                        {"boundsTop", display.bounds.top},
                        {"boundsWidth", display.bounds.width},
                        {"boundsHeight", display.bounds.height},
                        {"workAreaLeft", display.workArea.left},
                        {"workAreaTop", display.workArea.top},
                        {"workAreaWidth", display.workArea.width},
                        {"workAreaHeight", display.workArea.height},
                        {"dpiX", display.dpiX},
                        {"dpiY", display.dpiY},
                        {"isPrimary", display.isPrimary},
                        {"deviceName", display.deviceName}};
}

bool positiveSize(std::int32_t width, std::int32_t height) {
    return width > 0 && height > 0;
}

// Shared by the size and bounds setters, which write `return invalidSize(result)` so no second
// answer follows.
void invalidSize(D::Result& result) {
    result.error("INVALID_SIZE", "Width and height must be positive");
}

}  // namespace

// Methods here run before the map check, so any of them that needs arguments must check their
// shape itself, as _getWindowPosition and _showTooltip do.
const D::HandlerTable<D::GeneralHandler>& WindowMethodDispatcher::_withoutMap() {
    static const HandlerTable<GeneralHandler> handlers{
        {method::kStartDragging, &D::_startDragging},
        {method::kStartStylusDragging, &D::_startStylusDragging},
        {method::kStopStylusDragging, &D::_stopStylusDragging},
        {method::kGetWindowPosition, &D::_getWindowPosition},
        {method::kShowTooltip, &D::_showTooltip},
        {method::kHideTooltip, &D::_hideTooltip},
        {method::kHideSystemCursor, &D::_hideSystemCursor},
        {method::kShowSystemCursor, &D::_showSystemCursor},
        {method::kIsSystemCursorVisible, &D::_isSystemCursorVisible},
        {method::kStartResizing, &D::_startResizing},
        {method::kGetDisplays, &D::_getDisplays},
        {method::kGetScreenHeight, &D::_getScreenHeight},
        {method::kGetScreenWidth, &D::_getScreenWidth},
    };
    return handlers;
}

// Handlers here are reached only once the arguments are known to be a map, but no hwnd has been
// checked.
const D::HandlerTable<D::GeneralHandler>& WindowMethodDispatcher::_withMap() {
    static const HandlerTable<GeneralHandler> handlers{
        {method::kEnsurePrimaryAboveSecondary, &D::_ensurePrimaryAboveSecondary},
        {method::kCancelFilePicker, &D::_cancelFilePicker},
        {method::kRegisterTitlelessWindow, &D::_registerTitlelessWindow},
        {method::kRegisterPanelWindow, &D::_registerPanelWindow},
        {method::kRegisterOverlayWindow, &D::_registerOverlayWindow},
        {method::kMarkWindowAsReplacement, &D::_markWindowAsReplacement},
    };
    return handlers;
}

// Handlers here receive a handle already checked to be non-zero and live according to the backend.
const D::HandlerTable<D::WindowHandler>& WindowMethodDispatcher::_withWindow() {
    static const HandlerTable<WindowHandler> handlers{
        {method::kSetWindowSize, &D::_setWindowSize},
        {method::kSetWindowPosition, &D::_setWindowPosition},
        {method::kSetWindowBounds, &D::_setWindowBounds},
        {method::kFinalizeWindowPosition, &D::_finalizeWindowPosition},
        {method::kSetWindowTopmost, &D::_setWindowTopmost},
        {method::kSetWindowTransparent, &D::_setWindowTransparent},
        {method::kSetWindowMousePassthrough, &D::_setWindowMousePassthrough},
        {method::kSetWindowMaximized, &D::_setWindowMaximized},
        {method::kShowWindow, &D::_showWindow},
        {method::kCenterWindow, &D::_centerWindow},
        {method::kGetWindowsVersion, &D::_getWindowsVersion},
        {method::kSetMouseCapture, &D::_setMouseCapture},
        {method::kStartCursorWatch, &D::_startCursorWatch},
        {method::kStopCursorWatch, &D::_stopCursorWatch},
        {method::kSetWindowEffect, &D::_setWindowEffect},
        {method::kSetAutoWindowEffect, &D::_setAutoWindowEffect},
        {method::kGetWindowSize, &D::_getWindowSize},
        {method::kHideWindow, &D::_hideWindow},
        {method::kActivateWindow, &D::_activateWindow},
        {method::kCloseWindow, &D::_closeWindow},
        {method::kSetWindowFocusable, &D::_setWindowFocusable},
    };
    return handlers;
}

// The tables are searched in order and the first match wins, so a name listed twice only reaches
// its earliest entry. A name found in no table is reported as unsupported only when the arguments
// are a map holding a live hwnd; otherwise the earlier argument or handle error is answered
// instead.
void WindowMethodDispatcher::handle(const engine::MethodCall& call, Result& result) {
    const std::string& name = call.method;
    const Arguments& arguments = call.arguments;

    if (const auto handler = _withoutMap().find(name); handler != _withoutMap().end()) {
        (this->*handler->second)(arguments, result);
        return;
    }
    if (!isMap(arguments)) {
        result.error("INVALID_ARGUMENTS", "Arguments must be a map");
        return;
    }
    if (const auto handler = _withMap().find(name); handler != _withMap().end()) {
        (this->*handler->second)(arguments, result);
        return;
    }
    // Zero covers a missing or unreadable hwnd and is rejected together with handles the backend
    // no longer knows.
    const WindowHandle window = getHwndArg(arguments);
    if (window == 0 || !_backend.isWindow(window)) {
        result.error("INVALID_HWND", "Invalid or null window handle");
        return;
    }
    if (const auto handler = _withWindow().find(name); handler != _withWindow().end()) {
        (this->*handler->second)(window, arguments, result);
        return;
    }
    result.error("UNSUPPORTED_METHOD", "Method not supported: " + name);
}

// --- Needing no map -------------------------------------------------------------

std::optional<WindowHandle> WindowMethodDispatcher::_liveForegroundWindow() {
    // A missing foreground window and one that no longer exists are both reported as none.
    const std::optional<WindowHandle> window = _backend.foregroundWindow();
    if (!window || !_backend.isWindow(*window)) return std::nullopt;
    return window;
}

void WindowMethodDispatcher::_startDragging(const Arguments&, Result& result) {
    // The caller's handle is not used: the window the user is pressing on moves.
    const std::optional<WindowHandle> window = _liveForegroundWindow();
    if (!window) {
        result.error("NO_FOREGROUND_WINDOW", "No foreground window to drag");
        return;
    }
    _backend.startMoveDrag(*window);
    log.line("Started dragging window " + hexHandle(*window));
    result.success();
}

// Records the cursor position and the window's top-left, resets pointer to 0 and sets active;
// nothing here moves the window, which changes only through later use of this shared state.
void WindowMethodDispatcher::_startStylusDragging(const Arguments&, Result& result) {
    const std::optional<WindowHandle> window = _liveForegroundWindow();
    if (!window) {
        result.error("NO_FOREGROUND_WINDOW", "No foreground window to drag");
        return;
    }
    // Failing here returns before any drag field is written, so an earlier drag state stays as it
    // was.
    const std::optional<ScreenRect> rect = _backend.windowRect(*window);
    if (!rect) {
        result.error("GET_RECT_FAILED", "Failed to get window rect");
        return;
    }
    _stylusDrag.startPoint = _backend.cursorPosition();
    _stylusDrag.startOrigin = {rect->left, rect->top};
    _stylusDrag.window = window;
    _stylusDrag.pointer = 0;
    _stylusDrag.active = true;
    log.line("Started stylus dragging window " + hexHandle(*window) + " from cursor (" +
             std::to_string(_stylusDrag.startPoint.x) + ", " +
             std::to_string(_stylusDrag.startPoint.y) + ") window origin (" +
             std::to_string(rect->left) + ", " + std::to_string(rect->top) + ")");
    result.success();
}

void WindowMethodDispatcher::_stopStylusDragging(const Arguments&, Result& result) {
    // Clearing runs even when no drag is active, so stopping twice is harmless and both calls
    // succeed.
    if (_stylusDrag.active) log.line("Stopped stylus dragging");
    _stylusDrag.clear();
    result.success();
}

// Although listed with the map-free methods, this one checks the map and the handle itself, with
// its own messages, and answers only the top-left corner, e.g. {x: 100, y: 50}.
void WindowMethodDispatcher::_getWindowPosition(const Arguments& arguments, Result& result) {
    if (!isMap(arguments)) {
        result.error("INVALID_ARGUMENTS", "Arguments must be a map with 'hwnd'");
        return;
    }
    const WindowHandle window = getHwndArg(arguments);
    if (window == 0 || !_backend.isWindow(window)) {
        result.error("INVALID_HWND", "Invalid window handle");
        return;
    }
    const std::optional<ScreenRect> rect = _backend.windowRect(window);
    if (!rect) {
        result.error("GET_POSITION_FAILED", "Failed to get window position");
        return;
    }
    result.success(EncodableMap{{"x", rect->left}, {"y", rect->top}});
}

void WindowMethodDispatcher::_showTooltip(const Arguments& arguments, Result& result) {
    if (!isMap(arguments)) {
        result.error("INVALID_ARGUMENTS", "Arguments must be a map with 'text', 'x', 'y'");
        return;
    }
    // Missing text reads as empty and is rejected before the backend is asked; missing x or y
    // default to 0.
    const std::string text = getStringArg(arguments, "text", "");
    if (text.empty()) {
        result.error("INVALID_TEXT", "Tooltip text cannot be empty");
        return;
    }
    if (!_backend.showTooltip(text, getIntArg(arguments, "x", 0), getIntArg(arguments, "y", 0))) {
        result.error("TOOLTIP_FAILED", "Failed to show tooltip");
        return;
    }
    result.success();
}

void WindowMethodDispatcher::_hideTooltip(const Arguments&, Result& result) {
    // Succeeds whether or not a tooltip was showing; the backend's answer only decides the log
    // line.
    if (_backend.hideTooltip()) log.line("Tooltip hidden");
    result.success();
}

// The system's own show/hide counter would leave the cursor hidden after two
// hides and one show: hiding is a state here, so every call pair balances.
void WindowMethodDispatcher::_hideSystemCursor(const Arguments&, Result& result) {
    // The backend is called only on a change of state, yet the flag, the log line and success
    // follow every call.
    if (!_systemCursorHidden) _backend.setSystemCursorVisible(false);
    _systemCursorHidden = true;
    log.line("System cursor hidden");
    result.success();
}

void WindowMethodDispatcher::_showSystemCursor(const Arguments&, Result& result) {
    if (_systemCursorHidden) _backend.setSystemCursorVisible(true);
    _systemCursorHidden = false;
    log.line("System cursor shown");
    result.success();
}

void WindowMethodDispatcher::_isSystemCursorVisible(const Arguments&, Result& result) {
    // When the backend cannot tell, the cursor is reported as visible.
    result.success(_backend.systemCursorVisible().value_or(true));
}

void WindowMethodDispatcher::_startResizing(const Arguments& arguments, Result& result) {
    const std::optional<WindowHandle> window = _liveForegroundWindow();
    if (!window) {
        result.error("NO_FOREGROUND_WINDOW", "No foreground window to resize");
        return;
    }
    // A missing edge defaults to bottomRight; the log shows the numeric value of the chosen
    // ResizeEdge beside the name.
    const std::string edgeName = getStringArg(arguments, "edge", "bottomRight");
    const ResizeEdge edge = resizeEdge(edgeName);
    _backend.startResizeDrag(*window, edge);
    log.line("Started resizing window " + hexHandle(*window) + " from edge: " + edgeName +
             " (hitTest: " + std::to_string(static_cast<std::int32_t>(edge)) + ")");
    result.success();
}

void WindowMethodDispatcher::_getDisplays(const Arguments&, Result& result) {
    EncodableList maps;
    // An empty display list still succeeds, answering an empty list.
    for (const DisplayRecord& display : _backend.displays()) maps.push_back(displayMap(display));
    log.line("Found " + std::to_string(maps.size()) + " display(s)");
    result.success(maps);
}

// The pointer to member picks which field of the primary monitor's full bounds, not its work area,
// is returned; the fallback covers both a missing primary monitor and a failed area lookup.
std::int32_t WindowMethodDispatcher::_primaryScreenExtent(std::int32_t ScreenRect::*extent,
                                                          std::int32_t fallback) {
    const std::optional<MonitorHandle> monitor = _backend.primaryMonitor();
    if (!monitor) return fallback;
    const std::optional<MonitorAreas> areas = _backend.monitorAreas(*monitor);
    return areas ? areas->bounds.*extent : fallback;
}

void WindowMethodDispatcher::_getScreenHeight(const Arguments&, Result& result) {
    // With no monitor information this answers 1080, and the width call answers 1920.
    const std::int32_t height = _primaryScreenExtent(&ScreenRect::height, 1080);
    log.line("Primary screen height: " + std::to_string(height));
    result.success(height);
}

void WindowMethodDispatcher::_getScreenWidth(const Arguments&, Result& result) {
    const std::int32_t width = _primaryScreenExtent(&ScreenRect::width, 1920);
    log.line("Primary screen width: " + std::to_string(width));
    result.success(width);
}

// --- Needing a map --------------------------------------------------------------

void WindowMethodDispatcher::_ensurePrimaryAboveSecondary(const Arguments&, Result& result) {
    // Needs no argument values, only that the arguments are a map.
    _backend.enforcePrimaryAboveSecondary();
    log.line("Ensured primary window stays above secondary window");
    result.success();
}

void WindowMethodDispatcher::_cancelFilePicker(const Arguments&, Result& result) {
    // Each dialog found is asked to close; the answer is true when at least one request was sent
    // and false when none was found.
    const std::vector<WindowHandle> dialogs = _backend.openFileDialogs();
    for (const WindowHandle dialog : dialogs) {
        _backend.requestClose(dialog);
        log.line("Sent WM_CLOSE to file picker dialog " + hexHandle(dialog));
    }
    if (dialogs.empty()) log.line("No file picker dialog found to cancel");
    result.success(!dialogs.empty());
}

// add points to a WindowRegistry member, letting titleless and panel registration share validation
// and logging, while kind only feeds the log line. A missing or empty title answers INVALID_ARGS
// and nothing is registered.
void WindowMethodDispatcher::_registerTitle(const Arguments& arguments, Result& result,
                                            const char* kind,
                                            void (WindowRegistry::*add)(const std::string&)) {
    const std::string title = getStringArg(arguments, "title", "");
    if (title.empty()) {
        result.error("INVALID_ARGS", "Missing title parameter");
        return;
    }
    (_registry.*add)(title);
    log.line(std::string("Registered ") + kind + " window: \"" + title + "\"");
    result.success();
}

void WindowMethodDispatcher::_registerTitlelessWindow(const Arguments& arguments, Result& result) {
    _registerTitle(arguments, result, "titleless", &WindowRegistry::registerTitleless);
}

void WindowMethodDispatcher::_registerPanelWindow(const Arguments& arguments, Result& result) {
    _registerTitle(arguments, result, "panel", &WindowRegistry::registerPanel);
}

void WindowMethodDispatcher::_registerOverlayWindow(const Arguments& arguments, Result& result) {
    const std::string title = getStringArg(arguments, "title", "");
    if (title.empty()) {
        result.error("INVALID_ARGS", "Missing title parameter");
        return;
    }
    // Defaults are not focusable, mouse passthrough on and no activation on show, so a title alone
    // registers a passthrough, non-focusable overlay.
    const OverlayConfig config{.focusable = getBoolArg(arguments, "focusable", false),
                               .passthrough = getBoolArg(arguments, "mousePassthrough", true),
                               .activateOnShow = getBoolArg(arguments, "activateOnShow", false)};
    _registry.registerOverlay(title, config);
    log.line("Registered overlay window: \"" + title + "\" (focusable: " +
             boolText(config.focusable) + ", passthrough: " + boolText(config.passthrough) +
             ", activate: " + boolText(config.activateOnShow) + ")");
    result.success();
}

void WindowMethodDispatcher::_markWindowAsReplacement(const Arguments& arguments, Result& result) {
    // The hwnd is read as a 32-bit integer here instead of through getHwndArg and is only logged;
    // the registry is left as it is.
    const std::int32_t window = getIntArg(arguments, "hwnd", 0);
    log.line("Marked window " + hexHandle(window) + " as being replaced");
    result.success();
}

// --- Needing a live window ------------------------------------------------------

bool WindowMethodDispatcher::_placeWindow(WindowHandle window, const ScreenRect& rect,
                                          Result& result, const std::string& failureMessage) {
    // On failure this writes the error, with the platform error code as details, and returns
    // false, so the caller must return without answering; on success it writes nothing and the
    // caller must answer.
    const PlatformOutcome outcome = _backend.setWindowRect(window, rect);
    if (!outcome.succeeded) {
        log.error("" + failureMessage + ": " + std::to_string(outcome.errorCode));
        result.error("SET_WINDOW_POS_FAILED", failureMessage, std::int64_t{outcome.errorCode});
    }
    return outcome.succeeded;
}

void WindowMethodDispatcher::_setWindowSize(WindowHandle window, const Arguments& arguments,
                                            Result& result) {
    // Width and height are validated before the window rect is read, so a bad size never reaches
    // the backend.
    const std::int32_t width = getIntArg(arguments, "width", 0);
    const std::int32_t height = getIntArg(arguments, "height", 0);
    if (!positiveSize(width, height)) return invalidSize(result);
    const std::optional<ScreenRect> rect = _backend.windowRect(window);
    if (!rect) {
        result.error("GET_WINDOW_RECT_FAILED", "Failed to get current window rect");
        return;
    }
    // Keeps the current top-left: a window at (100, 50) asked for 800x600 is placed at (100, 50,
    // 800x600).
    if (!_placeWindow(window, {rect->left, rect->top, width, height}, result,
                      "Failed to resize window")) {
        return;
    }
    log.line("Successfully resized window " + hexHandle(window) + " to " + std::to_string(width) +
             "x" + std::to_string(height));
    result.success();
}

void WindowMethodDispatcher::_setWindowPosition(WindowHandle window, const Arguments& arguments,
                                                Result& result) {
    // Missing coordinates default to 0, moving the window to the screen origin; the current size
    // is kept, so no size check applies.
    const std::int32_t x = getIntArg(arguments, "x", 0);
    const std::int32_t y = getIntArg(arguments, "y", 0);
    const std::optional<ScreenRect> rect = _backend.windowRect(window);
    if (!rect) {
        result.error("GET_WINDOW_RECT_FAILED", "Failed to get current window rect");
        return;
    }
    if (!_placeWindow(window, {x, y, rect->width, rect->height}, result, "Failed to move window")) {
        return;
    }
    log.line("Successfully moved window " + hexHandle(window) + " to (" + std::to_string(x) + ", " +
             std::to_string(y) + ")");
    result.success();
}

void WindowMethodDispatcher::_setWindowBounds(WindowHandle window, const Arguments& arguments,
                                              Result& result) {
    // All four fields come from the arguments with no current rect read, so missing x or y default
    // to 0 while a missing width or height fails the size check.
    const ScreenRect rect{getIntArg(arguments, "x", 0), getIntArg(arguments, "y", 0),
                          getIntArg(arguments, "width", 0), getIntArg(arguments, "height", 0)};
    if (!positiveSize(rect.width, rect.height)) return invalidSize(result);
    if (!_placeWindow(window, rect, result, "Failed to set window bounds")) return;
    log.line("Successfully set bounds for window " + hexHandle(window) + " to " + rectText(rect));
    result.success();
}

void WindowMethodDispatcher::_finalizeWindowPosition(WindowHandle window,
                                                     const Arguments& arguments, Result& result) {
    // displayIndex counts into the backend's monitor list; a negative index is refused before the
    // backend is asked.
    const std::int32_t index = getIntArg(arguments, "displayIndex", 0);
    const std::string indexText = std::to_string(index);
    const auto monitorOfIndex = [&]() -> std::optional<MonitorHandle> {
        if (index < 0) return std::nullopt;
        return _backend.monitorAt(static_cast<std::size_t>(index));
    };
    // available and errorText run only on error paths, so they report the monitor count after the
    // latest refresh.
    const auto available = [&] { return std::to_string(_backend.monitorCount()) + " monitors)"; };
    const auto errorText = [&] {
        return " (error: " + std::to_string(_backend.lastSystemError()) + ")";
    };
    // Writes the result itself, error or success, so each caller returns right after it; the
    // window takes the monitor's full bounds, not its work area.
    const auto place = [&](const MonitorAreas& areas, const std::string& retrySuffix,
                           const std::string& failureText) {
        const PlatformOutcome outcome = _backend.setWindowRect(window, areas.bounds);
        if (!outcome.succeeded) {
            log.error("Failed to finalize window position" + retrySuffix + ": " +
                      std::to_string(outcome.errorCode));
            result.error("FINALIZE_POSITION_FAILED", failureText, std::int64_t{outcome.errorCode});
            return;
        }
        log.line("Finalized window position for display " + indexText + " at " +
                 rectText(areas.bounds) + retrySuffix);
        result.success();
    };

    // Refreshing before the first lookup means displays attached or removed since the previous
    // refresh are counted.
    _backend.refreshMonitorList();
    std::optional<MonitorHandle> monitor = monitorOfIndex();
    if (!monitor) {
        log.error("Display index " + indexText + " not found (available: " + available());
        result.error("DISPLAY_NOT_FOUND", "Display index not found", std::int64_t{index});
        return;
    }
    if (const std::optional<MonitorAreas> areas = _backend.monitorAreas(*monitor)) {
        place(*areas, "", "Failed to finalize window position");
        return;
    }

    // A failed area lookup gets one more chance: refresh, look the index up again and read the
    // areas again; a second failure answers GET_MONITOR_INFO_FAILED with no further retry.
    log.error("GetMonitorInfo failed for display " + indexText + errorText() +
              ", refreshing monitor list and retrying...");
    _backend.refreshMonitorList();
    monitor = monitorOfIndex();
    if (!monitor) {
        log.error("Display index " + indexText +
                  " not found after refresh (available: " + available());
        result.error("DISPLAY_NOT_FOUND", "Display index not found after refresh",
                     std::int64_t{index});
        return;
    }
    const std::optional<MonitorAreas> areas = _backend.monitorAreas(*monitor);
    if (!areas) {
        log.error("GetMonitorInfo still failed after retry for display " + indexText + errorText() +
                  ", available monitors: " + std::to_string(_backend.monitorCount()));
        result.error("GET_MONITOR_INFO_FAILED", "Failed to get monitor info after retry");
        return;
    }
    place(*areas, " after retry", "Failed to finalize window position after retry");
}

void WindowMethodDispatcher::_setWindowTopmost(WindowHandle window, const Arguments& arguments,
                                               Result& result) {
    // A missing topmost flag clears topmost.
    const bool topmost = getBoolArg(arguments, "topmost", false);
    const PlatformOutcome outcome = _backend.setWindowTopmost(window, topmost);
    if (!outcome.succeeded) {
        log.error("Failed to set window topmost: " + std::to_string(outcome.errorCode));
        result.error("SET_WINDOW_POS_FAILED", "Failed to set window topmost",
                     std::int64_t{outcome.errorCode});
        return;
    }
    log.line("Successfully set window " + hexHandle(window) + " topmost to " + boolText(topmost));
    result.success();
}

void WindowMethodDispatcher::_setWindowTransparent(WindowHandle window, const Arguments& arguments,
                                                   Result& result) {
    const bool transparent = getBoolArg(arguments, "transparent", false);
    const std::string handle = hexHandle(window);
    // unchanged counts as success just like applied; only unavailable and failed answer an error,
    // with failed split by direction, and every success answers true.
    switch (_backend.setTransparentBackground(window, transparent)) {
        case TransparencyChange::unavailable:
            result.error("FUNCTION_NOT_LOADED", "SetWindowCompositionAttribute not available");
            return;
        case TransparencyChange::unchanged:
            log.line("Window transparency already in desired state for hwnd: " + handle);
            break;
        case TransparencyChange::applied:
            log.line(transparent ? "Window background set to transparent for hwnd: " + handle
                                 : "Window background restored to normal for hwnd: " + handle);
            break;
        case TransparencyChange::failed:
            if (transparent) {
                log.error("Failed to set transparent background for hwnd: " + handle);
                result.error("TRANSPARENCY_FAILED", "Failed to set transparent background");
            } else {
                log.error("Failed to restore normal background for hwnd: " + handle);
                result.error("TRANSPARENCY_RESTORE_FAILED", "Failed to restore normal background");
            }
            return;
    }
    result.success(true);
}

void WindowMethodDispatcher::_setWindowMousePassthrough(WindowHandle window,
                                                        const Arguments& arguments,
                                                        Result& result) {
    const bool passthrough = getBoolArg(arguments, "passthrough", false);
    _backend.setMousePassthrough(window, passthrough);
    log.line("Set window " + hexHandle(window) + " mouse passthrough to " + boolText(passthrough));
    // For a secondary window the primary is restacked above the secondaries after the change.
    if (_registry.isSecondary(window)) _backend.enforcePrimaryAboveSecondary();
    result.success();
}

void WindowMethodDispatcher::_setWindowMaximized(WindowHandle window, const Arguments&,
                                                 Result& result) {
    // Maximizing here is a placement only: the window is set to the nearest monitor's full bounds
    // rather than its work area.
    const std::optional<MonitorHandle> monitor = _backend.nearestMonitor(window);
    if (!monitor) {
        result.error("GET_MONITOR_FAILED", "Failed to get monitor for window");
        return;
    }
    const std::optional<MonitorAreas> areas = _backend.monitorAreas(*monitor);
    if (!areas) {
        result.error("GET_MONITOR_INFO_FAILED", "Failed to get monitor info");
        return;
    }
    if (!_placeWindow(window, areas->bounds, result, "Failed to maximize window")) return;
    log.line("Successfully maximized window " + hexHandle(window) + " to " +
             rectText(areas->bounds));
    result.success();
}

void WindowMethodDispatcher::_showWindow(WindowHandle window, const Arguments&, Result& result) {
    _backend.showWindow(window);
    std::string role;
    // Panel is tested first, then primary, then secondary, so a window holding several roles logs
    // only the first; any tracked role leads to restacking the primary above secondaries.
    if (_registry.isPanel(window)) {
        role = " (panel, topmost)";
    } else if (_registry.primaryWindow() == window) {
        role = " (primary, topmost)";
    } else if (_registry.isSecondary(window)) {
        role = " (secondary)";
    }
    log.line("Showed window " + hexHandle(window) + role);
    if (!role.empty()) _backend.enforcePrimaryAboveSecondary();
    result.success();
}

void WindowMethodDispatcher::_centerWindow(WindowHandle window, const Arguments&, Result& result) {
    const std::optional<MonitorHandle> monitor = _backend.nearestMonitor(window);
    if (!monitor) {
        result.error("NO_MONITOR", "Failed to get monitor for window");
        return;
    }
    const std::optional<MonitorAreas> areas = _backend.monitorAreas(*monitor);
    if (!areas) {
        result.error("MONITOR_INFO_FAILED", "Failed to get monitor info");
        return;
    }
    const std::optional<ScreenRect> rect = _backend.windowRect(window);
    if (!rect) {
        result.error("GET_WINDOW_RECT_FAILED", "Failed to get window rect");
        return;
    }
    // Centers within the work area: with work left 0, width 1920 and a window 800 wide, x = 0 +
    // (1920 - 800) / 2 = 560; a window 2000 wide gets x = -40.
    const ScreenRect& work = areas->workArea;
    // Integer division towards zero, as the platform computes it.
    const std::int32_t x = work.left + (work.width - rect->width) / 2;
    const std::int32_t y = work.top + (work.height - rect->height) / 2;
    if (!_placeWindow(window, {x, y, rect->width, rect->height}, result,
                      "Failed to center window")) {
        return;
    }
    log.line("Centered window " + hexHandle(window) + " to (" + std::to_string(x) + ", " +
             std::to_string(y) + ")");
    result.success();
}

void WindowMethodDispatcher::_getWindowsVersion(WindowHandle, const Arguments&, Result& result) {
    // Sits in the window table, so a live hwnd must be passed even though it is never read.
    const SystemVersion version = _backend.systemVersion();
    result.success(
        EncodableMap{{"buildNumber", version.buildNumber}, {"isWindows11", version.isWindows11}});
}

void WindowMethodDispatcher::_setMouseCapture(WindowHandle window, const Arguments& arguments,
                                              Result& result) {
    // A missing capture flag means release, which acts on whichever window holds the capture
    // rather than on the given one.
    if (!getBoolArg(arguments, "capture", false)) {
        const PlatformOutcome outcome = _backend.releaseMouseCapture();
        if (!outcome.succeeded) {
            log.line("ReleaseCapture failed (error: " + std::to_string(outcome.errorCode) + ")");
            result.error("RELEASE_CAPTURE_FAILED", "ReleaseCapture failed",
                         std::int64_t{outcome.errorCode});
            return;
        }
        log.line("Mouse capture released");
        result.success();
        return;
    }
    const MouseCaptureOutcome outcome = _backend.captureMouse(window);
    // The capture failure answer carries no error code; the current holder appears only in the
    // log.
    if (!outcome.captured) {
        log.line("SetCapture failed for " + hexHandle(window) +
                 " (current: " + hexHandle(outcome.currentHolder) + ")");
        result.error("SET_CAPTURE_FAILED", "SetCapture failed");
        return;
    }
    log.line("Mouse captured by " + hexHandle(window) +
             " (prev: " + hexHandle(outcome.previousHolder) + ")");
    result.success();
}

void WindowMethodDispatcher::_startCursorWatch(WindowHandle, const Arguments&, Result& result) {
    // Start and stop read no arguments beyond the live hwnd and always answer success.
    _backend.startCursorWatch();
    result.success();
}

void WindowMethodDispatcher::_stopCursorWatch(WindowHandle, const Arguments&, Result& result) {
    _backend.stopCursorWatch();
    result.success();
}

void WindowMethodDispatcher::_setWindowEffect(WindowHandle window, const Arguments& arguments,
                                              Result& result) {
    const std::int32_t effect = effectNumber(getStringArg(arguments, "effect", "auto"));
    // The colour is reinterpreted as unsigned, so -1 becomes 0xFFFFFFFF; a missing colour is 0.
    const auto color = static_cast<std::uint32_t>(getIntArg(arguments, "color", 0));
    if (!_backend.applyWindowEffect(window, effect, color)) {
        result.error("EFFECT_FAILED", "Failed to apply window effect");
        return;
    }
    result.success();
}

void WindowMethodDispatcher::_setAutoWindowEffect(WindowHandle window, const Arguments&,
                                                  Result& result) {
    // Passes 6, the number effectNumber gives for "auto" and for any unknown name, with colour 0.
    if (!_backend.applyWindowEffect(window, 6, 0)) {
        result.error("EFFECT_FAILED", "Failed to apply auto window effect");
        return;
    }
    result.success();
}

void WindowMethodDispatcher::_getWindowSize(WindowHandle window, const Arguments&, Result& result) {
    // Only width and height are answered, e.g. {width: 800, height: 600}.
    const std::optional<ScreenRect> rect = _backend.windowRect(window);
    if (!rect) {
        result.error("GET_WINDOW_SIZE_FAILED", "Failed to get window size");
        return;
    }
    log.line("Got window size for " + hexHandle(window) + ": " + std::to_string(rect->width) + "x" +
             std::to_string(rect->height));
    result.success(EncodableMap{{"width", rect->width}, {"height", rect->height}});
}

void WindowMethodDispatcher::_hideWindow(WindowHandle window, const Arguments&, Result& result) {
    _backend.hideWindow(window);
    log.line("Hid window " + hexHandle(window));
    result.success();
}

void WindowMethodDispatcher::_activateWindow(WindowHandle window, const Arguments&,
                                             Result& result) {
    _backend.activateWindow(window);
    log.line("Activated window " + hexHandle(window));
    result.success();
}

void WindowMethodDispatcher::_closeWindow(WindowHandle window, const Arguments&, Result& result) {
    // The registry forgets the window before the close request is sent to it.
    _registry.forgetClosed(window);
    _backend.requestClose(window);
    log.line("Closed window " + hexHandle(window));
    result.success();
}

void WindowMethodDispatcher::_setWindowFocusable(WindowHandle window, const Arguments& arguments,
                                                 Result& result) {
    // A missing flag makes the window focusable.
    const bool focusable = getBoolArg(arguments, "focusable", true);
    _backend.setFocusable(window, focusable);
    log.line("Set window " + hexHandle(window) + " focusable to " + boolText(focusable));
    result.success();
}

}  // namespace quorvel::host
