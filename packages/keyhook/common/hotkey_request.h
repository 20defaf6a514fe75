// Arguments of a registration request, checked on the caller's thread.
#pragma once

#include <cstdint>

#include "keyhook.h"

namespace keyhook {

// A request with a negative id, a key code beyond 8 bits or unknown modifiers could
// not travel to the worker intact, so it is refused before it is sent.
inline bool isValidHotkeyRequest(int32_t id, int32_t virtualKey, int32_t modifiers) {
    constexpr int32_t knownModifiers = KEYHOOK_MOD_ALT | KEYHOOK_MOD_CONTROL | KEYHOOK_MOD_SHIFT |
                                       KEYHOOK_MOD_WIN | KEYHOOK_MOD_NOREPEAT;
    return id >= 0 && virtualKey >= 0 && virtualKey <= 0xFF && (modifiers & ~knownModifiers) == 0;
}

}  // namespace keyhook
