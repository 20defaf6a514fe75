#pragma once

#include <functional>

#include "models/geometry.h"
#include "services/window_manager_service.h"

namespace quorvel {

class AnnotationState;
class DrawingPointer;

// What the continuation needs of its overlay.
struct SystemMouseHooks {
    // The overlay's display in virtual-desktop pixels.
    std::function<Rect()> displayBounds;
    std::function<Point(const Point&)> globalToLocal;
    std::function<void()> scheduleRepaint;
    std::function<void(const Point&)> moveSoftwareCursor = [](const Point&) {};
    // The point lies on another display.
    std::function<void()> hideSoftwareCursor = [] {};
    std::function<void()> stopCursorWatch;
};

// One overlay's reaction to the system-wide mouse: a stroke or a capture selection
// goes on when the mouse leaves the overlay that took the press, and ends at the
// next system-wide button event wherever the mouse is; the tracking then stops.
class SystemMouseContinuation {
  public:
    SystemMouseContinuation(AnnotationState& state, DrawingPointer& pointer,
                            SystemMouseHooks hooks);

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
    SystemMouseHooks _hooks;
    bool _awaitingGestureEnd = false;
};

}  // namespace quorvel
