#pragma once

#include <windows.h>

namespace framereel {

// An HRESULT as printf's %08lX wants it.
inline unsigned long codeBits(HRESULT code) {
    return static_cast<unsigned long>(code);
}

// Writes one "[WGC] " line to standard output and flushes it at once, so that the
// lines of a recording that ends abruptly are not lost.
void wgcLog(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));

}  // namespace framereel
