// The rectangles of the monitors Windows (here Wine) reports, in its order.
#pragma once

#include <windows.h>

#include <vector>

inline std::vector<RECT> monitorAreas() {
    std::vector<RECT> areas;
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR monitor, HDC, LPRECT, LPARAM list) -> BOOL {
            MONITORINFO info{};
            info.cbSize = sizeof(info);
            GetMonitorInfoW(monitor, &info);
            reinterpret_cast<std::vector<RECT>*>(list)->push_back(info.rcMonitor);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&areas));
    return areas;
}
