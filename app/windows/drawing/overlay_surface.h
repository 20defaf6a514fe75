#pragma once

#include <Qt>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "models/geometry.h"
#include "models/tool_enums.h"

namespace quorvel {

// What the overlay's parts ask of the overlay window itself; its coordinates and its
// repaint scheduler they are handed directly. Positions in the overlay's logical
// pixels.
class OverlaySurface {
  public:
    virtual ~OverlaySurface() = default;

    // The keyboard focus, so that the local keys (Escape, undo) reach the overlay.
    virtual void takeFocus() = 0;
    // A paint of the overlay window, which runs the steps booked after its frame.
    virtual void requestFrame() = 0;
    // Runs the step once after the overlay's next frame, and asks for that frame.
    virtual void afterNextFrame(std::function<void()> step) = 0;
    // The pictures or texts changed: the annotation layer is repainted whole.
    virtual void repaintWholeLayer() = 0;
    // The selection of the capture modes changed: the capture layer is built anew.
    virtual void rebuildCaptureLayer() = 0;

    // A resize cursor over a picture's handle; none: the tool's own cursor again.
    virtual void setDrawingCursor(std::optional<Qt::CursorShape> shape) = 0;
    // The software cursor follows the pointer; hidden while the pointer is on another
    // display.
    virtual void moveSoftwareCursor(const Point& local) = 0;
    virtual void hideSoftwareCursor() = 0;

    // The system-wide mouse tracking runs from here on, without the events up to the
    // press at `pressTime` (the press itself would end the gesture at once).
    virtual void startCursorWatchFrom(std::uint32_t pressTime) = 0;
    // The same for a stroke's press: the stroke goes on outside the overlay, and the
    // system-wide button event that ends it stops the tracking.
    virtual void followStrokeBeyondOverlay(std::uint32_t pressTime) = 0;
    virtual void stopCursorWatch() = 0;

    // The tool the overlay last took over from the editing state.
    virtual std::optional<Tools> overlayTool() const = 0;
    // The handles of the application's own windows.
    virtual std::vector<std::int64_t> ownWindows() const = 0;
    // Where the pointer is while it is over this overlay; none elsewhere.
    virtual std::optional<Point> pointerPosition() const = 0;
};

}  // namespace quorvel
