/*
 * Turns Qt single-point events into PointerEvent samples and sends each overlay gesture where the
 * current mode and tool say. While any capture mode is on, every press, drag, release and hover
 * goes to the selection handlers of PointerTools. Otherwise the images and text tools go to their
 * own hooks, the move tool hit-tests texts, then pictures, then strokes, the drawing tools start
 * or extend the active stroke in the shared AnnotationState, and erase removes annotations near
 * the pointer. An erase or move gesture takes a snapshot on its first edit and commits it on
 * release, and a filed stroke commits its own snapshot, so each is one undo step. _begunStroke and
 * _ownPointerDraws decide whether the system-wide mouse carries this overlay's stroke on after its
 * own pointer stops feeding it.
 */
#include "windows/drawing/drawing_pointer.h"

#include <QPointingDevice>
#include <string>
#include <utility>

#include "base/log.h"

namespace quorvel {
namespace {

const LogTag log("[DrawingWindow]");

// Used for mouse and touch samples, for segment points, and for points from hover or the
// system-wide mouse.
constexpr double kDefaultPressure = 0.5;
// Smaller move steps add up until one exceeds it.
constexpr double kMinimumMoveStep = 0.1;
// The second point of a fresh freehand stroke, so that a click leaves a dot.
const Point kDotOffset{0.001, 0.0};

// A missing device counts as a mouse. Stylus and airbrush count as a pen, a touchscreen as touch,
// and every other device type as a mouse.
PointerKind kindOf(const QPointingDevice* device) {
    if (!device) return PointerKind::mouse;
    switch (device->type()) {
        case QInputDevice::DeviceType::Stylus:
        case QInputDevice::DeviceType::Airbrush:
            return PointerKind::pen;
        case QInputDevice::DeviceType::TouchScreen:
            return PointerKind::touch;
        default:
            return PointerKind::mouse;
    }
}

// Only left and right are mapped. A middle-button drag therefore has no primary bit, and
// handlePointerDrag treats it as a release.
int buttonBits(Qt::MouseButtons buttons) {
    int bits = 0;
    if (buttons & Qt::LeftButton) bits |= PointerEvent::primaryButton;
    if (buttons & Qt::RightButton) bits |= PointerEvent::secondaryButton;
    return bits;
}

// The colour is logged as the decimal value of its argb integer.
void logStart(const std::string& what, Color color) {
    log.line("Starting " + what + " with color: " + std::to_string(color.argb));
}

// Half-open box: the left and top edges are inside, the right and bottom edges are not. Text at
// (10,10) sized 20×5 contains (10,10) but not (30,12).
bool containsTopLeftInclusive(const TextAnnotation& text, const Point& p) {
    return p.x >= text.position.x && p.x < text.position.x + text.size.width &&
           p.y >= text.position.y && p.y < text.position.y + text.size.height;
}

}  // namespace

// The pointer id, and for pens the pressure, come from the event's first point.
PointerEvent PointerEvent::from(const QSinglePointEvent& event) {
    PointerEvent pointer;
    pointer.position = {event.position().x(), event.position().y()};
    pointer.buttons = buttonBits(event.buttons());
    pointer.kind = kindOf(event.pointingDevice());
    pointer.timestamp = static_cast<std::uint32_t>(event.timestamp());
    if (event.pointCount() > 0) {
        const QEventPoint& point = event.points().front();
        pointer.pointerId = point.id();
        if (pointer.kind == PointerKind::pen) pointer.pressure = point.pressure();
    }
    // A pen is known by its own pointer id, the one its samples carry.
    if (pointer.kind == PointerKind::pen) {
        // kindOf returns pen only for a non-null device, so the device exists here. Its system id
        // replaces the point id, so that these samples match the ids used by setPenPressure and
        // setActivePenPointerId.
        pointer.pointerId = static_cast<int>(event.pointingDevice()->systemId());
    }
    return pointer;
}

DrawingPointer::DrawingPointer(AnnotationState& state, const OverlayCoordinates& coordinates,
                               RepaintScheduler& repaint, OverlaySurface& surface,
                               PointerTools& tools)
    : _state(state),
      _coordinates(coordinates),
      _repaint(repaint),
      _surface(surface),
      _tools(tools) {}

// An empty optional compares unequal to every tool, so no tool is not a drawing tool. The spelling
// hightlight is the enum's own.
bool DrawingPointer::isDrawingTool(std::optional<Tools> tool) {
    return tool == Tools::draw || tool == Tools::line || tool == Tools::arrows ||
           tool == Tools::shapes || tool == Tools::hightlight;
}

bool DrawingPointer::_captureModeOn() const {
    return _state.immediateCaptureMode() || _state.screenshotToolMode() ||
           _state.videoRecordingToolMode();
}

bool DrawingPointer::_hasWorkingTool() const {
    const auto tool = _state.currentTool();
    return tool && *tool != Tools::cursor;
}

// Lookup order: pressure of the pen bound to this pointer id, then the event's own pen sample,
// then 0.5. A pointer id 3 bound to pen 7, whose last pressure was 0.8, gives 0.8 even for a
// mouse-kind event.
double DrawingPointer::_pressureOf(const PointerEvent& event) const {
    if (const auto pen = _pointerPenIds.find(event.pointerId); pen != _pointerPenIds.end()) {
        if (const auto pressure = _penPressures.find(pen->second);
            pressure != _penPressures.end()) {
            return pressure->second;
        }
    }
    // A pen event that the bookkeeping does not know still carries its own sample.
    if (event.kind == PointerKind::pen && event.pressure) return *event.pressure;
    return kDefaultPressure;
}

void DrawingPointer::handlePointerDown(const PointerEvent& event) {
    if (_captureModeOn()) {
        _tools.selectionPress(event);
        return;
    }
    const auto tool = _state.currentTool();
    if (_hasWorkingTool()) _surface.moveSoftwareCursor(event.position);
    // While a pen with a known pressure is in range, the press's pointer id is bound to it, so
    // later samples of this pointer take that pen's pressure.
    if (_activePenPointerId && _penPressures.contains(*_activePenPointerId)) {
        _pointerPenIds[event.pointerId] = *_activePenPointerId;
    }
    if (!_hasWorkingTool()) return;
    // Lets the surface follow a stroke beyond the overlay, counted from the press time.
    if (isDrawingTool(tool)) _surface.followStrokeBeyondOverlay(event.timestamp);
    if (tool == Tools::images) {
        _tools.imagePress(event);
        return;
    }
    if (tool == Tools::text) {
        _tools.textPress(event.position);
        return;
    }
    if (tool == Tools::move) {
        _beginMove(event);
        return;
    }
    // Drawing and erase tools run the drag step at once, so the press itself starts the stroke or
    // erases.
    handlePointerDrag(event);
}

// In capture modes both selectionHover and, through handlePointerDrag, selectionDrag run for each
// move.
void DrawingPointer::handlePointerMove(const PointerEvent& event) {
    if (_captureModeOn()) _tools.selectionHover(event);
    if (_hasWorkingTool()) _surface.moveSoftwareCursor(event.position);
    handlePointerDrag(event);
}

void DrawingPointer::handlePointerDrag(const PointerEvent& event) {
    if (_captureModeOn()) {
        _tools.selectionDrag(event);
        return;
    }
    // With the primary button up, the own pointer stops feeding the stroke and any active stroke
    // is filed. Moves of a hovering pointer therefore end strokes.
    if (!event.primaryPressed()) {
        _ownPointerDraws = false;
        if (_state.activeStroke) finalizeActiveStroke();
        return;
    }
    if (!_hasWorkingTool()) return;
    const Tools tool = *_state.currentTool();
    // After a tool switch mid-stroke, the old tool's stroke is filed before the new tool acts.
    if (_state.activeStroke && _state.strokeStartTool != tool) finalizeActiveStroke();
    if (tool == Tools::images) {
        _tools.imageDrag(event);
        return;
    }
    if (tool == Tools::move) {
        // Steps count only after _beginMove set _moveStart at the press.
        if (_moveStart) _moveStep(event);
        return;
    }
    const Point g = _coordinates.localToGlobal(event.position);
    const double pressure = _pressureOf(event);
    // The active stroke lives in shared state, so this overlay extends it even when another
    // overlay began it, and takes over feeding it.
    if (_state.activeStroke && _state.strokeStartTool) {
        _ownPointerDraws = true;
        _extendActiveStroke(*_state.strokeStartTool, g, pressure);
        _repaint.request();
        return;
    }
    if (isDrawingTool(tool)) {
        _startStroke(tool, g, pressure);
    } else if (tool == Tools::erase) {
        // Only the gesture's first erase step takes the snapshot. handlePointerUp commits it as
        // one undo step.
        if (!_editSnapshot) _editSnapshot = _state.captureSnapshot();
        _state.strokeStore.removeWithinRadius(g);
        _state.removeTextWithinRadius(g);
        _state.removeImageWithinRadius(g);
    } else {
        return;
    }
    _repaint.request();
}

// Freehand and highlight strokes append a point with pressure. Line and arrows only move the last
// point, and shapes move the end corner. Any other tool is ignored.
void DrawingPointer::_extendActiveStroke(Tools startTool, const Point& point, double pressure) {
    switch (startTool) {
        case Tools::draw:
        case Tools::hightlight:
            _state.addPointToActiveStroke(point, pressure);
            break;
        case Tools::line:
        case Tools::arrows:
            _state.updateActiveStrokeLastPoint(point);
            break;
        case Tools::shapes:
            _state.updateActiveStrokeEndPosition(point);
            break;
        default:
            break;
    }
}

void DrawingPointer::_startStroke(Tools tool, const Point& g, double pressure) {
    // The options as they are now; later changes do not touch this stroke.
    const ToolOptions options = _state.toolOptions();
    // The options are copied, so later changes leave this stroke as it is.
    Stroke stroke{.tool = tool};
    std::string label(name(tool));
    switch (tool) {
        case Tools::draw:
        case Tools::line:
        case Tools::arrows: {
            // Draw, arrows and line read separate option groups. Only arrows add the two-sided
            // flag.
            const auto& line = tool == Tools::draw     ? options.draw()
                               : tool == Tools::arrows ? options.arrows()
                                                       : options.line();
            stroke.color = line.color();
            stroke.strokeWidth = line.strokeWidth();
            stroke.strokePattern = line.pattern();
            if (tool == Tools::arrows) stroke.twoSidedArrow = line.twoSidedArrow();
            break;
        }
        case Tools::shapes: {
            const auto& shapes = options.shapes();
            label = "shape (" + std::string(name(shapes.shape())) + ")";
            stroke.color = shapes.color();
            stroke.strokeWidth = shapes.borderWidth();
            stroke.startPosition = g;
            stroke.endPosition = g;
            stroke.shapeKind = shapes.shape();
            stroke.fillStyle = shapes.fillStyle();
            stroke.borderPattern = shapes.borderPattern();
            break;
        }
        // Only the highlight tool reaches this case, since _startStroke is called just for drawing
        // tools.
        default:
            label = "highlight";
            stroke.color = options.highlight().color();
            stroke.strokeWidth = options.highlight().strokeWidth();
            break;
    }
    logStart(label, stroke.color);
    // A segment starts from one point. Freehand strokes get two points 0.001 apart, so a click
    // without a move still leaves a dot. Shapes rely on their start and end positions only.
    if (stroke.isSegment()) {
        stroke.points = {g};
        stroke.pressures = {kDefaultPressure};
    } else if (tool != Tools::shapes) {
        stroke.points = {g, g + kDotOffset};
        stroke.pressures = {pressure, pressure};
    }
    // _begunStroke holds only a weak reference, so beganActiveStroke can later tell whether the
    // shared active stroke is still the one this overlay made.
    _state.activeStroke = std::make_shared<Stroke>(std::move(stroke));
    _state.strokeStartTool = tool;
    _begunStroke = _state.activeStroke;
    _ownPointerDraws = true;
    _state.notifyActiveStrokeChanged();
}

void DrawingPointer::_beginMove(const PointerEvent& event) {
    // The snapshot is taken before any hit, so the whole move gesture commits as one undo step,
    // even when nothing was hit.
    _editSnapshot = _state.captureSnapshot();
    const Point p = _coordinates.localToGlobal(event.position);
    // Clearing first ends an image move that is still running.
    _clearMove();
    _moveStart = p;
    _moveLast = p;
    // The text placed last lies on top, so it is tested first.
    for (std::size_t i = _state.texts.size(); i-- > 0;) {
        if (containsTopLeftInclusive(_state.texts[i], p)) {
            _movingTextIndex = i;
            _moveOrigin = _state.texts[i].position;
            return;
        }
    }
    // If no text was hit, pictures come next. If no picture was hit either, a stroke may be found,
    // and when none is, later steps do nothing.
    if (_tools.beginImageMove(p)) {
        _movingImage = true;
        return;
    }
    _movingStrokeId = _state.strokeStore.findStrokeAt(p);
}

void DrawingPointer::_moveStep(const PointerEvent& event) {
    const Point p = _coordinates.localToGlobal(event.position);
    // Strokes move by the step since the last applied point. Texts and pictures move by the total
    // from the press, applied to their starting place.
    if (_movingStrokeId) {
        // Tiny steps are held back and add up until they are worth a move.
        if ((p - *_moveLast).distance() <= kMinimumMoveStep) return;
        _state.strokeStore.moveStroke(*_movingStrokeId, p - *_moveLast);
        _moveLast = p;
    } else if (_movingTextIndex && *_movingTextIndex < _state.texts.size() && _moveOrigin) {
        _state.texts[*_movingTextIndex].position = *_moveOrigin + (p - *_moveStart);
        _moveLast = p;
        _state.notifyAnnotationsChanged();
    } else if (_movingImage) {
        _tools.imageMoveStep(p - *_moveStart);
        _moveLast = p;
    } else {
        return;
    }
    _repaint.request();
}

void DrawingPointer::_clearMove() {
    // endImageMove is called only when a picture move is running.
    if (_movingImage) _tools.endImageMove();
    _movingImage = false;
    _movingStrokeId.reset();
    _movingTextIndex.reset();
    _moveStart.reset();
    _moveLast.reset();
    _moveOrigin.reset();
}

void DrawingPointer::handlePointerLeave() {
    // The stroke stays active, so followsSystemMouse may now answer yes for this overlay.
    _ownPointerDraws = false;
}

void DrawingPointer::forgetPen(int penId) {
    _penPressures.erase(penId);
    // Every pointer id bound to this pen is dropped with it.
    std::erase_if(_pointerPenIds, [penId](const auto& entry) { return entry.second == penId; });
    if (_activePenPointerId == penId) _activePenPointerId.reset();
}

bool DrawingPointer::followsSystemMouse() const {
    // True only when a stroke from a tool is active, this overlay began it, and this overlay's own
    // pointer no longer feeds it.
    return _state.strokeStartTool && !_ownPointerDraws && beganActiveStroke();
}

bool DrawingPointer::beganActiveStroke() const {
    // Comparing the locked pointer with the current one rejects an active stroke begun since by
    // another overlay.
    return _state.activeStroke && _begunStroke.lock() == _state.activeStroke;
}

// System-wide mouse positions carry no pressure, so the default is used.
void DrawingPointer::continueActiveStroke(const Point& global) {
    if (!_state.activeStroke || !_state.strokeStartTool) return;
    _extendActiveStroke(*_state.strokeStartTool, global, kDefaultPressure);
    _repaint.request();
}

void DrawingPointer::handlePointerUp(const PointerEvent& event) {
    _ownPointerDraws = false;
    if (_captureModeOn()) {
        _tools.selectionRelease(event);
        return;
    }
    // Order: file the stroke, hand the release to the images tool, commit the erase or move
    // snapshot, then clear the move.
    if (_state.activeStroke) finalizeActiveStroke();
    const auto tool = _state.currentTool();
    if (tool == Tools::images) _tools.imageRelease(event);
    if (tool == Tools::erase || tool == Tools::move) {
        if (_editSnapshot) _state.commitSnapshotChange(*_editSnapshot);
        _editSnapshot.reset();
    }
    if (tool == Tools::move) {
        _clearMove();
        _repaint.request();
    }
}

void DrawingPointer::finalizeActiveStroke() {
    // Only strokes begun with a drawing tool are filed, as a copy. The snapshot is taken before
    // the add, so the commit makes one undo step.
    if (_state.activeStroke && isDrawingTool(_state.strokeStartTool)) {
        const AnnotationSnapshot before = _state.captureSnapshot();
        _state.strokeStore.addStroke(Stroke(*_state.activeStroke));
        _state.commitSnapshotChange(before);
    }
    // The active stroke and its tool are cleared even when nothing was filed.
    _state.activeStroke.reset();
    _state.notifyActiveStrokeChanged();
    _state.strokeStartTool.reset();
    _repaint.request();
}

void DrawingPointer::handlePointerHover(const PointerEvent& event) {
    if (_captureModeOn()) _tools.selectionHover(event);
    // Hover extends an active stroke without any button, at default pressure, but only for drawing
    // tools.
    if (!_state.activeStroke || !_state.strokeStartTool) return;
    const Point g = _coordinates.localToGlobal(event.position);
    if (_hasWorkingTool()) _surface.moveSoftwareCursor(event.position);
    if (!isDrawingTool(_state.strokeStartTool)) return;
    _extendActiveStroke(*_state.strokeStartTool, g, kDefaultPressure);
    _repaint.request();
}

void DrawingPointer::handlePointerCancel(const PointerEvent&) {
    _ownPointerDraws = false;
    if (_state.activeStroke) finalizeActiveStroke();
    // Only an erase gesture commits its snapshot here. The snapshot is cleared in every case.
    if (_state.currentTool() == Tools::erase && _editSnapshot) {
        _state.commitSnapshotChange(*_editSnapshot);
    }
    _editSnapshot.reset();
}

}  // namespace quorvel
