#pragma once

namespace framereel {

// Writes one "[WGC] " line to standard output and flushes it at once, so that the
// lines of a recording that ends abruptly are not lost.
void wgcLog(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));

}  // namespace framereel
