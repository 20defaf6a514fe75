#pragma once

#include <windows.h>

#include <string>

#include "host/win32/host_windows.h"
#include "host/win32/monitor_list.h"

namespace quorvel::host {
class WindowManager;
}

namespace quorvel::host::win32 {

inline constexpr UINT kWindowCreatedMessage = WM_USER + 1001;

// Sees every window the UI thread creates (a CBT hook for this thread): gives
// the engine's top-level windows their start geometry and frameless style and
// subclasses them; once a creation has finished (a message posted to the
// detector window) sets each up by its title and reports it.
class WindowInterceptor {
  public:
    WindowInterceptor(WindowManager& core, HostWindows& hostWindows, FrameStyle& frame,
                      MonitorList& monitors, const SystemFunctions& functions, DwmFunctions& dwm,
                      std::wstring hostWindowClass);
    ~WindowInterceptor();
    WindowInterceptor(const WindowInterceptor&) = delete;
    WindowInterceptor& operator=(const WindowInterceptor&) = delete;

    // The detector window and the hook; false (with the log line) when either
    // cannot be made.
    bool install(HINSTANCE instance);
    bool installed() const { return _hook != nullptr; }
    void uninstallHook();
    void destroyDetector();

    // Only top-level windows of the engine's exact class: message-only and child
    // windows would shift the overlays' indexes.
    bool isEngineWindow(HWND window) const;

  private:
    static LRESULT CALLBACK _cbtProc(int code, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK _detectorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void _onCreating(HWND window, CBT_CREATEWNDW& creation);
    void _onCreated(HWND window);
    void _onDestroying(HWND window);
    void _configure(HWND window);
    void _subclassAndFrame(HWND window);
    void _setupPrimary(HWND window);
    void _setupSecondary(HWND window, std::int32_t displayIndex);
    void _applyRegisteredKind(HWND window, const std::string& title);
    bool _listening() const;

    static WindowInterceptor* _current;
    WindowManager& _core;
    HostWindows& _hostWindows;
    FrameStyle& _frame;
    MonitorList& _monitors;
    const SystemFunctions& _functions;
    DwmFunctions& _dwm;
    std::wstring _hostWindowClass;
    HWND _detector = nullptr;
    HHOOK _hook = nullptr;
};

}  // namespace quorvel::host::win32
