#pragma once

#include <QPointer>
#include <QWindow>

#include "host/qt/qt_display_list.h"
#include "host/qt/qt_window_readiness.h"
#include "host/qt/qt_window_setup.h"
#include "host/qt/qt_window_watcher.h"
#include "host/qt/x11_keyboard_focus.h"
#include "host/qt/x11_shaped_windows.h"
#include "host/qt/x11_window_stack.h"
#include "host/window_backend.h"

namespace quorvel::host {

class WindowManager;

// The window manager's platform on Linux: Qt's window API on X11. Geometry is in
// device pixels of the X11 root window. Leaving windows out of screen capture and
// the native tooltip do not exist here and answer as unavailable; X11 has no
// backdrop material, so a background effect succeeds with nothing to do.
class QtWindowBackend final : public WindowBackend {
  public:
    // Starts watching the application's windows at once; the window manager
    // reports them once its channels exist and the application listens.
    explicit QtWindowBackend(WindowManager& windowManager);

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
    TransparencyChange setTransparentBackground(WindowHandle window, bool transparent) override;
    bool applyWindowEffect(WindowHandle window, std::int32_t effect, std::uint32_t color) override;
    MouseCaptureOutcome captureMouse(WindowHandle window) override;
    PlatformOutcome releaseMouseCapture() override;
    SystemVersion systemVersion() override;

    void startMoveDrag(WindowHandle window) override;
    void startResizeDrag(WindowHandle window, ResizeEdge edge) override;
    ScreenPoint cursorPosition() override;
    void setSystemCursorVisible(bool visible) override;
    std::optional<bool> systemCursorVisible() override;
    void startCursorWatch() override;
    void stopCursorWatch() override;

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
    // The windows kept on top, in the order they are stacked: the overlays, the
    // panels, the toolbar, then the program's dialogs, menus and messages.
    std::vector<WindowHandle> _windowsOnTop() const;
    void _onReady(QWindow* window);
    void _onPressed(QWindow* window);
    void _onDialogShown(QWindow* dialog);
    void _onDialogHidden(QWindow* dialog);

    WindowRegistry& _registry;
    QtDisplayList _displays;
    QtWindowSetup _setup;
    QtWindowReadiness _readiness;
    X11ShapedWindows _shaped;
    X11WindowStack _stack;
    X11KeyboardFocus _keyboardFocus;
    QtWindowWatcher _watcher;
    QPointer<QWindow> _mouseGrabber;
    // The program's window that had the keyboard when a dialog took it, if any.
    QPointer<QWindow> _keysBeforeDialog;
};

}  // namespace quorvel::host
