// The hotkeys the worker holds as passive key grabs on the root window, one grab
// per lock-modifier combination so that CapsLock or NumLock do not hide them.
#pragma once

#include <X11/Xlib.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "key_mapping.h"

namespace keyhook {

class HotkeyGrabs {
  public:
    explicit HotkeyGrabs(Display* display);

    // KEYHOOK_OK once grabbed. Nothing is grabbed and the result is
    // KEYHOOK_ERROR_HELD when the combination is held already, by this library or
    // another client, and KEYHOOK_ERROR_REFUSED when the key has no X equivalent or
    // the table is full.
    int32_t add(int32_t id, int32_t virtualKey, int32_t modifiers);
    // Releases every combination registered under the id.
    void remove(int32_t id);
    // Releases every combination held.
    void removeAll();

    // The id of the hotkey a key press triggers; none for other keys and for the
    // repeats of a hotkey that is still held.
    std::optional<int32_t> press(const XKeyEvent& event);
    void release(const XKeyEvent& event);

  private:
    struct Grab {
        bool active = false;
        bool held = false;
        int32_t id = 0;
        KeyCode keyCode = 0;
        unsigned int state = 0;
    };
    static constexpr std::size_t capacity = 256;

    template <typename Predicate>
    void removeWhere(Predicate&& matches);
    Grab* find(KeyCode keyCode, unsigned int state);
    Grab* freeSlot();
    bool grabKey(KeyCode keyCode, unsigned int state);
    void ungrabKey(KeyCode keyCode, unsigned int state);

    Display* _display;
    Window _root;
    ModifierMasks _masks;
    std::array<Grab, capacity> _grabs{};
};

}  // namespace keyhook
