/*
 * Turns the current frame mode into window styles and applies them: styleFor rewrites a style
 * word, apply writes it to a window, refresh makes the system recompute the frame, and extendGlass
 * extends the DWM frame in the frameless modes.
 */
#include "host/win32/frame_style.h"

namespace quorvel::host::win32 {

LONG_PTR FrameStyle::styleFor(LONG_PTR style) const {
    constexpr LONG_PTR caption = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    switch (_mode) {
        case 0:
            // Mode 0 drops WS_POPUP and always sets the full caption set and the resize border,
            // whatever the style had before.
            return (style & ~(WS_POPUP | caption | WS_THICKFRAME)) | caption | WS_THICKFRAME;
        case 1:
            return (style & ~caption) | WS_POPUP | WS_THICKFRAME;
        default:
            // Every mode other than 0 and 1 strips both the caption and the resize border.
            return (style & ~(caption | WS_THICKFRAME)) | WS_POPUP;
    }
}

void FrameStyle::apply(HWND window) const {
    if (!IsWindow(window)) return;
    SetWindowLongPtrW(window, GWL_STYLE, styleFor(GetWindowLongPtrW(window, GWL_STYLE)));
}

void FrameStyle::extendGlass(HWND window) const {
    if (_mode == 0 || !_dwm.load()) return;
    _dwm.extendFrame(window, kSheetOfGlass);
}

bool FrameStyle::refresh(HWND window) {
    RECT rect{};
    if (!IsWindow(window) || !GetWindowRect(window, &rect)) return false;
    // The position and size stay the same; SWP_FRAMECHANGED makes the system recompute the
    // non-client area with the new style.
    return SetWindowPos(
               window, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
               SWP_NOOWNERZORDER | SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOZORDER) != FALSE;
}

bool makeLayeredIfNeeded(HWND window) {
    const LONG_PTR exStyle = GetWindowLongPtrW(window, GWL_EXSTYLE);
    if ((exStyle & WS_EX_LAYERED) != 0) return false;
    SetWindowLongPtrW(window, GWL_EXSTYLE, exStyle | WS_EX_LAYERED);
    SetLayeredWindowAttributes(window, 0, 255, LWA_ALPHA);
    return true;
}

}  // namespace quorvel::host::win32
