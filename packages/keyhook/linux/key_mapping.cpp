/*
 * Maps Windows-style virtual-key codes to X key symbols through a table of single keys and a set
 * of runs where both codes rise together. It also reads the server's modifier map once to learn
 * which Mod bits carry Alt, Super, NumLock and ScrollLock. The masks feed the grab table: stateFor
 * builds the state to grab, lockCombinations gives the lock variants to grab alongside it, and
 * withoutLocks reduces an event's state to the same form.
 */
#include "key_mapping.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <initializer_list>
#include <utility>

#include "keyhook.h"

namespace keyhook {
namespace {

struct KeyRange {
    int32_t firstVirtualKey;
    int32_t lastVirtualKey;
    KeySym firstKeySym;
};

// Runs of consecutive virtual-key codes whose X symbols are consecutive too.
constexpr KeyRange keyRanges[] = {
    {0x30, 0x39, XK_0},     // digits
    {0x41, 0x5A, XK_a},     // letters
    {0x60, 0x69, XK_KP_0},  // keypad digits
    {0x70, 0x87, XK_F1},    // F1 to F24
};

constexpr std::pair<int32_t, KeySym> singleKeys[] = {
    {0x08, XK_BackSpace},  {0x09, XK_Tab},         {0x0D, XK_Return},    {0x13, XK_Pause},
    {0x1B, XK_Escape},     {0x20, XK_space},       {0x21, XK_Prior},     {0x22, XK_Next},
    {0x23, XK_End},        {0x24, XK_Home},        {0x25, XK_Left},      {0x26, XK_Up},
    {0x27, XK_Right},      {0x28, XK_Down},        {0x2C, XK_Print},     {0x2D, XK_Insert},
    {0x2E, XK_Delete},     {0x6A, XK_KP_Multiply}, {0x6B, XK_KP_Add},    {0x6D, XK_KP_Subtract},
    {0x6E, XK_KP_Decimal}, {0x6F, XK_KP_Divide},   {0xBA, XK_semicolon}, {0xBB, XK_equal},
    {0xBC, XK_comma},      {0xBD, XK_minus},       {0xBE, XK_period},    {0xBF, XK_slash},
    {0xC0, XK_grave},      {0xDB, XK_bracketleft}, {0xDC, XK_backslash}, {0xDD, XK_bracketright},
    {0xDE, XK_apostrophe},
};

// The modifier bit (ShiftMask ... Mod5Mask) whose keys include one of the symbols, or 0.
unsigned int maskOf(const XModifierKeymap* map, Display* display,
                    std::initializer_list<KeySym> symbols) {
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < map->max_keypermod; ++i) {
            // modifiermap is a flat array of eight rows, one per modifier in Shift, Lock, Control,
            // Mod1 to Mod5 order, each max_keypermod long; unused cells hold 0.
            const KeyCode code = map->modifiermap[modifier * map->max_keypermod + i];
            if (code == 0) continue;
            // Only the unshifted symbol of group 0 is compared.
            const KeySym symbol = XkbKeycodeToKeysym(display, code, 0, 0);
            for (const KeySym wanted : symbols) {
                // Finding the symbol in row 3 (Mod1) gives 1 << 3 = 8, which is Mod1Mask.
                if (symbol == wanted) return 1u << modifier;
            }
        }
    }
    return 0;
}

}  // namespace

KeySym keySymForVirtualKey(int32_t virtualKey) {
    // The single keys and the runs share no code, so the search order does not change the result.
    for (const auto& [code, symbol] : singleKeys) {
        if (code == virtualKey) return symbol;
    }
    for (const KeyRange& range : keyRanges) {
        if (virtualKey >= range.firstVirtualKey && virtualKey <= range.lastVirtualKey) {
            // Example: 0x43 falls in the letters run and yields XK_a + (0x43 - 0x41) = XK_c.
            return range.firstKeySym + static_cast<KeySym>(virtualKey - range.firstVirtualKey);
        }
    }
    return NoSymbol;
}

ModifierMasks::ModifierMasks(Display* display) {
    if (XModifierKeymap* map = XGetModifierMapping(display)) {
        // A zero mask means no such key is mapped, so Alt and Super keep their Mod1 and Mod4
        // defaults instead of becoming 0, which would leave the modifier out of the grabbed state.
        if (const unsigned int alt = maskOf(map, display, {XK_Alt_L, XK_Alt_R})) _alt = alt;
        if (const unsigned int super = maskOf(map, display, {XK_Super_L, XK_Super_R})) {
            _super = super;
        }
        // NumLock and ScrollLock stay 0 when unmapped and then add nothing to the lock
        // combinations.
        _numLock = maskOf(map, display, {XK_Num_Lock});
        _scrollLock = maskOf(map, display, {XK_Scroll_Lock});
        XFreeModifiermap(map);
    }
    const unsigned int locks[] = {LockMask, _numLock, _scrollLock};
    // Bit i of the index picks locks[i]: combination 5 (binary 101) gives LockMask plus the
    // ScrollLock mask. When a lock is unmapped, several entries come out equal.
    for (unsigned int combination = 0; combination < _lockCombinations.size(); ++combination) {
        unsigned int state = 0;
        for (unsigned int lock = 0; lock < 3; ++lock) {
            if (combination & (1u << lock)) state |= locks[lock];
        }
        _lockCombinations[combination] = state;
    }
}

unsigned int ModifierMasks::stateFor(int32_t modifiers) const {
    unsigned int state = 0;
    if (modifiers & KEYHOOK_MOD_ALT) state |= _alt;
    if (modifiers & KEYHOOK_MOD_CONTROL) state |= ControlMask;
    if (modifiers & KEYHOOK_MOD_SHIFT) state |= ShiftMask;
    if (modifiers & KEYHOOK_MOD_WIN) state |= _super;
    return state;
}

unsigned int ModifierMasks::withoutLocks(unsigned int state) const {
    constexpr unsigned int modifierBits =
        ShiftMask | LockMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask;
    // The first mask also drops the button bits an event state can carry, so a press with a mouse
    // button down still equals the grabbed state.
    return state & modifierBits & ~(LockMask | _numLock | _scrollLock);
}

}  // namespace keyhook
