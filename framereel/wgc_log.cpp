/*
 * Formats in two passes: a copied va_list measures the length, since a va_list can be walked once,
 * then the text is written with one byte more for the terminator. A format error gives an empty
 * line.
 */
#include "wgc_log.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "base/log.h"

namespace framereel {

namespace {
const quorvel::LogTag log("[WGC]");
}

void wgcLog(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::va_list measuring;
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    std::string line(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) std::vsnprintf(line.data(), line.size() + 1, format, arguments);
    va_end(arguments);
    log.line(line);
}

}  // namespace framereel
