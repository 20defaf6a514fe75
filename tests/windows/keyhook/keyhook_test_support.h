// Keyboard chords through SendInput and a view of the library's worker window,
// for the Windows tests of keyhook.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "../../support/eventually.h"

namespace keyhook_test {

inline constexpr wchar_t workerWindowClass[] = L"KeyhookHotkeyClass";
inline constexpr int ctrlAltShift = 7;

// Virtual-key codes, pressed in order and released in reverse order.
using Chord = std::vector<WORD>;

inline Chord ctrlAltShiftChord(WORD key) {
    return {VK_CONTROL, VK_MENU, VK_SHIFT, key};
}

inline void pressChord(const Chord& keys) {
    std::vector<INPUT> inputs;
    for (const WORD key : keys) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key;
        inputs.push_back(input);
    }
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = *it;
        input.ki.dwFlags = KEYEVENTF_KEYUP;
        inputs.push_back(input);
    }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

using quorvel::testing::eventually;

// Presses the chord until the condition holds: a registration becomes effective
// only once the worker has taken its request, which no export reports.
inline bool pressUntil(const Chord& keys, const std::function<bool()>& condition) {
    return quorvel::testing::repeatUntil([&] { pressChord(keys); }, condition);
}

// The worker windows of this process (other test programs may run beside it).
inline std::vector<HWND> workerWindows() {
    std::vector<HWND> windows;
    HWND window = nullptr;
    while ((window = FindWindowExW(HWND_MESSAGE, window, workerWindowClass, nullptr))) {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process == GetCurrentProcessId()) windows.push_back(window);
    }
    return windows;
}

inline DWORD threadOf(HWND window) {
    return GetWindowThreadProcessId(window, nullptr);
}

// Whether this thread could take the combination now; a combination it gets is given back.
inline bool combinationIsFree(UINT modifiers, UINT key) {
    constexpr int probeId = 0xBFFF;
    if (!RegisterHotKey(nullptr, probeId, modifiers, key)) return false;
    UnregisterHotKey(nullptr, probeId);
    return true;
}

}  // namespace keyhook_test
