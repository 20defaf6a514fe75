#pragma once

#include <QSinglePointEvent>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "models/geometry.h"
#include "models/tool_enums.h"
#include "services/annotation_state.h"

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

// What the handlers need of the overlay they serve.
struct DrawingPointerHooks {
    // Overlay logical pixels to virtual-desktop physical pixels.
    std::function<Point(const Point&)> localToGlobal;
    std::function<void()> scheduleRepaint;
    // Makes sure the system-wide mouse tracking runs, so that a stroke goes on
    // outside the overlay, and drops what it queued up to the press at that time.
    std::function<void(std::uint32_t pressTime)> startCursorWatchFrom = [](std::uint32_t) {};
    // The software cursor, in the overlay's logical pixels.
    std::function<void(const Point&)> moveSoftwareCursor = [](const Point&) {};
    // The press of the text tool, in the overlay's logical pixels.
    std::function<void(const Point&)> textPress = [](const Point&) {};
    // The window and region selection of the capture modes.
    std::function<void(const PointerEvent&)> selectionPress = [](const PointerEvent&) {};
    std::function<void(const PointerEvent&)> selectionDrag = [](const PointerEvent&) {};
    std::function<void(const PointerEvent&)> selectionRelease = [](const PointerEvent&) {};
    std::function<void(const PointerEvent&)> selectionHover = [](const PointerEvent&) {};
    // The images tool's placement gesture, in the overlay's logical pixels.
    std::function<void(const PointerEvent&)> imagePress = [](const PointerEvent&) {};
    std::function<void(const PointerEvent&)> imageDrag = [](const PointerEvent&) {};
    std::function<void(const PointerEvent&)> imageRelease = [](const PointerEvent&) {};
    // The move tool's pictures, in virtual-desktop pixels: a press that hits one
    // starts its move or resize (true), each step moves it by the total distance.
    std::function<bool(const Point& global)> beginImageMove = [](const Point&) { return false; };
    std::function<void(const Point& delta)> imageMoveStep = [](const Point&) {};
    std::function<void()> endImageMove = [] {};
};

// Turns one overlay's pointer events into strokes, erasing and moving, all in the
// shared editing state in virtual-desktop pixels. Every filed stroke, erase gesture
// and move gesture is one undo step.
class DrawingPointer {
  public:
    DrawingPointer(AnnotationState& state, DrawingPointerHooks hooks);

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
    DrawingPointerHooks _hooks;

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
