#pragma once

#include <windows.h>

#include <memory>

#include "engine/channels/binary_messenger.h"
#include "host/win32/cursor_watch_hook.h"
#include "host/win32/frame_style.h"
#include "host/win32/host_windows.h"
#include "host/win32/monitor_list.h"
#include "host/win32/native_tooltip.h"
#include "host/win32/pen_input.h"
#include "host/win32/win32_window_backend.h"
#include "host/win32/window_effects.h"
#include "host/win32/window_interceptor.h"
#include "host/win32/windows_version.h"
#include "host/window_manager.h"

namespace quorvel::host::win32 {

// The host's window manager on Windows: the channels of the shared core, served
// by the Win32 backend, and the interception and set-up of the engine's windows.
// One per process, on the UI thread, which must pump messages.
class Win32WindowManager {
  public:
    // `functions`: the system functions looked up at run time (tests give fakes).
    explicit Win32WindowManager(EngineWindowClasses classes,
                                SystemFunctions functions = SystemFunctions::lookUp());
    ~Win32WindowManager();
    Win32WindowManager(const Win32WindowManager&) = delete;
    Win32WindowManager& operator=(const Win32WindowManager&) = delete;

    // True when the hook is installed (or already was).
    bool initialize(engine::BinaryMessenger& messenger, HINSTANCE instance);
    void cleanup();

    WindowManager& core() { return _core; }
    HostWindows& hostWindows() { return _hostWindows; }
    WindowEffects& effects() { return _effects; }
    NativeTooltip& tooltip() { return _tooltip; }

  private:
    SystemFunctions _functions;
    DwmFunctions _dwm;
    WindowsVersion _version;
    FrameStyle _frame;
    MonitorList _monitors;
    WindowManager _core;
    SystemEffectSystem _effectSystem;
    WindowEffects _effects;
    NativeTooltip _tooltip;
    PenInput _pen;
    HostWindows _hostWindows;
    WindowInterceptor _interceptor;
    Win32WindowBackend _backend;
    std::unique_ptr<CursorWatchHook> _cursorWatch;
};

}  // namespace quorvel::host::win32
