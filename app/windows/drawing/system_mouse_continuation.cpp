#include "windows/drawing/system_mouse_continuation.h"

#include "services/annotation_state.h"
#include "windows/drawing/drawing_pointer.h"
#include "windows/drawing/overlay_coordinates.h"
#include "windows/drawing/overlay_surface.h"
#include "windows/drawing/repaint_scheduler.h"

namespace quorvel {

SystemMouseContinuation::SystemMouseContinuation(AnnotationState& state, DrawingPointer& pointer,
                                                 const OverlayCoordinates& coordinates,
                                                 RepaintScheduler& repaint, OverlaySurface& surface)
    : _state(state),
      _pointer(pointer),
      _coordinates(coordinates),
      _repaint(repaint),
      _surface(surface) {}

void SystemMouseContinuation::handleCursorWatchEvent(
    const WindowManagerService::CursorWatchEvent& event) {
    const RepaintScheduler::Hold oneFrame(_repaint);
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
        _repaint.request();
        return;
    }
    if (event.type != "up") return;
    _state.captureModes.completeGlobalSelection();
    _stopTracking();
}

void SystemMouseContinuation::_continueStroke(const WindowManagerService::CursorWatchEvent& event) {
    const Point p = event.position();
    // The cursor shows on the display under the mouse only.
    if (_coordinates.displayBounds().contains(p)) {
        _surface.moveSoftwareCursor(_coordinates.globalToLocal(p));
    } else {
        _surface.hideSoftwareCursor();
    }
    if (event.type == "move") {
        // Every overlay sees the event; only the one whose stroke has left it adds the point.
        if (_pointer.followsSystemMouse()) _pointer.continueActiveStroke(p);
        return;
    }
    // Only the overlay that began the stroke ends it: here when its own pointer no
    // longer feeds the stroke, else at its own release, which can come after this
    // one with the stroke's last moves still before it.
    if (event.type != "up" || !_pointer.beganActiveStroke()) return;
    if (_pointer.followsSystemMouse()) _pointer.finalizeActiveStroke();
    _stopTracking();
}

void SystemMouseContinuation::_stopTracking() {
    _awaitingGestureEnd = false;
    _surface.stopCursorWatch();
}

}  // namespace quorvel
