/*
 * Keeps a fixed table of up to 256 hotkeys held as passive grabs on the root window, each keyed by
 * key code plus modifier state. add translates the virtual key and modifiers through the key
 * mapping, grabs the key under every lock combination and records it in a free slot. press and
 * release, driven by the worker's key events, track whether each hotkey is down, so only the first
 * press of a hold reports its id. Grab errors are found by syncing with the server and then
 * reading the trapped error.
 */
#include "hotkey_grabs.h"

#include "keyhook.h"
#include "x_error_trap.h"

namespace keyhook {

HotkeyGrabs::HotkeyGrabs(Display* display)
    : _display(display), _root(DefaultRootWindow(display)), _masks(display) {}

int32_t HotkeyGrabs::add(int32_t id, int32_t virtualKey, int32_t modifiers) {
    const KeySym symbol = keySymForVirtualKey(virtualKey);
    const KeyCode keyCode = symbol == NoSymbol ? 0 : XKeysymToKeycode(_display, symbol);
    Grab* slot = freeSlot();
    // A key code of 0 means the symbol has no key on this keyboard; both this and a full table
    // refuse before anything is grabbed.
    if (keyCode == 0 || !slot) return KEYHOOK_ERROR_REFUSED;
    const unsigned int state = _masks.stateFor(modifiers);
    // The table is checked first, so a combination this library already holds reports HELD without
    // a round trip to the server.
    if (find(keyCode, state) || !grabKey(keyCode, state)) return KEYHOOK_ERROR_HELD;
    *slot = Grab{true, false, id, keyCode, state};
    return KEYHOOK_OK;
}

void HotkeyGrabs::remove(int32_t id) {
    removeWhere([id](const Grab& grab) { return grab.id == id; });
}

void HotkeyGrabs::removeAll() {
    removeWhere([](const Grab&) { return true; });
}

template <typename Predicate>
void HotkeyGrabs::removeWhere(Predicate&& matches) {
    for (Grab& grab : _grabs) {
        if (grab.active && matches(grab)) {
            ungrabKey(grab.keyCode, grab.state);
            grab = Grab{};
        }
    }
    XSync(_display, False);
    x11::XErrorTrap::takeError(_display);
}

std::optional<int32_t> HotkeyGrabs::press(const XKeyEvent& event) {
    // Lock bits are stripped from the event, so a press with CapsLock on, state
    // LockMask|ControlMask, matches a grab stored as ControlMask.
    Grab* grab = find(static_cast<KeyCode>(event.keycode), _masks.withoutLocks(event.state));
    if (!grab || grab->held) return std::nullopt;
    grab->held = true;
    return grab->id;
}

void HotkeyGrabs::release(const XKeyEvent& event) {
    // The modifiers may have been let go first, so every hotkey of the key is released.
    for (Grab& grab : _grabs) {
        if (grab.active && grab.keyCode == event.keycode) grab.held = false;
    }
}

HotkeyGrabs::Grab* HotkeyGrabs::find(KeyCode keyCode, unsigned int state) {
    for (Grab& grab : _grabs) {
        if (grab.active && grab.keyCode == keyCode && grab.state == state) return &grab;
    }
    return nullptr;
}

HotkeyGrabs::Grab* HotkeyGrabs::freeSlot() {
    for (Grab& grab : _grabs) {
        if (!grab.active) return &grab;
    }
    return nullptr;
}

bool HotkeyGrabs::grabKey(KeyCode keyCode, unsigned int state) {
    x11::XErrorTrap::takeError(_display);
    for (const unsigned int locks : _masks.lockCombinations()) {
        XGrabKey(_display, keyCode, state | locks, _root, False, GrabModeAsync, GrabModeAsync);
    }
    // Another client's grab of the combination shows up here as BadAccess.
    XSync(_display, False);
    if (x11::XErrorTrap::takeError(_display) == Success) return true;
    // Some of the lock variants may have been granted before the failure; ungrabbing all of them
    // leaves none half held.
    ungrabKey(keyCode, state);
    XSync(_display, False);
    x11::XErrorTrap::takeError(_display);
    return false;
}

void HotkeyGrabs::ungrabKey(KeyCode keyCode, unsigned int state) {
    for (const unsigned int locks : _masks.lockCombinations()) {
        XUngrabKey(_display, keyCode, state | locks, _root);
    }
}

}  // namespace keyhook
