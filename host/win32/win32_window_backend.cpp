/*
 * Implements the window manager's platform calls on Win32. It converts the integer window and
 * monitor handles to HWND and HMONITOR values and back, and calls user32 directly. Monitors,
 * tooltips, effects, transparency state and version queries are handed to the objects in Parts.
 * The backend's own state is the set of windows it made layered for passthrough and the cursor
 * watch hook. That hook stays null until setCursorWatch is called, and the watch calls do nothing
 * until then.
 */
#include "host/win32/win32_window_backend.h"

#include "host/host_log.h"
#include "host/win32/frame_style.h"
#include "host/win32/win32_text.h"
#include "host/window_registry.h"

namespace quorvel::host::win32 {

namespace {

const LogTag log("[WindowManager]");

// With these flags, a z-order or style update never moves, resizes or activates the window.
constexpr UINT kNoMoveSizeActivate = SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE;
constexpr WPARAM kMoveByMouse = 0xF012;  // SC_MOVE with the caption hit code

HMONITOR toMonitor(MonitorHandle monitor) {
    return reinterpret_cast<HMONITOR>(static_cast<std::intptr_t>(monitor));
}

MonitorHandle toMonitorHandle(HMONITOR monitor) {
    return static_cast<MonitorHandle>(reinterpret_cast<std::intptr_t>(monitor));
}

bool ownedByThisProcess(HWND window) {
    DWORD process = 0;
    // If the call fails, process stays 0, so the window is not taken as one of this process's.
    GetWindowThreadProcessId(window, &process);
    return process == GetCurrentProcessId();
}

PlatformOutcome outcomeOf(BOOL succeeded) {
    // GetLastError is read here, straight after the failing call was evaluated as the argument,
    // before any other call can overwrite it.
    return succeeded ? PlatformOutcome::success()
                     : PlatformOutcome::failure(static_cast<std::int64_t>(GetLastError()));
}

void reapplyFrame(HWND window) {
    // SWP_FRAMECHANGED makes the system recalculate the frame after a style change. The remaining
    // flags keep position, size, z-order and activation as they are.
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOOWNERZORDER | kNoMoveSizeActivate);
}

struct DialogSearch {
    std::vector<WindowHandle> dialogs;
};

// Returning TRUE every time keeps the enumeration going through every top-level window. Only
// visible windows of this process with the dialog class are collected, and the LPARAM carries the
// DialogSearch they are added to.
BOOL CALLBACK findFileDialogProc(HWND window, LPARAM search) {
    if (!IsWindowVisible(window) || !ownedByThisProcess(window)) return TRUE;
    if (windowClassName(window) != "#32770") return TRUE;
    log.line("Found file dialog: class='#32770' title='" + windowTitle(window) +
             "' hwnd=" + hexHandle(toHandle(window)));
    reinterpret_cast<DialogSearch*>(search)->dialogs.push_back(toHandle(window));
    return TRUE;
}

}  // namespace

bool Win32WindowBackend::isWindow(WindowHandle window) {
    return IsWindow(toHwnd(window)) != FALSE;
}

// Only a window of this process: the host never moves or resizes other programs.
std::optional<WindowHandle> Win32WindowBackend::foregroundWindow() {
    HWND window = GetForegroundWindow();
    // GetForegroundWindow can return null when no window is in the foreground.
    if (window == nullptr || !ownedByThisProcess(window)) return std::nullopt;
    return toHandle(window);
}

std::optional<ScreenRect> Win32WindowBackend::windowRect(WindowHandle window) {
    RECT rect{};
    if (!GetWindowRect(toHwnd(window), &rect)) return std::nullopt;
    return toScreenRect(rect);
}

PlatformOutcome Win32WindowBackend::setWindowRect(WindowHandle window, const ScreenRect& rect) {
    // SetWindowPos takes a width and height, which ScreenRect already holds, so no right or bottom
    // edge is computed.
    return outcomeOf(SetWindowPos(toHwnd(window), nullptr, rect.left, rect.top, rect.width,
                                  rect.height, SWP_NOOWNERZORDER | SWP_NOACTIVATE | SWP_NOZORDER));
}

PlatformOutcome Win32WindowBackend::setWindowTopmost(WindowHandle window, bool topmost) {
    return outcomeOf(SetWindowPos(toHwnd(window), topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0,
                                  0, kNoMoveSizeActivate));
}

void Win32WindowBackend::showWindow(WindowHandle window) {
    ShowWindow(toHwnd(window), SW_SHOW);
    // Panels and the primary window go into the topmost band, and every other window is only
    // raised within its band. In both cases the window is not activated.
    const bool topmost =
        _parts.registry.isPanel(window) || _parts.registry.primaryWindow() == window;
    SetWindowPos(toHwnd(window), topmost ? HWND_TOPMOST : HWND_TOP, 0, 0, 0, 0,
                 kNoMoveSizeActivate);
}

void Win32WindowBackend::hideWindow(WindowHandle window) {
    ShowWindow(toHwnd(window), SW_HIDE);
}

void Win32WindowBackend::activateWindow(WindowHandle handle) {
    HWND window = toHwnd(handle);
    const DWORD ownThread = GetCurrentThreadId();
    const DWORD foregroundThread = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
    // Input is attached only when another thread owns the foreground window. A result of 0 means
    // there is no foreground window, and attaching to the own thread would be meaningless.
    const bool attach = foregroundThread != 0 && foregroundThread != ownThread;
    // While the two threads share input state, SetForegroundWindow and SetFocus can move focus
    // away from the other thread's window. The attachment is undone straight after those calls.
    if (attach) AttachThreadInput(ownThread, foregroundThread, TRUE);
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(window);
    SetFocus(window);
    if (attach) AttachThreadInput(ownThread, foregroundThread, FALSE);
    // The repaint is forced right away, and the posted WM_NULL wakes the window's message loop.
    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);
    PostMessageW(window, WM_NULL, 0, 0);
}

void Win32WindowBackend::requestClose(WindowHandle window) {
    // The message is posted, so this returns before the window has handled the close, and the
    // window may still refuse it.
    PostMessageW(toHwnd(window), WM_CLOSE, 0, 0);
}

// A window made layered for the passthrough is made unlayered again afterwards.
void Win32WindowBackend::setMousePassthrough(WindowHandle handle, bool passthrough) {
    HWND window = toHwnd(handle);
    if (passthrough) {
        // A window is recorded only when makeLayeredIfNeeded returns true, so a window that was
        // already layered keeps WS_EX_LAYERED when passthrough ends.
        if (makeLayeredIfNeeded(window)) _layeredForPassthrough.insert(window);
        SetWindowLongPtrW(window, GWL_EXSTYLE,
                          GetWindowLongPtrW(window, GWL_EXSTYLE) | WS_EX_TRANSPARENT);
    } else {
        LONG_PTR exStyle = GetWindowLongPtrW(window, GWL_EXSTYLE) & ~WS_EX_TRANSPARENT;
        // erase returns how many entries it removed, so only windows recorded here lose the
        // layered style.
        if (_layeredForPassthrough.erase(window) > 0) exStyle &= ~WS_EX_LAYERED;
        SetWindowLongPtrW(window, GWL_EXSTYLE, exStyle);
    }
    FrameStyle::refresh(window);
}

void Win32WindowBackend::setFocusable(WindowHandle handle, bool focusable) {
    HWND window = toHwnd(handle);
    const LONG_PTR exStyle = GetWindowLongPtrW(window, GWL_EXSTYLE);
    // Without WS_EX_NOACTIVATE the window can be activated again. The frame is then reapplied so
    // the new extended style takes effect.
    SetWindowLongPtrW(window, GWL_EXSTYLE,
                      focusable ? exStyle & ~WS_EX_NOACTIVATE : exStyle | WS_EX_NOACTIVATE);
    reapplyFrame(window);
}

void Win32WindowBackend::enforcePrimaryAboveSecondary() {
    _parts.hostWindows.enforcePrimaryAboveSecondary();
}

TransparencyChange Win32WindowBackend::setTransparentBackground(WindowHandle handle,
                                                                bool transparent) {
    HWND window = toHwnd(handle);
    // Unavailable is reported first, even when the recorded state already matches the request.
    if (_parts.functions.setWindowCompositionAttribute == nullptr) {
        return TransparencyChange::unavailable;
    }
    if (_parts.hostWindows.isTransparent(window) == transparent) {
        return TransparencyChange::unchanged;
    }
    // To become transparent, any earlier accent is cleared, the frame is set to a one-pixel top
    // margin, and the transparent gradient is applied; only that last call decides success. To
    // become opaque, the disabling call must succeed before the frame is extended.
    const AccentPolicy disabled{kAccentDisabled, 2, 0, 0};
    if (transparent) {
        applyAccent(_parts.functions, window, disabled);
        _parts.dwm.extendFrame(window, kOnePixelTop);
        if (!applyAccent(_parts.functions, window, {kAccentTransparentGradient, 2, 0, 0})) {
            return TransparencyChange::failed;
        }
    } else {
        if (!applyAccent(_parts.functions, window, disabled)) return TransparencyChange::failed;
        _parts.dwm.extendFrame(window, kSheetOfGlass);
    }
    // The state is recorded only when the change was applied, so after a failure the next call
    // tries again instead of returning unchanged.
    _parts.hostWindows.setTransparent(window, transparent);
    return TransparencyChange::applied;
}

bool Win32WindowBackend::applyWindowEffect(WindowHandle window, std::int32_t effect,
                                           std::uint32_t color) {
    return _parts.effects.apply(toHwnd(window), effect, color);
}

MouseCaptureOutcome Win32WindowBackend::captureMouse(WindowHandle window) {
    MouseCaptureOutcome outcome;
    // The result of SetCapture is not used. Success is judged by asking GetCapture afterwards
    // whether the requested window now holds the mouse.
    outcome.previousHolder = toHandle(GetCapture());
    SetCapture(toHwnd(window));
    outcome.currentHolder = toHandle(GetCapture());
    outcome.captured = outcome.currentHolder == window;
    return outcome;
}

PlatformOutcome Win32WindowBackend::releaseMouseCapture() {
    return outcomeOf(ReleaseCapture());
}

SystemVersion Win32WindowBackend::systemVersion() {
    return _parts.version.get();
}

void Win32WindowBackend::startMoveDrag(WindowHandle window) {
    // Capture is released first so that the system move loop can take the mouse.
    ReleaseCapture();
    // Returns when the system's move loop ends with the button's release.
    SendMessageW(toHwnd(window), WM_SYSCOMMAND, kMoveByMouse, 0);
}

void Win32WindowBackend::startResizeDrag(WindowHandle window, ResizeEdge edge) {
    POINT cursor{};
    // The cursor is read before the release so that the sizing loop starts from where the press
    // was.
    GetCursorPos(&cursor);
    ReleaseCapture();
    // The edge is passed as the hit-test code of the posted press, so ResizeEdge values must equal
    // the system's border codes. Because the press is posted, this returns before the resize
    // happens.
    PostMessageW(toHwnd(window), WM_NCLBUTTONDOWN, static_cast<WPARAM>(edge),
                 MAKELPARAM(cursor.x, cursor.y));
}

ScreenPoint Win32WindowBackend::cursorPosition() {
    POINT cursor{};
    GetCursorPos(&cursor);
    return {cursor.x, cursor.y};
}

void Win32WindowBackend::setSystemCursorVisible(bool visible) {
    // ShowCursor adjusts a display counter rather than setting a flag, so hides and shows must be
    // balanced: two hides need two shows.
    ShowCursor(visible ? TRUE : FALSE);
}

std::optional<bool> Win32WindowBackend::systemCursorVisible() {
    CURSORINFO info{};
    // GetCursorInfo fails unless cbSize is set first.
    info.cbSize = sizeof(info);
    if (!GetCursorInfo(&info)) return std::nullopt;
    return (info.flags & CURSOR_SHOWING) != 0;
}

void Win32WindowBackend::startCursorWatch() {
    if (_cursorWatch != nullptr) _cursorWatch->start();
}

void Win32WindowBackend::stopCursorWatch() {
    if (_cursorWatch != nullptr) _cursorWatch->stop();
}

std::vector<DisplayRecord> Win32WindowBackend::displays() {
    return _parts.monitors.displays();
}

void Win32WindowBackend::refreshMonitorList() {
    _parts.monitors.refresh();
}

std::size_t Win32WindowBackend::monitorCount() {
    return _parts.monitors.count();
}

std::optional<MonitorHandle> Win32WindowBackend::monitorAt(std::size_t index) {
    const std::optional<HMONITOR> monitor = _parts.monitors.at(index);
    if (!monitor) return std::nullopt;
    return toMonitorHandle(*monitor);
}

std::optional<MonitorHandle> Win32WindowBackend::nearestMonitor(WindowHandle window) {
    // MONITOR_DEFAULTTONEAREST gives a monitor even for a window that lies entirely off-screen.
    HMONITOR monitor = MonitorFromWindow(toHwnd(window), MONITOR_DEFAULTTONEAREST);
    if (monitor == nullptr) return std::nullopt;
    return toMonitorHandle(monitor);
}

std::optional<MonitorHandle> Win32WindowBackend::primaryMonitor() {
    // The desktop window with MONITOR_DEFAULTTOPRIMARY gives the primary monitor.
    HMONITOR monitor = MonitorFromWindow(GetDesktopWindow(), MONITOR_DEFAULTTOPRIMARY);
    if (monitor == nullptr) return std::nullopt;
    return toMonitorHandle(monitor);
}

std::optional<MonitorAreas> Win32WindowBackend::monitorAreas(MonitorHandle monitor) {
    return MonitorList::areasOf(toMonitor(monitor));
}

std::int64_t Win32WindowBackend::lastSystemError() {
    // This is the calling thread's last error, which is meaningful only right after a failed call
    // on that same thread.
    return static_cast<std::int64_t>(GetLastError());
}

bool Win32WindowBackend::showTooltip(const std::string& text, std::int32_t x, std::int32_t y) {
    return _parts.tooltip.show(text, x, y);
}

bool Win32WindowBackend::hideTooltip() {
    return _parts.tooltip.hide();
}

// Only this process's dialogs: closing another program's open dialog would lose
// that program's work.
std::vector<WindowHandle> Win32WindowBackend::openFileDialogs() {
    DialogSearch search;
    // EnumWindows visits only top-level windows, and the callback appends matches to search
    // through the LPARAM.
    EnumWindows(findFileDialogProc, reinterpret_cast<LPARAM>(&search));
    return search.dialogs;
}

}  // namespace quorvel::host::win32
