/*
 * Stands in for the platform in window manager tests. Its answers come from public fields a test
 * fills in, and calls that change something are appended to public logs or counters the test reads
 * afterwards. Monitors are positions in a vector with handles 100 + index, and the window and
 * monitor queries derive their answers from these tables, so a test sets up a whole screen layout
 * just by filling windows and monitors. Methods whose effects no test checks here are empty or
 * return fixed values.
 */
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/window_backend.h"

namespace quorvel::host {

// A platform made of tables: windows with rectangles, monitors with areas, and a
// record of what the window manager asked of it.
class FakeWindowBackend final : public WindowBackend {
  public:
    // What a test sets up.
    std::map<WindowHandle, ScreenRect> windows;
    // Returned as is by foregroundWindow; leave it empty for no foreground window.
    std::optional<WindowHandle> foreground;
    std::vector<MonitorAreas> monitors;  // monitor handle = 100 + position
    // Reads of a monitor's areas that fail before they succeed again.
    std::map<MonitorHandle, int> failingAreaReads;
    // Returned by lastSystemError, whatever call came before.
    std::int64_t systemError = 0;
    // Returned by every placement and topmost change; when it reports failure, setWindowRect still
    // logs the attempt but leaves the window's rectangle as it was.
    PlatformOutcome placeOutcome;
    TransparencyChange transparencyChange = TransparencyChange::applied;
    bool effectsWork = true;
    // Returned by systemCursorVisible; set it empty to make the read give no answer.
    std::optional<bool> cursorVisible = true;
    std::vector<WindowHandle> dialogs;
    std::vector<DisplayRecord> displayRecords;

    // What the window manager did.
    std::vector<std::pair<WindowHandle, ScreenRect>> placements;
    // Logs every effect applied, whether or not effectsWork lets it succeed.
    std::vector<std::pair<WindowHandle, std::int32_t>> effects;
    std::vector<WindowHandle> moveDrags;
    std::vector<ResizeEdge> resizeEdges;
    std::vector<WindowHandle> closeRequests;
    std::vector<bool> cursorVisibilityChanges;
    // Holds only the last setting per window, not the sequence of changes.
    std::map<WindowHandle, bool> passthrough;
    int zOrderEnforcements = 0;
    int monitorRefreshes = 0;

    bool isWindow(WindowHandle window) override { return windows.contains(window); }
    std::optional<WindowHandle> foregroundWindow() override { return foreground; }
    std::optional<ScreenRect> windowRect(WindowHandle window) override {
        const auto entry = windows.find(window);
        if (entry == windows.end()) return std::nullopt;
        return entry->second;
    }
    PlatformOutcome setWindowRect(WindowHandle window, const ScreenRect& rect) override {
        // Each attempt is logged before the outcome is checked, so failed placements appear in
        // placements too.
        placements.emplace_back(window, rect);
        if (placeOutcome.succeeded) windows[window] = rect;
        return placeOutcome;
    }
    PlatformOutcome setWindowTopmost(WindowHandle, bool) override { return placeOutcome; }
    void showWindow(WindowHandle) override {}
    void hideWindow(WindowHandle) override {}
    void activateWindow(WindowHandle) override {}
    void requestClose(WindowHandle window) override { closeRequests.push_back(window); }
    void setMousePassthrough(WindowHandle window, bool on) override { passthrough[window] = on; }
    void setFocusable(WindowHandle, bool) override {}
    void enforcePrimaryAboveSecondary() override { ++zOrderEnforcements; }
    TransparencyChange setTransparentBackground(WindowHandle, bool) override {
        return transparencyChange;
    }
    bool applyWindowEffect(WindowHandle window, std::int32_t effect, std::uint32_t) override {
        effects.emplace_back(window, effect);
        return effectsWork;
    }
    // Capture is reported as done, with 0 and the window passed in.
    MouseCaptureOutcome captureMouse(WindowHandle window) override { return {true, 0, window}; }
    PlatformOutcome releaseMouseCapture() override { return {}; }
    SystemVersion systemVersion() override { return {22631, true}; }

    void startMoveDrag(WindowHandle window) override { moveDrags.push_back(window); }
    void startResizeDrag(WindowHandle, ResizeEdge edge) override { resizeEdges.push_back(edge); }
    ScreenPoint cursorPosition() override { return {640, 480}; }
    void setSystemCursorVisible(bool visible) override {
        cursorVisibilityChanges.push_back(visible);
    }
    std::optional<bool> systemCursorVisible() override { return cursorVisible; }
    void startCursorWatch() override {}
    void stopCursorWatch() override {}

    std::vector<DisplayRecord> displays() override { return displayRecords; }
    void refreshMonitorList() override { ++monitorRefreshes; }
    std::size_t monitorCount() override { return monitors.size(); }
    std::optional<MonitorHandle> monitorAt(std::size_t index) override {
        if (index >= monitors.size()) return std::nullopt;
        // Handles are 100 + index, so with two monitors they are 100 and 101.
        return static_cast<MonitorHandle>(100 + index);
    }
    std::optional<MonitorHandle> nearestMonitor(WindowHandle window) override {
        if (!isWindow(window) || monitors.empty()) return std::nullopt;
        // Every known window lies on the first monitor while any monitor exists.
        return 100;
    }
    std::optional<MonitorHandle> primaryMonitor() override { return monitorAt(0); }
    std::optional<MonitorAreas> monitorAreas(MonitorHandle monitor) override {
        // Each failing read uses up one of the count: with failingAreaReads[101] = 2, the first
        // two reads of 101 give nothing and the third gives monitors[1]. operator[] adds a zero
        // entry for a monitor not yet listed, which reads as no failures.
        if (int& failures = failingAreaReads[monitor]; failures > 0) {
            --failures;
            return std::nullopt;
        }
        // Undoes monitorAt's offset of 100 to find the monitor's position.
        const auto index = static_cast<std::size_t>(monitor - 100);
        if (index >= monitors.size()) return std::nullopt;
        return monitors[index];
    }
    std::int64_t lastSystemError() override { return systemError; }

    bool showTooltip(const std::string&, std::int32_t, std::int32_t) override { return false; }
    bool hideTooltip() override { return false; }
    std::vector<WindowHandle> openFileDialogs() override { return dialogs; }
};

}  // namespace quorvel::host
