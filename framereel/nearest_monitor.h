#pragma once

#include <windows.h>

#include <cstdint>

namespace framereel {

// The monitor at (x, y) in virtual-screen coordinates, or the one nearest to it.
HMONITOR nearestMonitor(std::int64_t x, std::int64_t y);

}  // namespace framereel
