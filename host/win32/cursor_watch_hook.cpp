/*
 * Sends system-wide mouse moves and left-button releases, which it sees through a low-level mouse
 * hook, to a HostEventStream while tracking is on. The static _hookProc reaches the instance
 * through _current, which the constructor sets. start installs the hook once and turns tracking
 * on, stop only turns tracking off, and uninstall or the destructor removes the hook.
 */
#include "host/win32/cursor_watch_hook.h"

#include "host/host_event_stream.h"
#include "host/host_log.h"

namespace quorvel::host::win32 {

namespace {

const LogTag log("[WindowManager]");

}  // namespace

// Only the most recently built instance receives hook calls; a destructor clears this only while
// it still points at its own object.
CursorWatchHook* CursorWatchHook::_current = nullptr;

CursorWatchHook::CursorWatchHook(HostEventStream& events) : _events(events) {
    _current = this;
}

CursorWatchHook::~CursorWatchHook() {
    uninstall();
    if (_current == this) _current = nullptr;
}

void CursorWatchHook::start() {
    if (_hook == nullptr) {
        _hook = SetWindowsHookExW(WH_MOUSE_LL, _hookProc, nullptr, 0);
        if (_hook != nullptr) {
            log.line("Low-level mouse hook installed");
        } else {
            log.error("Failed to install mouse hook: " + std::to_string(GetLastError()));
        }
    }
    _tracking = true;
    log.line("Cursorwatch tracking started");
}

void CursorWatchHook::stop() {
    _tracking = false;
    log.line("Cursorwatch tracking stopped");
}

void CursorWatchHook::uninstall() {
    if (_hook == nullptr) return;
    UnhookWindowsHookEx(_hook);
    _hook = nullptr;
    log.line("Mouse hook uninstalled");
}

LRESULT CALLBACK CursorWatchHook::_hookProc(int code, WPARAM wParam, LPARAM lParam) {
    // For a negative code the hook must only pass the message on.
    if (code >= 0 && _current != nullptr) {
        _current->_onMouse(wParam, *reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam));
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void CursorWatchHook::_onMouse(WPARAM message, const MSLLHOOKSTRUCT& record) {
    if (!_tracking || !_events.hasListener()) return;
    if (message != WM_MOUSEMOVE && message != WM_LBUTTONUP) return;
    // Bit 0x8000 of GetKeyState is set while the left button is down, as this thread sees it.
    const bool leftDown = (GetKeyState(VK_LBUTTON) & 0x8000) != 0;
    _events.send(engine::EncodableMap{{"type", message == WM_MOUSEMOVE ? "move" : "up"},
                                      {"x", static_cast<double>(record.pt.x)},
                                      {"y", static_cast<double>(record.pt.y)},
                                      {"buttons", std::int64_t{leftDown ? 1 : 0}}});
    // Tracking ends only after the release has been sent, so the listener still receives the final
    // "up".
    if (message == WM_LBUTTONUP) _tracking = false;
}

}  // namespace quorvel::host::win32
