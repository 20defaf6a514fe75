/*
 * Connects the system-wide capture hotkeys and the keys of the application's own windows to the
 * capture callback and the annotation state. init registers the hotkeys once and subscribes to the
 * binding's events, whose ids _onHotkey maps to screenshot modes; handleLocalKeyEvent acts on key
 * presses directly.
 */
#include "services/hotkey_service.h"

#include <cstddef>
#include <cstdint>
#include <utility>

#include "services/annotation_state.h"

namespace quorvel {
namespace {

// Ids outside 1 to 5 give no mode, and _onHotkey ignores them.
std::optional<ScreenshotMode> modeOfHotkey(int id) {
    switch (id) {
        case 1:
            return ScreenshotMode::fullscreen;
        case 2:
            return ScreenshotMode::cropped;
        case 3:
            return ScreenshotMode::videoRecording;
        case 4:
            return ScreenshotMode::repeatLastRegion;
        case 5:
            return ScreenshotMode::immediateCapture;
        default:
            return std::nullopt;
    }
}

// "Ctrl+Alt+Shift+1, 2" for the keys of the hotkeys.
std::string keysText(const std::string& keys) {
    std::string text = "Ctrl+Alt+Shift+";
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i > 0) text += ", ";
        text += keys[i];
    }
    return text;
}

// Which hotkeys are missing and why; none when every one was registered.
std::optional<std::string> missingHotkeysText(const std::string& held, const std::string& refused) {
    // Example: held "1" and refused "35" give "Ctrl+Alt+Shift+1 is held by another program;
    // Ctrl+Alt+Shift+3, 5 could not be registered".
    std::string text;
    if (!held.empty()) {
        text = keysText(held) + (held.size() == 1 ? " is" : " are") + " held by another program";
    }
    if (!refused.empty()) {
        if (!text.empty()) text += "; ";
        text += keysText(refused) + " could not be registered";
    }
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace

HotkeyService& HotkeyService::instance() {
    static HotkeyService service(AnnotationState::instance());
    return service;
}

HotkeyService::HotkeyService(AnnotationState& annotationState, Keyhook& keyhook)
    : _annotationState(annotationState), _keyhook(keyhook) {}

std::optional<std::string> HotkeyService::init(ScreenshotModeCallback callback) {
    // The callback is replaced before the initialized check, so a later call still swaps it
    // without registering again.
    _onScreenshotMode = std::move(callback);
    if (_isInitialized) return std::nullopt;
    _keyhook.init();
    // The keys ('1' to '5') of the hotkeys that were not registered.
    std::string held;
    std::string refused;
    for (const auto& [id, keyCode] : Keyhook::screenshotHotkeyKeycodes) {
        const int32_t status = _keyhook.registerHotkey(id, keyCode, kModifiers);
        // A hotkey the system reports as held goes to held; any other failure goes to refused, and
        // the failed key's code is kept as its character.
        if (status == KEYHOOK_OK) continue;
        (status == KEYHOOK_ERROR_HELD ? held : refused) += static_cast<char>(keyCode);
    }
    _hotkeySubscription =
        _keyhook.events().listen([this](const KeyhookEvent& event) { _onHotkey(event.id); });
    // Set only after the binding started, every registration ran and the subscription exists, so a
    // call that raised before here leaves the service uninitialized and the next call starts over.
    _isInitialized = true;
    return missingHotkeysText(held, refused);
}

void HotkeyService::_onHotkey(int id) {
    const auto mode = modeOfHotkey(id);
    if (mode && _onScreenshotMode) _onScreenshotMode(*mode);
}

bool HotkeyService::handleLocalKeyEvent(const QKeyEvent& event) {
    if (event.type() != QEvent::KeyPress || event.isAutoRepeat()) return false;
    // Only the Control bit is tested, so Ctrl+Alt+Z also undoes; Shift turns it into redo.
    if (event.key() == Qt::Key_Z && (event.modifiers() & Qt::ControlModifier)) {
        if (event.modifiers() & Qt::ShiftModifier) {
            _annotationState.redo();
        } else {
            _annotationState.undo();
        }
        return true;
    }
    if (event.key() != Qt::Key_Escape) return false;
    // Escape is used up even when there is nothing to back out of.
    _handleEscape();
    return true;
}

// Backs out of the innermost thing that is active, one step per press: a capture
// mode, a running recording, a pending drag, the options card, else the tool.
void HotkeyService::_handleEscape() {
    AnnotationState& state = _annotationState;
    // When a capture mode took the press, nothing else changes.
    if (state.captureModes.escape()) return;
    if (state.toolOptionsVisible()) {
        state.toolOptionsVisible = false;
    } else {
        state.setTool(Tools::cursor);
    }
}

}  // namespace quorvel
