/*
 * Declares the Windows backend for the window manager. The backend borrows every platform object
 * through Parts and owns only the set of windows it made layered for mouse passthrough. The cursor
 * watch hook is added after construction through setCursorWatch and removed by passing null. The
 * overrides fall into groups: window state, drag and cursor, monitors, and tooltips and dialogs.
 */
#pragma once

#include <windows.h>

#include <set>

#include "host/win32/cursor_watch_hook.h"
#include "host/win32/host_windows.h"
#include "host/win32/monitor_list.h"
#include "host/win32/native_tooltip.h"
#include "host/win32/window_effects.h"
#include "host/win32/windows_version.h"
#include "host/window_backend.h"

namespace quorvel::host {
// Only a reference to this type is held, in Parts, so a forward declaration is enough.
class WindowRegistry;
}

namespace quorvel::host::win32 {

// The window manager's platform on Windows. Drags, resizes and the closing of
// file dialogs act only on windows of this process.
class Win32WindowBackend final : public WindowBackend {
  public:
    // Every member is a reference to an object owned elsewhere, and each must outlive the backend.
    struct Parts {
        WindowRegistry& registry;
        HostWindows& hostWindows;
        MonitorList& monitors;
        NativeTooltip& tooltip;
        WindowEffects& effects;
        WindowsVersion& version;
        DwmFunctions& dwm;
        // The backend only reads these looked-up pointers, and a null one means that system call
        // is missing.
        const SystemFunctions& functions;
    };

    // Parts is copied, but its references still name the caller's objects.
    explicit Win32WindowBackend(Parts parts) : _parts(parts) {}
    // The hook exists only once the window manager's channels do.
    void setCursorWatch(CursorWatchHook* hook) { _cursorWatch = hook; }

    bool isWindow(WindowHandle window) override;
    std::optional<WindowHandle> foregroundWindow() override;
    std::optional<ScreenRect> windowRect(WindowHandle window) override;
    PlatformOutcome setWindowRect(WindowHandle window, const ScreenRect& rect) override;
    PlatformOutcome setWindowTopmost(WindowHandle window, bool topmost) override;
    void showWindow(WindowHandle window) override;
    void hideWindow(WindowHandle window) override;
    void activateWindow(WindowHandle window) override;
    void requestClose(WindowHandle window) override;
    void setMousePassthrough(WindowHandle window, bool passthrough) override;
    void setFocusable(WindowHandle window, bool focusable) override;
    void enforcePrimaryAboveSecondary() override;
    // Returns unavailable without the composition call, unchanged when the recorded state already
    // matches, failed when the deciding accent call fails, and applied otherwise.
    TransparencyChange setTransparentBackground(WindowHandle window, bool transparent) override;
    bool applyWindowEffect(WindowHandle window, std::int32_t effect, std::uint32_t color) override;
    MouseCaptureOutcome captureMouse(WindowHandle window) override;
    PlatformOutcome releaseMouseCapture() override;
    SystemVersion systemVersion() override;

    // startMoveDrag blocks until the system move loop ends, while startResizeDrag only posts the
    // press and returns at once.
    void startMoveDrag(WindowHandle window) override;
    void startResizeDrag(WindowHandle window, ResizeEdge edge) override;
    ScreenPoint cursorPosition() override;
    void setSystemCursorVisible(bool visible) override;
    std::optional<bool> systemCursorVisible() override;
    void startCursorWatch() override;
    void stopCursorWatch() override;

    // Monitor handles are HMONITOR values cast through intptr_t to integers and back.
    std::vector<DisplayRecord> displays() override;
    void refreshMonitorList() override;
    std::size_t monitorCount() override;
    std::optional<MonitorHandle> monitorAt(std::size_t index) override;
    std::optional<MonitorHandle> nearestMonitor(WindowHandle window) override;
    std::optional<MonitorHandle> primaryMonitor() override;
    std::optional<MonitorAreas> monitorAreas(MonitorHandle monitor) override;
    std::int64_t lastSystemError() override;

    bool showTooltip(const std::string& text, std::int32_t x, std::int32_t y) override;
    bool hideTooltip() override;
    std::vector<WindowHandle> openFileDialogs() override;

  private:
    Parts _parts;
    // Not owned, and null until setCursorWatch is called; the watch calls check for null first.
    CursorWatchHook* _cursorWatch = nullptr;
    // Windows made layered by passthrough, as opposed to layered by their painter.
    std::set<HWND> _layeredForPassthrough;
};

}  // namespace quorvel::host::win32
