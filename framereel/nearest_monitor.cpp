#include "nearest_monitor.h"

#include <algorithm>

namespace framereel {

HMONITOR nearestMonitor(std::int64_t x, std::int64_t y) {
    // A point beyond the virtual screen is first moved onto its edge: the system's
    // own search for the nearest monitor goes wrong for points far away (Wine's
    // distances overflow from about 46,000 pixels on, and a point need not even fit
    // in 32 bits), while from the edge every monitor is within reach.
    const std::int64_t left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const std::int64_t top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const std::int64_t right = left + std::max(GetSystemMetrics(SM_CXVIRTUALSCREEN), 1) - 1;
    const std::int64_t bottom = top + std::max(GetSystemMetrics(SM_CYVIRTUALSCREEN), 1) - 1;
    const POINT point{static_cast<LONG>(std::clamp(x, left, right)),
                      static_cast<LONG>(std::clamp(y, top, bottom))};
    return MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST);
}

}  // namespace framereel
