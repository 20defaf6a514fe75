#include "base/log.h"

#include <cstdio>
#include <mutex>

namespace quorvel {

namespace {

// A plain mutex at namespace scope: it has nothing to tear down at exit, so a
// native library's thread that still runs then may log.
std::mutex streamLock;

void put(std::FILE* stream, std::string_view text) noexcept {
    std::fwrite(text.data(), 1, text.size(), stream);
}

// Write failures are ignored: a log line is never worth a failure of its own.
void write(std::FILE* stream, std::string_view tag, std::string_view text) noexcept {
    const std::lock_guard guard(streamLock);
    if (!tag.empty()) {
        put(stream, tag);
        std::fputc(' ', stream);
    }
    put(stream, text);
    std::fputc('\n', stream);
    std::fflush(stream);
}

}  // namespace

void logLine(std::string_view line) noexcept {
    write(stdout, {}, line);
}

void logError(std::string_view line) noexcept {
    write(stderr, {}, line);
}

void LogTag::line(std::string_view text) const noexcept {
    write(stdout, _tag, text);
}

void LogTag::error(std::string_view text) const noexcept {
    write(stderr, _tag, text);
}

}  // namespace quorvel
