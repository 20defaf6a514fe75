#pragma once

#include <QKeyEvent>
#include <functional>
#include <optional>
#include <string>

#include "base/stream.h"
#include "keyhook_binding.h"
#include "models/tool_enums.h"

namespace quorvel {

class AnnotationState;

// The keyboard's way into the editing state and the capture flows: the five
// system-wide capture hotkeys (Ctrl+Alt+Shift+1..5, hotkey ids 1 to 5) become
// screenshot modes for the toolbar's callback, and the keys pressed in the
// application's own windows undo, redo and back out of the active mode.
class HotkeyService {
  public:
    using ScreenshotModeCallback = std::function<void(ScreenshotMode mode)>;

    // The modifiers of the capture hotkeys.
    static constexpr int kModifiers = KEYHOOK_MOD_CONTROL | KEYHOOK_MOD_ALT | KEYHOOK_MOD_SHIFT;

    // The process's one instance, made on first use.
    static HotkeyService& instance();

    // The application takes instance(); tests bring their own state and binding.
    explicit HotkeyService(AnnotationState& annotationState,
                           Keyhook& keyhook = Keyhook::instance());
    HotkeyService(const HotkeyService&) = delete;
    HotkeyService& operator=(const HotkeyService&) = delete;

    bool isInitialized() const { return _isInitialized; }

    // Every call replaces the callback. The first successful call starts the
    // binding and registers the hotkeys, and says which of them the system did not
    // give (as when a second Quorvel runs on the display), for the user; later
    // calls say nothing. A binding that cannot start raises, and the next call
    // tries again.
    std::optional<std::string> init(ScreenshotModeCallback callback);

    // True when the event was used up and should go no further: Ctrl+Z undoes,
    // Ctrl+Shift+Z redoes, Escape backs out of the innermost active mode (or
    // selects the cursor). Only the first press acts; repeats and releases give false.
    bool handleLocalKeyEvent(const QKeyEvent& event);

  private:
    void _onHotkey(int id);
    void _handleEscape();

    AnnotationState& _annotationState;
    Keyhook& _keyhook;
    ScreenshotModeCallback _onScreenshotMode;
    Subscription _hotkeySubscription;
    bool _isInitialized = false;
};

}  // namespace quorvel
