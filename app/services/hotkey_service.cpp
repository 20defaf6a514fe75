#include "services/hotkey_service.h"

#include <utility>

#include "services/annotation_state.h"

namespace quorvel {
namespace {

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

}  // namespace

HotkeyService& HotkeyService::instance() {
    static HotkeyService service(AnnotationState::instance());
    return service;
}

HotkeyService::HotkeyService(AnnotationState& annotationState, Keyhook& keyhook)
    : _annotationState(annotationState), _keyhook(keyhook) {}

void HotkeyService::init(ScreenshotModeCallback callback) {
    _onScreenshotMode = std::move(callback);
    if (_isInitialized) return;
    _keyhook.init();
    for (const auto& [id, keyCode] : Keyhook::screenshotHotkeyKeycodes) {
        // A combination another program holds is simply never reported.
        _keyhook.registerHotkey(id, keyCode, kModifiers);
    }
    _hotkeySubscription =
        _keyhook.events().listen([this](const KeyhookEvent& event) { _onHotkey(event.id); });
    _isInitialized = true;
}

void HotkeyService::_onHotkey(int id) {
    const auto mode = modeOfHotkey(id);
    if (mode && _onScreenshotMode) _onScreenshotMode(*mode);
}

bool HotkeyService::handleLocalKeyEvent(const QKeyEvent& event) {
    if (event.type() != QEvent::KeyPress || event.isAutoRepeat()) return false;
    if (event.key() == Qt::Key_Z && (event.modifiers() & Qt::ControlModifier)) {
        if (event.modifiers() & Qt::ShiftModifier) {
            _annotationState.redo();
        } else {
            _annotationState.undo();
        }
        return true;
    }
    if (event.key() != Qt::Key_Escape) return false;
    _handleEscape();
    return true;
}

// Backs out of the innermost thing that is active, one step per press: a capture
// mode, a running recording, a pending drag, the options card, else the tool.
void HotkeyService::_handleEscape() {
    AnnotationState& state = _annotationState;
    if (state.captureModes.escape()) return;
    if (state.toolOptionsVisible()) {
        state.toolOptionsVisible = false;
    } else {
        state.setTool(Tools::cursor);
    }
}

}  // namespace quorvel
