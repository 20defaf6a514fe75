// Translation of the Windows-style key codes and modifiers of the exports into
// X key symbols and modifier masks of the connected server.
#pragma once

#include <X11/Xlib.h>

#include <array>
#include <cstdint>

namespace keyhook {

// NoSymbol for a key code without an X equivalent.
KeySym keySymForVirtualKey(int32_t virtualKey);

class ModifierMasks {
  public:
    // Reads where Alt, Super, NumLock and ScrollLock sit in the server's modifier map.
    explicit ModifierMasks(Display* display);

    // The X modifier state that the MOD_ALT/CONTROL/SHIFT/WIN bits stand for.
    unsigned int stateFor(int32_t modifiers) const;
    // An event's modifier state without the lock modifiers, comparable with stateFor.
    unsigned int withoutLocks(unsigned int state) const;
    // Every combination of CapsLock, NumLock and ScrollLock, to grab a key under each.
    const std::array<unsigned int, 8>& lockCombinations() const { return _lockCombinations; }

  private:
    unsigned int _alt = Mod1Mask;
    unsigned int _super = Mod4Mask;
    unsigned int _numLock = 0;
    unsigned int _scrollLock = 0;
    std::array<unsigned int, 8> _lockCombinations{};
};

}  // namespace keyhook
