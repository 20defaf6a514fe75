#pragma once

#include "services/window_manager_service.h"

namespace quorvel {

class AnnotationState;
class DrawingPointer;
class OverlayCoordinates;
class OverlaySurface;
class RepaintScheduler;

// One overlay's reaction to the system-wide mouse: a stroke or a capture selection
// goes on when the mouse leaves the overlay that took the press, and ends at the
// next system-wide button event wherever the mouse is; the tracking then stops.
class SystemMouseContinuation {
  public:
    SystemMouseContinuation(AnnotationState& state, DrawingPointer& pointer,
                            const OverlayCoordinates& coordinates, RepaintScheduler& repaint,
                            OverlaySurface& surface);

    void handleCursorWatchEvent(const WindowManagerService::CursorWatchEvent& event);
    // This overlay started the tracking at a press of its own; the system-wide button
    // event that ends the gesture stops it, also when the overlay's own release has
    // already filed the stroke.
    void trackingStartedByPress() { _awaitingGestureEnd = true; }

  private:
    void _continueSelection(const WindowManagerService::CursorWatchEvent& event);
    void _continueStroke(const WindowManagerService::CursorWatchEvent& event);
    void _stopTracking();

    AnnotationState& _state;
    DrawingPointer& _pointer;
    const OverlayCoordinates& _coordinates;
    RepaintScheduler& _repaint;
    OverlaySurface& _surface;
    bool _awaitingGestureEnd = false;
};

}  // namespace quorvel
