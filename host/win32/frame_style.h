#pragma once

#include <windows.h>

#include "host/win32/system_functions.h"

namespace quorvel::host::win32 {

// How host windows are framed: 0 the system frame, 1 frameless with a resize
// border, 2 frameless without one (used while an overlay is set up).
class FrameStyle {
  public:
    explicit FrameStyle(DwmFunctions& dwm) : _dwm(dwm) {}

    int mode() const { return _mode; }
    void setMode(int mode) { _mode = mode; }

    // The style the current mode gives a window of style `style`.
    LONG_PTR styleFor(LONG_PTR style) const;
    bool framesWindows() const { return _mode == 1 || _mode == 2; }

    void apply(HWND window) const;
    void extendGlass(HWND window) const;
    // Re-applies the current rectangle so that the frame is recomputed.
    static bool refresh(HWND window);
    // The rule at creation: the system frame keeps the created style.
    LONG_PTR creationStyleFor(LONG_PTR style) const { return _mode == 0 ? style : styleFor(style); }

  private:
    DwmFunctions& _dwm;
    int _mode = 0;
};

// The mouse passes through a window only when it is both transparent and layered.
// A window that is not layered yet becomes so with full constant opacity; one that
// paints itself with per-pixel alpha is layered already and keeps its own layering,
// since constant attributes would freeze its content. True when it was made layered.
bool makeLayeredIfNeeded(HWND window);

}  // namespace quorvel::host::win32
