/*
 * Builds the Win32 window manager's parts and connects them to each other. initialize then
 * connects the core to the messenger, creates the cursor watch, installs the interceptor and
 * creates the tooltip, in that order. cleanup undoes these steps, removing the hook before the
 * cursor watch and shutting down the core last.
 */
#include "host/win32/win32_window_manager.h"

#include "host/host_log.h"

namespace quorvel::host::win32 {

namespace {

const LogTag log("[WindowManager]");

}  // namespace

// Members are built in their header declaration order, and each part here receives only members
// declared before it. Reordering the header would hand out references to members not yet built.
// classes.hostWindow is moved only into the interceptor, which is declared after _hostWindows, so
// _hostWindows still sees it.
Win32WindowManager::Win32WindowManager(EngineWindowClasses classes, SystemFunctions functions)
    : _functions(functions),
      _version(_functions.rtlGetVersion),
      _frame(_dwm),
      _monitors(_functions),
      _effectSystem(_functions, _dwm, _version),
      _effects(_effectSystem),
      _pen(_core, _functions),
      _hostWindows(_core, _frame, _dwm, _pen, classes),
      _interceptor(_core, _hostWindows, _frame, _monitors, _functions, _dwm,
                   std::move(classes.hostWindow)),
      _backend({_core.registry(), _hostWindows, _monitors, _tooltip, _effects, _version, _dwm,
                _functions}) {}

Win32WindowManager::~Win32WindowManager() {
    cleanup();
}

bool Win32WindowManager::initialize(engine::BinaryMessenger& messenger, HINSTANCE instance) {
    // A repeated call returns early once the hook is installed.
    if (_interceptor.installed()) return true;
    if (_functions.setWindowCompositionAttribute != nullptr) {
        log.line("Loaded SetWindowCompositionAttribute successfully");
    } else {
        log.error("Failed to load SetWindowCompositionAttribute");
    }
    _frame.setMode(1);
    // The core must be initialized first, because its cursor watch events are used to build the
    // hook.
    _core.initialize(messenger, _backend);
    // The hook is created once, so a retry after a failed install keeps the one that exists.
    if (!_cursorWatch) {
        _cursorWatch = std::make_unique<CursorWatchHook>(*_core.cursorWatchEvents());
        _backend.setCursorWatch(_cursorWatch.get());
    }
    if (!_interceptor.install(instance)) return false;
    _tooltip.create(instance);
    return true;
}

void Win32WindowManager::cleanup() {
    // Nothing is torn down unless the core was initialized. The destructor depends on this when
    // initialize was never called.
    if (!_core.initialized()) return;
    _tooltip.destroy();
    _interceptor.uninstallHook();
    // The backend's pointer is cleared before the hook is destroyed, so the backend never holds a
    // pointer to a freed hook.
    _backend.setCursorWatch(nullptr);
    _cursorWatch.reset();
    _interceptor.destroyDetector();
    _core.cleanup();
}

}  // namespace quorvel::host::win32
