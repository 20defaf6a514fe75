#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/dynamic_library.h"
#include "base/stream.h"
#include "keyhook_bindings.h"
#include "keyhook_event.h"
#include "native_hotkey_callback.h"

namespace quorvel {

// The application's binding of the keyhook library: registers system-wide
// hotkeys and reports each press as a KeyhookEvent on `events`, on the UI thread.
// Hotkeys, once registered, last until the process ends.
class Keyhook {
  public:
    // Hotkey id -> virtual-key code of the capture hotkeys Ctrl+Alt+Shift+1 to 5.
    static inline const std::map<int, int> screenshotHotkeyKeycodes{
        {1, 0x31}, {2, 0x32}, {3, 0x33}, {4, 0x34}, {5, 0x35}};

    // The process's binding, made on first use and never destroyed: the library's
    // worker may still run while the process ends.
    static Keyhook& instance();

    // A binding that looks for the library in the executable's folder, then at
    // these paths. The application uses instance(); tests bring their own library.
    explicit Keyhook(std::vector<std::string> libraryCandidates);
    Keyhook(const Keyhook&) = delete;
    Keyhook& operator=(const Keyhook&) = delete;

    // Events are delivered from the UI loop, in order; a press nobody listens to is lost.
    Broadcast<KeyhookEvent>& events() { return _events; }

    // Opens and starts the library once; raises UnsupportedError when it cannot be
    // loaded or lacks an export, StateError when it does not start.
    void init();
    // Initialises first when needed. The result is the library's status: 0 once the
    // hotkey is registered, KEYHOOK_ERROR_HELD when another program holds it.
    int32_t registerHotkey(int id, int keyCode, int modifiers);

  private:
    std::shared_ptr<DynamicLibrary> _loadLibrary();
    void _onHotkey(int id);

    std::vector<std::string> _libraryCandidates;
    Broadcast<KeyhookEvent> _events;
    std::shared_ptr<DynamicLibrary> _library;
    std::unique_ptr<KeyhookBindings> _bindings;
    std::unique_ptr<NativeHotkeyCallback> _callback;
    bool _initialized = false;
};

}  // namespace quorvel
