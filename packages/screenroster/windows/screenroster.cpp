// The display list on Win32: a worker thread owns a hidden top-level window (the
// platform broadcasts WM_DISPLAYCHANGE to top-level windows only, never to
// message-only ones), enumerates the monitors and calls the host back from there.
#include <windows.h>

#include <atomic>

#include "base/system_function_win32.h"
#include "common/display_roster.h"
#include "screenroster.h"

namespace {

using quorvel::systemFunction;
using screenroster::DisplayRoster;
using screenroster::roster;

constexpr UINT kMsgRefreshDisplays = WM_USER + 1;
constexpr wchar_t kClassName[] = L"ScreenrosterClass";
constexpr wchar_t kWindowTitle[] = L"Screenroster";
// DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2.
const HANDLE kPerMonitorAwareV2 = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4));

static_assert(sizeof(MONITORINFOEXW) == 104, "the extended monitor information is 104 bytes");

// Looked up at run time: neither exists on every Windows the library may meet.
using SetDpiAwarenessContextFn = BOOL(WINAPI*)(HANDLE);
using GetScaleFactorForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int*);

// Written on the caller's thread and read by the worker, hence atomics.
std::atomic<bool> g_initialized{false};
std::atomic<HANDLE> g_thread{nullptr};
std::atomic<HWND> g_window{nullptr};
// Set by a worker whose window could not be made, just before it ends.
std::atomic<bool> g_workerFailed{false};
std::atomic<GetScaleFactorForMonitorFn> g_getScaleFactor{nullptr};

BOOL CALLBACK display_enum_callback(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
    DisplayRoster& displays = *reinterpret_cast<DisplayRoster*>(list);
    if (displays.full()) return FALSE;

    MONITORINFOEXW info{};
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoW(monitor, &info)) return TRUE;

    int scale = 100;
    if (auto getScaleFactor = g_getScaleFactor.load()) getScaleFactor(monitor, &scale);

    const RECT& area = info.rcMonitor;
    displays.append(area.left, area.top, area.right - area.left, area.bottom - area.top,
                    (info.dwFlags & MONITORINFOF_PRIMARY) != 0, scale / 100.0);
    return TRUE;
}

void enumerate_displays(DisplayRoster& displays) {
    EnumDisplayMonitors(nullptr, nullptr, display_enum_callback,
                        reinterpret_cast<LPARAM>(&displays));
}

LRESULT CALLBACK screenroster_window_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_DISPLAYCHANGE:
            // Enumerate when the posted message comes round, not inside the broadcast.
            PostMessageW(window, kMsgRefreshDisplays, 0, 0);
            return 0;
        case kMsgRefreshDisplays:
            roster().rebuild(enumerate_displays, DisplayRoster::Report::always);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

DWORD WINAPI screenroster_window_thread(LPVOID) {
    HINSTANCE instance = GetModuleHandleW(nullptr);

    // Affects the whole process; fails harmlessly when the awareness is already set.
    if (auto setAwareness = systemFunction<SetDpiAwarenessContextFn>(
            L"user32.dll", "SetProcessDpiAwarenessContext")) {
        setAwareness(kPerMonitorAwareV2);
    }
    g_getScaleFactor.store(
        systemFunction<GetScaleFactorForMonitorFn>(L"shcore.dll", "GetScaleFactorForMonitor"));

    // A second start after a shutdown reuses the class registered the first time.
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = screenroster_window_proc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kClassName;
    RegisterClassW(&windowClass);

    HWND window = CreateWindowExW(0, kClassName, kWindowTitle, 0, 0, 0, 0, 0, nullptr, nullptr,
                                  instance, nullptr);
    if (!window) {
        g_workerFailed.store(true);
        screenroster::workerStateChanged();
        return 1;
    }
    ShowWindow(window, SW_HIDE);

    roster().rebuild(enumerate_displays, DisplayRoster::Report::never);
    // Published only once the list is there, so the first read after init finds it.
    g_window.store(window);
    screenroster::workerStateChanged();

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}

// A worker kept from a start that timed out is still the one to wait for while it
// runs; only a worker that has ended is replaced, so retries never pile up workers.
bool startWorkerUnlessRunning() {
    if (HANDLE previous = g_thread.load()) {
        // A failed worker only has its return left to run.
        const DWORD wait = g_workerFailed.load() ? INFINITE : 0;
        if (WaitForSingleObject(previous, wait) == WAIT_TIMEOUT) return true;
        CloseHandle(previous);
        g_thread.store(nullptr);
    }
    g_workerFailed.store(false);
    HANDLE thread = CreateThread(nullptr, 0, screenroster_window_thread, nullptr, 0, nullptr);
    g_thread.store(thread);
    return thread != nullptr;
}

}  // namespace

extern "C" {

int32_t screenroster_init(void) {
    if (g_initialized.load()) return SCREENROSTER_OK;
    if (!startWorkerUnlessRunning()) return SCREENROSTER_ERROR_THREAD;
    if (!screenroster::waitForWorker(
            [] { return g_window.load() != nullptr || g_workerFailed.load(); }) ||
        !g_window.load()) {
        return SCREENROSTER_ERROR_WINDOW;
    }
    g_initialized.store(true);
    return SCREENROSTER_OK;
}

void screenroster_refresh(void) {
    HWND window = g_window.load();
    if (g_initialized.load() && window) PostMessageW(window, kMsgRefreshDisplays, 0, 0);
}

void screenroster_shutdown(void) {
    if (!g_initialized.load()) return;
    if (HWND window = g_window.load()) PostMessageW(window, WM_QUIT, 0, 0);
    if (HANDLE thread = g_thread.exchange(nullptr)) CloseHandle(thread);
    g_initialized.store(false);
    g_window.store(nullptr);
    roster().forgetCallbackAndList();
}

}  // extern "C"
