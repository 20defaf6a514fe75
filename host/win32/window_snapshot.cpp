/*
 * Reads the current state of one native window into a WindowSnapshot for the window events: class,
 * title, rectangle, styles, parent, owner, thread, process and visibility flags.
 */
#include "host/win32/window_snapshot.h"

#include "host/win32/win32_text.h"

namespace quorvel::host::win32 {

namespace {

// Styles are 32-bit values; the events carry them sign-extended.
std::int64_t signExtended(LONG_PTR value) {
    // Only the low 32 bits are kept, then sign-extended: for example 0x80000000 becomes
    // -2147483648, not 2147483648.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

}  // namespace

WindowSnapshot snapshotOf(HWND window) {
    WindowSnapshot snapshot;
    snapshot.hwnd = toHandle(window);
    snapshot.className = windowClassName(window);
    snapshot.title = windowTitle(window);
    RECT rect{};
    // The dimensions stay empty when the rectangle cannot be read.
    if (GetWindowRect(window, &rect)) snapshot.dimensions = toScreenRect(rect);
    snapshot.style = signExtended(GetWindowLongPtrW(window, GWL_STYLE));
    snapshot.exStyle = signExtended(GetWindowLongPtrW(window, GWL_EXSTYLE));
    // The desktop counts as no parent, so top-level windows report none.
    if (HWND parent = GetAncestor(window, GA_PARENT);
        parent != nullptr && parent != GetDesktopWindow()) {
        snapshot.parent = toHandle(parent);
    }
    if (HWND owner = GetWindow(window, GW_OWNER)) snapshot.owner = toHandle(owner);
    DWORD processId = 0;
    snapshot.threadId = GetWindowThreadProcessId(window, &processId);
    snapshot.processId = processId;
    snapshot.isVisible = IsWindowVisible(window) != FALSE;
    snapshot.isEnabled = IsWindowEnabled(window) != FALSE;
    return snapshot;
}

}  // namespace quorvel::host::win32
