#include "last_error.h"

#include <cstring>

namespace cursorwatch {

void LastError::set(const char* text) noexcept {
    const std::size_t length = std::strlen(text);
    _buffer.fill('\0');
    if (length >= _buffer.size()) {
        _length = 0;
        return;
    }
    std::memcpy(_buffer.data(), text, length);
    _length = length;
}

void LastError::clear() noexcept {
    _length = 0;
    _buffer[0] = '\0';
}

const char* LastError::text() noexcept {
    if (_length == 0) return "No error";
    _buffer[_length] = '\0';
    return _buffer.data();
}

}  // namespace cursorwatch
