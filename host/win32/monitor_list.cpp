/*
 * Maps display indexes to monitor handles through a cached list kept in system enumeration order,
 * and builds display records with bounds, work area, primary flag, device name and DPI.
 * monitorByIndex fills the cache lazily and enumerates again when an index misses. refresh
 * replaces the cache outright, while count and at read it as it stands and never fill it. displays
 * and areasOf do not use the cache, and displays enumerates afresh on every call.
 */
#include "host/win32/monitor_list.h"

#include "base/number_text.h"
#include "host/host_log.h"
#include "host/win32/win32_text.h"

namespace quorvel::host::win32 {

namespace {

const LogTag log("[WindowManager]");

constexpr int kEffectiveDpi = 0;

// Enumeration callback: the LPARAM carries the vector being filled, and returning TRUE keeps the
// enumeration going over every monitor.
BOOL CALLBACK collectMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
    reinterpret_cast<std::vector<HMONITOR>*>(list)->push_back(monitor);
    return TRUE;
}

std::vector<HMONITOR> enumerateMonitors() {
    std::vector<HMONITOR> monitors;
    EnumDisplayMonitors(nullptr, nullptr, collectMonitor, reinterpret_cast<LPARAM>(&monitors));
    return monitors;
}

}  // namespace

// If enumeration yields no monitors, the list stays empty, so the next call enumerates again.
void MonitorList::_fillIfEmpty() {
    if (!_monitors.empty()) return;
    _monitors = enumerateMonitors();
    log.line("Refreshed monitor list: " + std::to_string(_monitors.size()) + " monitor(s)");
}

HMONITOR MonitorList::monitorByIndex(std::int32_t index) {
    _fillIfEmpty();
    // The check reads the current size, so it is evaluated again after the refresh below. Example:
    // index 2 misses with two cached monitors, a third monitor appears on refresh, and the second
    // check returns it.
    const auto inRange = [&] {
        return index >= 0 && static_cast<std::size_t>(index) < _monitors.size();
    };
    if (inRange()) return _monitors[static_cast<std::size_t>(index)];
    log.line("Monitor index " + std::to_string(index) + " out of bounds (current count: " +
             std::to_string(_monitors.size()) + "), refreshing monitor list...");
    _monitors = enumerateMonitors();
    if (inRange()) return _monitors[static_cast<std::size_t>(index)];
    log.line("Index " + std::to_string(index) +
             " still out of bounds after refresh, using primary monitor");
    // A negative index lands here, as does one still past the refreshed count; both get the
    // primary monitor.
    return MonitorFromWindow(GetDesktopWindow(), MONITOR_DEFAULTTOPRIMARY);
}

void MonitorList::refresh() {
    _monitors = enumerateMonitors();
}

std::size_t MonitorList::count() {
    return _monitors.size();
}

std::optional<HMONITOR> MonitorList::at(std::size_t index) {
    // A null entry counts as absent, the same as an index past the end.
    if (index >= _monitors.size() || _monitors[index] == nullptr) return std::nullopt;
    return _monitors[index];
}

std::optional<MonitorAreas> MonitorList::areasOf(HMONITOR monitor) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    // cbSize must be set before the query. A null handle or a failed query yields no areas.
    if (monitor == nullptr || !GetMonitorInfoW(monitor, &info)) return std::nullopt;
    return MonitorAreas{toScreenRect(info.rcMonitor), toScreenRect(info.rcWork)};
}

std::vector<DisplayRecord> MonitorList::displays() const {
    std::vector<DisplayRecord> records;
    for (const HMONITOR monitor : enumerateMonitors()) {
        MONITORINFOEXW info{};
        info.cbSize = sizeof(info);
        if (!GetMonitorInfoW(monitor, &info)) continue;
        DisplayRecord record;
        // The handle value itself serves as the id, so the id only lasts as long as the system
        // keeps that handle.
        record.id = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(monitor));
        record.bounds = toScreenRect(info.rcMonitor);
        record.workArea = toScreenRect(info.rcWork);
        record.isPrimary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
        record.deviceName = wideToUtf8(info.szDevice);
        UINT dpiX = 0;
        UINT dpiY = 0;
        if (_functions.getDpiForMonitor != nullptr &&
            SUCCEEDED(_functions.getDpiForMonitor(monitor, kEffectiveDpi, &dpiX, &dpiY))) {
            record.dpiX = dpiX;
            record.dpiY = dpiY;
        } else if (HDC screen = GetDC(nullptr)) {
            record.dpiX = GetDeviceCaps(screen, LOGPIXELSX);
            record.dpiY = GetDeviceCaps(screen, LOGPIXELSY);
            ReleaseDC(nullptr, screen);
        }
        log.line("Enumerated display: " + record.deviceName + " (" +
                 std::to_string(record.bounds.width) + "x" + std::to_string(record.bounds.height) +
                 ") DPI: " + formatDouble(record.dpiX) + "x" + formatDouble(record.dpiY) +
                 (record.isPrimary ? " [PRIMARY]" : ""));
        records.push_back(std::move(record));
    }
    return records;
}

}  // namespace quorvel::host::win32
