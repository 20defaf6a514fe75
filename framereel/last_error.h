#pragma once

#include <windows.h>

#include <array>
#include <mutex>

namespace framereel {

// The text of the last failure, kept in a fixed buffer under a lock of its own so
// that any thread may set or read it. Never cleared: a later success leaves it.
class LastError {
  public:
    // Keeps at most 511 bytes of the text.
    void set(const char* text);
    // "<text> (HRESULT: 0x<8 hex digits>)".
    void setWithCode(const char* text, HRESULT code);
    // "No error" until the first failure. The buffer itself is handed out, so the
    // text read stays valid and changes with the next failure.
    const char* text();

  private:
    std::mutex _mutex;
    std::array<char, 512> _buffer{};
};

}  // namespace framereel
