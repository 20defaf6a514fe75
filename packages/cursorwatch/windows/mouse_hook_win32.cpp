// The hook on Windows: a WH_MOUSE_LL procedure. It runs on the thread that
// installed it, whenever that thread retrieves messages, and never consumes input.
#include <windows.h>

#include <optional>

#include "cursorwatch.h"
#include "mouse_hook.h"
#include "native_log.h"

namespace cursorwatch {
namespace {

HHOOK mouse_hook = nullptr;

struct MappedMessage {
    std::int32_t type;
    std::int32_t buttonMask;
};

// Double-clicks, wheels and extra buttons are not queued.
std::optional<MappedMessage> mapMessage(WPARAM message) noexcept {
    switch (message) {
        case WM_MOUSEMOVE:
            return MappedMessage{MOUSE_EVENT_MOVE, 0};
        case WM_LBUTTONDOWN:
            return MappedMessage{MOUSE_EVENT_DOWN, MOUSE_BUTTON_LEFT};
        case WM_LBUTTONUP:
            return MappedMessage{MOUSE_EVENT_UP, MOUSE_BUTTON_LEFT};
        case WM_RBUTTONDOWN:
            return MappedMessage{MOUSE_EVENT_DOWN, MOUSE_BUTTON_RIGHT};
        case WM_RBUTTONUP:
            return MappedMessage{MOUSE_EVENT_UP, MOUSE_BUTTON_RIGHT};
        case WM_MBUTTONDOWN:
            return MappedMessage{MOUSE_EVENT_DOWN, MOUSE_BUTTON_MIDDLE};
        case WM_MBUTTONUP:
            return MappedMessage{MOUSE_EVENT_UP, MOUSE_BUTTON_MIDDLE};
        default:
            return std::nullopt;
    }
}

LRESULT CALLBACK mouse_hook_proc(int nCode, WPARAM wParam, LPARAM lParam) {
    if (nCode >= 0) {
        if (const std::optional<MappedMessage> mapped = mapMessage(wParam)) {
            const auto* info = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
            queueMouseEvent({static_cast<double>(info->pt.x), static_cast<double>(info->pt.y),
                             mapped->type, mapped->buttonMask},
                            info->time);
        }
    }
    return CallNextHookEx(nullptr, nCode, wParam, lParam);
}

}  // namespace

bool installMouseHook() {
    nativeLog("Getting module handle...");
    const HMODULE module = GetModuleHandleW(nullptr);
    nativeLog("Module handle obtained: ", HandleText("HMODULE", module));
    nativeLog("Calling SetWindowsHookExW()...");
    mouse_hook = SetWindowsHookExW(WH_MOUSE_LL, mouse_hook_proc, module, 0);
    nativeLog("SetWindowsHookExW() completed, hook: ", HandleText("HHOOK", mouse_hook));
    if (mouse_hook == nullptr) {
        nativeLog("ERROR: SetWindowsHookExW() returned null");
        return false;
    }
    nativeLog("Hook installed successfully");
    return true;
}

bool mouseHookInstalled() {
    return mouse_hook != nullptr;
}

void removeMouseHook() {
    UnhookWindowsHookEx(mouse_hook);  // the handle is dropped whatever the result
    mouse_hook = nullptr;
}

// The procedure runs inside the installing thread's message retrieval, so once
// unhooked nothing is still on its way.
void finishMouseHookRemoval() {}

// The hook keeps nothing between installations.
void releaseMouseHook() {}

}  // namespace cursorwatch
