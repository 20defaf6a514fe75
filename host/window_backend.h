#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::host {

// Native window and monitor handles as the channels carry them.
using WindowHandle = std::int64_t;
using MonitorHandle = std::int64_t;

// Screen coordinates in physical pixels.
struct ScreenPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

struct ScreenRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

struct MonitorAreas {
    ScreenRect bounds;
    ScreenRect workArea;
};

struct DisplayRecord {
    std::int64_t id = 0;
    ScreenRect bounds;
    ScreenRect workArea;
    double dpiX = 96.0;
    double dpiY = 96.0;
    bool isPrimary = false;
    std::string deviceName;
};

struct SystemVersion {
    std::int32_t buildNumber = 0;
    bool isWindows11 = false;
};

// The result of a platform call that can fail with a system error code.
struct PlatformOutcome {
    bool succeeded = true;
    std::int64_t errorCode = 0;

    static PlatformOutcome success() { return {}; }
    static PlatformOutcome failure(std::int64_t code) { return {false, code}; }
};

enum class TransparencyChange { unavailable, unchanged, applied, failed };

struct MouseCaptureOutcome {
    bool captured = false;
    WindowHandle previousHolder = 0;
    WindowHandle currentHolder = 0;
};

// The edges a window can be resized from, as the system's hit-test codes.
enum class ResizeEdge : std::int32_t {
    left = 10,
    right = 11,
    top = 12,
    topLeft = 13,
    topRight = 14,
    bottom = 15,
    bottomLeft = 16,
    bottomRight = 17,
};

// What the window manager's method channel needs from a platform. The channel's
// argument checks, replies and error codes are the same everywhere; only these
// operations differ. Everything runs on the UI thread.
class WindowBackend {
  public:
    virtual ~WindowBackend() = default;

    // Windows.
    virtual bool isWindow(WindowHandle window) = 0;
    // The window the user works with, only ever one of this process.
    virtual std::optional<WindowHandle> foregroundWindow() = 0;
    virtual std::optional<ScreenRect> windowRect(WindowHandle window) = 0;
    virtual PlatformOutcome setWindowRect(WindowHandle window, const ScreenRect& rect) = 0;
    virtual PlatformOutcome setWindowTopmost(WindowHandle window, bool topmost) = 0;
    // Shows the window and puts it on top of its band (topmost for the toolbar and
    // panels).
    virtual void showWindow(WindowHandle window) = 0;
    virtual void hideWindow(WindowHandle window) = 0;
    virtual void activateWindow(WindowHandle window) = 0;
    // Asks the window to close; its destruction follows the normal path.
    virtual void requestClose(WindowHandle window) = 0;
    virtual void setMousePassthrough(WindowHandle window, bool passthrough) = 0;
    virtual void setFocusable(WindowHandle window, bool focusable) = 0;
    virtual void enforcePrimaryAboveSecondary() = 0;
    virtual TransparencyChange setTransparentBackground(WindowHandle window, bool transparent) = 0;
    // False when no way of applying the effect worked or exists.
    virtual bool applyWindowEffect(WindowHandle window, std::int32_t effect,
                                   std::uint32_t color) = 0;
    virtual MouseCaptureOutcome captureMouse(WindowHandle window) = 0;
    virtual PlatformOutcome releaseMouseCapture() = 0;
    virtual SystemVersion systemVersion() = 0;

    // Pointer and cursor.
    virtual void startMoveDrag(WindowHandle window) = 0;
    virtual void startResizeDrag(WindowHandle window, ResizeEdge edge) = 0;
    virtual ScreenPoint cursorPosition() = 0;
    // Called only when the visibility changes.
    virtual void setSystemCursorVisible(bool visible) = 0;
    // Empty when the state cannot be read.
    virtual std::optional<bool> systemCursorVisible() = 0;
    virtual void startCursorWatch() = 0;
    virtual void stopCursorWatch() = 0;

    // Displays. The monitor list is the enumeration order of displays().
    virtual std::vector<DisplayRecord> displays() = 0;
    virtual void refreshMonitorList() = 0;
    virtual std::size_t monitorCount() = 0;
    // Empty outside the list.
    virtual std::optional<MonitorHandle> monitorAt(std::size_t index) = 0;
    virtual std::optional<MonitorHandle> nearestMonitor(WindowHandle window) = 0;
    virtual std::optional<MonitorHandle> primaryMonitor() = 0;
    // Empty when the monitor's information cannot be read.
    virtual std::optional<MonitorAreas> monitorAreas(MonitorHandle monitor) = 0;
    // The system's error code of the last platform call that failed; 0 where the
    // platform keeps none.
    virtual std::int64_t lastSystemError() = 0;

    // Native tooltip. hideTooltip is false when no tooltip window exists.
    virtual bool showTooltip(const std::string& text, std::int32_t x, std::int32_t y) = 0;
    virtual bool hideTooltip() = 0;

    // The open standard file dialogs of this process.
    virtual std::vector<WindowHandle> openFileDialogs() = 0;
};

}  // namespace quorvel::host
