#pragma once

#include <QSinglePointEvent>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "models/geometry.h"
#include "models/tool_enums.h"
#include "services/annotation_state.h"
#include "windows/drawing/overlay_coordinates.h"
#include "windows/drawing/overlay_surface.h"
#include "windows/drawing/repaint_scheduler.h"

namespace quorvel {

enum class PointerKind { mouse, pen, touch };

// One pointer sample as the stroke handlers see it, whatever Qt event it came from.
struct PointerEvent {
    static constexpr int primaryButton = 1;
    static constexpr int secondaryButton = 2;

    // In the overlay's logical pixels.
    Point position{};
    // Bit 0 the primary button, bit 1 the secondary button.
    int buttons = 0;
    int pointerId = 0;
    PointerKind kind = PointerKind::mouse;
    // What the device reported; only pens report one.
    std::optional<double> pressure{};
    // The platform's event clock in milliseconds (the X server time, the message
    // time on Windows); 0 when unknown.
    std::uint32_t timestamp = 0;

    bool primaryPressed() const { return (buttons & primaryButton) != 0; }

    // Mouse and tablet events alike (both are single-point events).
    static PointerEvent from(const QSinglePointEvent& event);
};

// The overlay's parts that take over the pointer from the stroke handlers.
// Positions in the overlay's logical pixels unless said otherwise.
class PointerTools {
  public:
    virtual ~PointerTools() = default;

    // The window and region selection of the capture modes.
    virtual void selectionPress(const PointerEvent& event) = 0;
    virtual void selectionDrag(const PointerEvent& event) = 0;
    virtual void selectionRelease(const PointerEvent& event) = 0;
    virtual void selectionHover(const PointerEvent& event) = 0;
    // The press of the text tool.
    virtual void textPress(const Point& local) = 0;
    // The images tool's placement gesture.
    virtual void imagePress(const PointerEvent& event) = 0;
    virtual void imageDrag(const PointerEvent& event) = 0;
    virtual void imageRelease(const PointerEvent& event) = 0;
    // The move tool's pictures, in virtual-desktop pixels: a press that hits one
    // starts its move or resize (true), each step moves it by the total distance.
    virtual bool beginImageMove(const Point& global) = 0;
    virtual void imageMoveStep(const Point& delta) = 0;
    virtual void endImageMove() = 0;
};

// Turns one overlay's pointer events into strokes, erasing and moving, all in the
// shared editing state in virtual-desktop pixels. Every filed stroke, erase gesture
// and move gesture is one undo step.
class DrawingPointer {
  public:
    DrawingPointer(AnnotationState& state, const OverlayCoordinates& coordinates,
                   RepaintScheduler& repaint, OverlaySurface& surface, PointerTools& tools);

    void handlePointerDown(const PointerEvent& event);
    void handlePointerMove(const PointerEvent& event);
    void handlePointerUp(const PointerEvent& event);
    void handlePointerHover(const PointerEvent& event);
    void handlePointerCancel(const PointerEvent& event);
    // The common step of a press or a move of a drawing, erase or move gesture.
    void handlePointerDrag(const PointerEvent& event);
    // Files and commits the active stroke, then clears it.
    void finalizeActiveStroke();

    // The pointer left the overlay while its button may still be held: what it was
    // drawing goes on with the system-wide mouse.
    void handlePointerLeave();

    // Pen bookkeeping: the latest pressure of each pen, and the pen in range.
    void setPenPressure(int penId, double pressure) { _penPressures[penId] = pressure; }
    void setActivePenPointerId(std::optional<int> penId) { _activePenPointerId = penId; }
    // After the pen's up or leave: its pressure, its bindings and, when it was the
    // pen in range, that too.
    void forgetPen(int penId);

    // Whether the system-wide mouse carries the active stroke on: this overlay began
    // it and its own pointer no longer feeds it. Only one overlay answers yes, and
    // never while its own events still come, so no point is added twice.
    bool followsSystemMouse() const;
    // Whether this overlay began the stroke being drawn.
    bool beganActiveStroke() const;
    // Adds a system-wide mouse position (virtual-desktop pixels) to the active stroke.
    void continueActiveStroke(const Point& global);

    static bool isDrawingTool(std::optional<Tools> tool);

  private:
    bool _captureModeOn() const;
    bool _hasWorkingTool() const;
    double _pressureOf(const PointerEvent& event) const;
    void _extendActiveStroke(Tools startTool, const Point& point, double pressure);
    void _startStroke(Tools tool, const Point& point, double pressure);
    void _beginMove(const PointerEvent& event);
    void _moveStep(const PointerEvent& event);
    void _clearMove();

    AnnotationState& _state;
    const OverlayCoordinates& _coordinates;
    RepaintScheduler& _repaint;
    OverlaySurface& _surface;
    PointerTools& _tools;

    std::optional<AnnotationSnapshot> _editSnapshot;
    std::optional<int> _movingStrokeId;
    std::optional<std::size_t> _movingTextIndex;
    bool _movingImage = false;
    std::optional<Point> _moveStart;
    std::optional<Point> _moveLast;
    std::optional<Point> _moveOrigin;

    // The stroke this overlay began, and whether its own pointer still feeds it.
    std::weak_ptr<Stroke> _begunStroke;
    bool _ownPointerDraws = false;

    std::map<int, double> _penPressures;
    std::map<int, int> _pointerPenIds;
    std::optional<int> _activePenPointerId;
};

}  // namespace quorvel
