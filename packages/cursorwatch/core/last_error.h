#pragma once

#include <array>
#include <cstdint>

namespace cursorwatch {

// The text of the last failure in a fixed buffer, so that reporting never allocates.
class LastError {
  public:
    // A text that does not fit leaves the error cleared.
    void set(const char* text) noexcept;
    void clear() noexcept;
    // "No error" when cleared; otherwise the buffer, valid until the next set or clear.
    const char* text() noexcept;

  private:
    std::array<char, 256> _buffer{};
    std::uint64_t _length = 0;
};

}  // namespace cursorwatch
