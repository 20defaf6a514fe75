#pragma once

#include <array>
#include <initializer_list>
#include <string_view>

namespace cursorwatch {

// Writes one "[Native] " line to standard error from the given pieces, under a
// lock of its own so that lines from different threads never interleave. Write
// failures are ignored: nothing reads these lines.
void writeNativeLogLine(std::initializer_list<std::string_view> pieces) noexcept;

template <typename... Pieces>
void nativeLog(const Pieces&... pieces) noexcept {
    writeNativeLogLine({std::string_view(pieces)...});
}

inline std::string_view flagText(bool flag) noexcept {
    return flag ? "true" : "false";
}

// "<tag>@<lower-case hex>" for a handle or address, "null" for none; no allocation.
class HandleText {
  public:
    HandleText(std::string_view tag, const void* handle) noexcept;
    operator std::string_view() const noexcept { return {_text.data(), _length}; }

  private:
    std::array<char, 64> _text{};
    std::size_t _length = 0;
};

}  // namespace cursorwatch
