#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "host/window_backend.h"

namespace quorvel::host::win32 {

// Text between the system's UTF-16 and the channels' UTF-8. Invalid UTF-16 (an
// unpaired surrogate) converts to an empty string, never to replacement marks.
std::string wideToUtf8(const wchar_t* wide);
std::string wideToUtf8(const std::wstring& wide);
std::wstring utf8ToWide(const std::string& utf8);

// Empty when the window has no title.
std::string windowTitle(HWND window);
// "Unknown" when the class name cannot be read.
std::string windowClassName(HWND window);

inline HWND toHwnd(WindowHandle handle) {
    return reinterpret_cast<HWND>(static_cast<std::intptr_t>(handle));
}
inline WindowHandle toHandle(HWND window) {
    return static_cast<WindowHandle>(reinterpret_cast<std::intptr_t>(window));
}
inline ScreenRect toScreenRect(const RECT& rect) {
    return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace quorvel::host::win32
