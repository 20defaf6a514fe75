#include "native_log.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <mutex>

namespace cursorwatch {

namespace {
std::mutex standardErrorLock;
}

void writeNativeLogLine(std::initializer_list<std::string_view> pieces) noexcept {
    const std::lock_guard guard(standardErrorLock);
    std::fputs("[Native] ", stderr);
    for (const std::string_view piece : pieces) std::fwrite(piece.data(), 1, piece.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

HandleText::HandleText(std::string_view tag, const void* handle) noexcept {
    const int written =
        handle == nullptr
            ? std::snprintf(_text.data(), _text.size(), "null")
            : std::snprintf(
                  _text.data(), _text.size(), "%.*s@%llx", static_cast<int>(tag.size()), tag.data(),
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(handle)));
    _length = written > 0 ? std::min(static_cast<std::size_t>(written), _text.size() - 1) : 0;
}

}  // namespace cursorwatch
