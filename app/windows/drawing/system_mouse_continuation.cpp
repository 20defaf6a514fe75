#include "windows/drawing/system_mouse_continuation.h"

#include <utility>

#include "services/annotation_state.h"
#include "windows/drawing/drawing_pointer.h"

namespace quorvel {

SystemMouseContinuation::SystemMouseContinuation(AnnotationState& state, DrawingPointer& pointer,
                                                 SystemMouseHooks hooks)
    : _state(state), _pointer(pointer), _hooks(std::move(hooks)) {}

void SystemMouseContinuation::handleCursorWatchEvent(
    const WindowManagerService::CursorWatchEvent& event) {
    if (_state.activeStroke && _state.strokeStartTool) {
        _continueStroke(event);
    } else {
        _continueSelection(event);
    }
}

void SystemMouseContinuation::_continueSelection(
    const WindowManagerService::CursorWatchEvent& event) {
    if (!_state.globalSelectionActive()) {
        if (event.type == "up" && _awaitingGestureEnd) _stopTracking();
        return;
    }
    if (event.type == "move") {
        _state.captureModes.updateGlobalSelection(event.position());
        _hooks.scheduleRepaint();
        return;
    }
    if (event.type != "up") return;
    _state.captureModes.completeGlobalSelection();
    _stopTracking();
}

void SystemMouseContinuation::_continueStroke(const WindowManagerService::CursorWatchEvent& event) {
    const Point p = event.position();
    // The cursor shows on the display under the mouse only.
    if (_hooks.displayBounds().contains(p)) {
        _hooks.moveSoftwareCursor(_hooks.globalToLocal(p));
    } else {
        _hooks.hideSoftwareCursor();
    }
    if (event.type == "move") {
        // Every overlay sees the event; only the one whose stroke has left it adds the point.
        if (_pointer.followsSystemMouse()) _pointer.continueActiveStroke(p);
        return;
    }
    if (event.type != "up") return;
    _pointer.finalizeActiveStroke();
    _stopTracking();
}

void SystemMouseContinuation::_stopTracking() {
    _awaitingGestureEnd = false;
    _hooks.stopCursorWatch();
}

}  // namespace quorvel
