#include "wgc_log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace framereel {

namespace {
std::mutex standardOutputLock;
}

void wgcLog(const char* format, ...) {
    const std::lock_guard guard(standardOutputLock);
    std::va_list arguments;
    va_start(arguments, format);
    std::fputs("[WGC] ", stdout);
    std::vprintf(format, arguments);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    va_end(arguments);
}

}  // namespace framereel
