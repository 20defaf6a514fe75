/*
 * Implements the shared editing state. It holds the stroke being drawn and erases texts and
 * pictures near a point. It also records snapshots of the whole document as undo steps and shares
 * one pending drawing-capture request. Document edits happen in place: a caller takes a snapshot,
 * edits, then passes the snapshot to commitSnapshotChange, which records a history step only when
 * something differs. Changes to the stroke or to texts and pictures bump version counters that
 * listeners watch.
 */
#include "services/annotation_state.h"

#include <QTimer>
#include <algorithm>

#include "base/errors.h"

namespace quorvel {

AnnotationState& AnnotationState::instance() {
    static AnnotationState* const state = new AnnotationState();  // lives for the whole run
    return *state;
}

AnnotationState::AnnotationState() = default;

// Fixed base options with caps on and no taper at either end.
StrokeOptions AnnotationState::defaultFreehandOptions() {
    StrokeOptions options;
    options.size = 16.0;
    options.thinning = 0.7;
    options.smoothing = 0.5;
    options.streamline = 0.5;
    options.easing = identityEasing;
    options.simulatePressure = false;
    options.start = {.cap = true, .taperEnabled = false, .customTaper = 0.0, .easing = easeInOut};
    options.end = {.cap = true, .taperEnabled = false, .customTaper = 0.0, .easing = easeOutCubic};
    options.isComplete = false;
    return options;
}

// Points and pressures grow in step. Ignored when no stroke is active.
void AnnotationState::addPointToActiveStroke(const Point& point, double pressure) {
    if (!activeStroke) return;
    activeStroke->points.push_back(point);
    activeStroke->pressures.push_back(pressure);
    notifyActiveStrokeChanged();
}

// For example, a stroke with points [p0] becomes [p0, point], and [p0, p1] becomes [p0, point]. A
// stroke with no points is left alone.
void AnnotationState::updateActiveStrokeLastPoint(const Point& point) {
    if (!activeStroke || activeStroke->points.empty()) return;
    if (activeStroke->points.size() == 1) {
        activeStroke->points.push_back(point);
    } else {
        activeStroke->points.back() = point;
    }
    notifyActiveStrokeChanged();
}

void AnnotationState::updateActiveStrokeEndPosition(const Point& point) {
    if (!activeStroke || !activeStroke->endPosition) return;
    // A copy rather than an in-place change, so a holder of the previous pointer keeps the
    // previous end corner.
    auto moved = std::make_shared<Stroke>(*activeStroke);
    moved->endPosition = point;
    activeStroke = std::move(moved);
    notifyActiveStrokeChanged();
}

void AnnotationState::removeTextWithinRadius(const Point& point) {
    // A text is hit when the point lies inside its bounds or within the eraser radius of the
    // nearest point on them. All hits are removed; no history step is recorded here.
    const auto removed = std::erase_if(texts, [&](const TextAnnotation& text) {
        const Rect bounds = text.bounds();
        return bounds.contains(point) ||
               (bounds.clampPoint(point) - point).distance() <= StrokeStore::eraserRadius;
    });
    if (removed > 0) notifyAnnotationsChanged();
}

void AnnotationState::removeImageWithinRadius(const Point& point) {
    const auto removed = std::erase_if(images, [&](const ImageAnnotation& image) {
        const Rect bounds = image.bounds();
        // Pictures measure distance to their center, not their edge, so outside a large picture
        // only points near its center count.
        return bounds.contains(point) ||
               (bounds.center() - point).distance() <= StrokeStore::eraserRadius;
    });
    if (removed > 0) notifyAnnotationsChanged();
}

void AnnotationState::clearAllStrokes() {
    // One snapshot before and one commit after make the whole clear a single undo step. On an
    // empty document, listeners are still notified but no step is recorded.
    const AnnotationSnapshot before = captureSnapshot();
    strokeStore.clear();
    images.clear();
    texts.clear();
    notifyAnnotationsChanged();
    commitSnapshotChange(before);
}

AnnotationSnapshot AnnotationState::captureSnapshot() const {
    return {strokeStore.snapshot(), images, texts};
}

void AnnotationState::restoreSnapshot(const AnnotationSnapshot& snapshot) {
    strokeStore.restore(snapshot.strokes);
    images = snapshot.images;
    texts = snapshot.texts;
    notifyAnnotationsChanged();
}

void AnnotationState::commitSnapshotChange(const AnnotationSnapshot& before) {
    AnnotationSnapshot after = captureSnapshot();
    if (_snapshotsEqual(before, after)) return;
    // Redo restores the state after the change; undo restores the state from before it.
    history.add(Change<AnnotationSnapshot>(
        [this, after = std::move(after)] { restoreSnapshot(after); }, before,
        [this](const AnnotationSnapshot& old) { restoreSnapshot(old); }));
    // The mirror values change only here and after undo and redo.
    _syncHistoryNotifiers();
}

void AnnotationState::undo() {
    history.undo();
    _syncHistoryNotifiers();
}

void AnnotationState::redo() {
    history.redo();
    _syncHistoryNotifiers();
}

// Strokes are never changed once filed, so the same object under every id means
// the same strokes; comparing the maps compares ids and stroke pointers.
bool AnnotationState::_snapshotsEqual(const AnnotationSnapshot& a, const AnnotationSnapshot& b) {
    return a.strokes == b.strokes && a.images == b.images && a.texts == b.texts;
}

void AnnotationState::_syncHistoryNotifiers() {
    canUndo = history.canUndo();
    canRedo = history.canRedo();
}

QFuture<QImage> AnnotationState::requestDrawingCapture() {
    // While a request is pending, every caller gets its future.
    if (const auto& pending = drawingCaptureRequest()) return pending->future();
    auto request = std::make_shared<DrawingCaptureRequest>();
    // The timer holds only a weak pointer, so it does not keep a request alive. Its context object
    // belongs to this state, so the timer goes away with it.
    QTimer::singleShot(drawingCaptureTimeout, &_timerContext,
                       [this, weak = std::weak_ptr(request)] {
                           if (const auto unanswered = weak.lock())
                               _failUnansweredCapture(unanswered);
                       });
    drawingCaptureRequest = request;
    return request->future();
}

void AnnotationState::_failUnansweredCapture(
    const std::shared_ptr<DrawingCaptureRequest>& request) {
    // A request answered in time is left as it is.
    if (request->isCompleted()) return;
    request->fail(
        std::make_exception_ptr(StateError("No overlay answered the drawing capture request")));
    // The slot is cleared only if it still holds this request, so a newer request is kept.
    if (drawingCaptureRequest() == request) drawingCaptureRequest = nullptr;
}

}  // namespace quorvel
