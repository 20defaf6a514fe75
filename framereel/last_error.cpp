/*
 * Keeps the failure text under a mutex; snprintf cuts it at 511 bytes plus the terminator, and
 * "%s" prints the text as it is instead of reading it as a format.
 */
#include "last_error.h"

#include <cstdio>

namespace framereel {

void LastError::set(const char* text) {
    const std::lock_guard guard(_mutex);
    std::snprintf(_buffer.data(), _buffer.size(), "%s", text);
}

void LastError::setWithCode(const char* text, HRESULT code) {
    const std::lock_guard guard(_mutex);
    std::snprintf(_buffer.data(), _buffer.size(), "%s (HRESULT: 0x%08lX)", text,
                  static_cast<unsigned long>(code));
}

const char* LastError::text() {
    const std::lock_guard guard(_mutex);
    return _buffer[0] != '\0' ? _buffer.data() : "No error";
}

}  // namespace framereel
