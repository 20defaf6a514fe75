#pragma once

#include <windows.h>

#include <map>
#include <set>
#include <string>

#include "host/win32/frame_style.h"
#include "host/win32/pen_input.h"

namespace quorvel::host {
class WindowManager;
}

namespace quorvel::host::win32 {

// The classes of the engine's windows: the top-level host window and the view
// child inside it that receives the input.
struct EngineWindowClasses {
    std::wstring hostWindow;
    std::wstring viewChild;
};

inline constexpr UINT kEnforceZOrderMessage = WM_USER + 1002;
inline constexpr UINT_PTR kFrameCheckTimer = 1;
inline constexpr UINT_PTR kShowWhenReadyTimer = 2;

// The behaviour of the engine's windows once subclassed: each stays hidden
// until it is ready (its show timer or its first DPI change), stays frameless,
// reports its moves, and keeps the toolbar above the overlays whenever one of
// them is activated. The view child's pen input goes to `PenInput`.
class HostWindows {
  public:
    HostWindows(WindowManager& core, FrameStyle& frame, DwmFunctions& dwm, PenInput& pen,
                EngineWindowClasses classes);
    ~HostWindows();
    HostWindows(const HostWindows&) = delete;
    HostWindows& operator=(const HostWindows&) = delete;

    // Replaces the window's procedure; false when it could not be read or replaced.
    bool subclass(HWND window);
    bool isSubclassed(HWND window) const { return _hostProcs.contains(window); }
    // The engine's view child of a host window, or null.
    HWND findViewChild(HWND host) const;
    void subclassViewChild(HWND host);
    void logViewChild(HWND host) const;

    void showWhenReady(HWND window);
    bool isReady(HWND window) const;
    void enforcePrimaryAboveSecondary();

    bool isTransparent(HWND window) const { return _transparent.contains(window); }
    void setTransparent(HWND window, bool transparent);

  private:
    using Procedures = std::map<HWND, WNDPROC>;
    using Handler = LRESULT (HostWindows::*)(WNDPROC, HWND, UINT, WPARAM, LPARAM);
    // The subclass procedure of the windows in `procedures`: messages of a window
    // no longer listed go to the default procedure, never to a stale one.
    template <Procedures HostWindows::*procedures, Handler handler>
    static LRESULT CALLBACK _dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Remembers the window's procedure and installs `replacement`; false (and
    // nothing remembered) when either step fails.
    static bool _replaceProcedure(Procedures& procedures, HWND window, WNDPROC replacement);
    LRESULT _onHostMessage(WNDPROC previous, HWND window, UINT message, WPARAM wParam,
                           LPARAM lParam);
    LRESULT _onViewChildMessage(WNDPROC previous, HWND window, UINT message, WPARAM wParam,
                                LPARAM lParam);
    LRESULT _onStyleChanged(WNDPROC previous, HWND window, WPARAM wParam, LPARAM lParam);
    LRESULT _onTimer(HWND window, UINT_PTR timer);
    void _sendMoved(HWND window);
    bool _hasFrameParts(HWND window) const;
    std::string _neighbours(HWND primary, HWND firstSecondary) const;

    static HostWindows* _current;
    WindowManager& _core;
    FrameStyle& _frame;
    DwmFunctions& _dwm;
    PenInput& _pen;
    EngineWindowClasses _classes;
    Procedures _hostProcs;
    Procedures _viewChildProcs;
    std::map<HWND, bool> _ready;
    std::set<HWND> _transparent;
    bool _zOrderBusy = false;
};

}  // namespace quorvel::host::win32
