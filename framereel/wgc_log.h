#pragma once

#include <windows.h>

namespace framereel {

// An HRESULT as printf's %08lX wants it.
inline unsigned long codeBits(HRESULT code) {
    return static_cast<unsigned long>(code);
}

// Writes one "[WGC] " line, formatted as printf does, through the log of
// base/log.h, which flushes it at once: the lines of a recording that ends
// abruptly are not lost.
void wgcLog(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));

}  // namespace framereel
