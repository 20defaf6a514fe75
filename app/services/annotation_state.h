#pragma once

#include <QDateTime>
#include <QFuture>
#include <QImage>
#include <QObject>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/callback_list.h"
#include "models/annotation.h"
#include "models/geometry.h"
#include "models/tool_enums.h"
#include "models/tool_options.h"
#include "services/capture_modes.h"
#include "services/drawing_capture_request.h"
#include "utils/inkline/stroke_options.h"
#include "utils/observable.h"
#include "utils/undo/undo_stack.h"

namespace quorvel {

// The document as an undo step sees it. Strokes are shared with the store and
// compared by identity; pictures and texts are compared field by field.
struct AnnotationSnapshot {
    StrokeStoreSnapshot strokes;
    std::vector<ImageAnnotation> images;
    std::vector<TextAnnotation> texts;
};

// The one editing state of the process, shared by the toolbar, every overlay and
// the hotkey service: tool and options, the document, the stroke being drawn, the
// undo history and the values through which the toolbar drives the overlays.
// Everything runs on the UI thread; listeners are called inside the assignment.
class AnnotationState {
  public:
    // The process's instance, made on first use and never destroyed.
    static AnnotationState& instance();

    // The application takes instance(); tests make their own.
    AnnotationState();
    AnnotationState(const AnnotationState&) = delete;
    AnnotationState& operator=(const AnnotationState&) = delete;

    ChangeStack<AnnotationSnapshot> history;
    // Mirrors of the history, updated after commit, undo and redo only.
    Observable<bool> canUndo{false};
    Observable<bool> canRedo{false};
    Observable<std::optional<Tools>> currentTool{Tools::cursor};
    Observable<bool> toolOptionsVisible{false};
    // Set to make the overlays open the picture dialog.
    Observable<bool> pickImageRequested{false};
    Observable<bool> isDarkMode{false};
    // Toggled to close an open text input.
    Observable<bool> hideTextInput{false};
    Observable<std::optional<std::string>> tooltipText;
    // Top-left in the showing overlay's logical pixels.
    Observable<std::optional<Point>> tooltipPosition;
    // "above", "below", "left" or "right".
    Observable<std::optional<std::string>> tooltipSide;
    Observable<std::optional<std::string>> tooltipDisplayId;
    Observable<std::optional<std::string>> toolOptionsDisplayId;
    // In the showing overlay's logical pixels.
    Observable<std::optional<Point>> toolOptionsAnchor;

    // --- Capture modes. Rectangles and points are virtual-desktop physical pixels
    // unless said otherwise. ---

    // The pending request for a picture of the drawing layer; an overlay answers it
    // and sets it back to none.
    Observable<std::shared_ptr<DrawingCaptureRequest>> drawingCaptureRequest;
    // The window under the pointer while a window can be picked.
    Observable<std::optional<Rect>> hoveredWindowRect;
    // Bumped with every hover change so that every overlay hears it.
    Observable<int> hoveredWindowVersion{0};
    // Set when a selection drag of at least 6 pixels starts; never cleared.
    Observable<bool> toolModeDragActive{false};
    Observable<int> toolModeDragVersion{0};
    // The capture modes' selection, drag, recording and outcomes; the views below
    // are its state under the names the overlays and the toolbar read.
    CaptureModes captureModes;
    ObservableView<bool> screenshotToolMode{captureModes.screenshotToolMode};
    ObservableView<bool> screenshotToolModeStarting{captureModes.screenshotToolModeStarting};
    ObservableView<std::optional<Point>> globalSelectionStart{captureModes.globalSelectionStart};
    ObservableView<std::optional<Point>> globalSelectionEnd{captureModes.globalSelectionEnd};
    ObservableView<bool> globalSelectionActive{captureModes.globalSelectionActive};
    ObservableView<bool> videoRecordingToolMode{captureModes.videoRecordingToolMode};
    ObservableView<bool> isRecording{captureModes.isRecording};
    ObservableView<bool> immediateCaptureMode{captureModes.immediateCaptureMode};
    // The desktop taken before a screenshot or recording selection.
    std::optional<QImage> selectionImage;
    // The frozen desktop of immediate capture, and its virtual-desktop bounds.
    std::optional<QImage> fullDesktopImage;
    std::optional<Rect> fullDesktopBounds;

    // The stroke being drawn, not yet filed; changed in place.
    std::shared_ptr<Stroke> activeStroke;
    std::optional<Tools> strokeStartTool;
    Observable<int> activeStrokeVersion{0};

    // Reactions of the overlays to a display-scale change of the toolbar.
    CallbackList<> dpiChangeCallbacks;
    StrokeStore strokeStore;
    // Replaced as a whole; has no equality, so every assignment notifies.
    Observable<ToolOptions> toolOptions{ToolOptions::defaults()};
    // Placed pictures and texts, in placing order.
    std::vector<ImageAnnotation> images;
    std::vector<TextAnnotation> texts;
    // Incremented whenever texts or pictures change, and on every snapshot restore.
    Observable<int> annotationsVersion{0};
    // Base options of the freehand outline; the painter puts each stroke's width in.
    StrokeOptions freehandOptions = defaultFreehandOptions();

    static StrokeOptions defaultFreehandOptions();

    void setTool(std::optional<Tools> tool) { currentTool = tool; }

    void notifyActiveStrokeChanged() { activeStrokeVersion = activeStrokeVersion() + 1; }
    void addPointToActiveStroke(const Point& point, double pressure);
    // Sets the second point of a one-point stroke, else replaces the last one.
    void updateActiveStrokeLastPoint(const Point& point);
    // Shapes only: replaces the active stroke by a copy with the new end corner.
    void updateActiveStrokeEndPosition(const Point& point);

    void notifyAnnotationsChanged() { annotationsVersion = annotationsVersion() + 1; }
    void removeTextWithinRadius(const Point& point);
    void removeImageWithinRadius(const Point& point);
    // Empties the document as one undoable step.
    void clearAllStrokes();

    AnnotationSnapshot captureSnapshot() const;
    void restoreSnapshot(const AnnotationSnapshot& snapshot);
    // Records one undo step when the document differs from `before`.
    void commitSnapshotChange(const AnnotationSnapshot& before);
    void undo();
    void redo();

    // Concurrent requests share one capture. A request nobody answers within
    // drawingCaptureTimeout fails with a StateError, so a capture never hangs.
    QFuture<QImage> requestDrawingCapture();
    std::chrono::milliseconds drawingCaptureTimeout{3000};

    void removeDpiChangeCallback(ListenerToken token) { dpiChangeCallbacks.remove(token); }
    void notifyDpiChanged() const { dpiChangeCallbacks.call(); }

  private:
    static bool _snapshotsEqual(const AnnotationSnapshot& a, const AnnotationSnapshot& b);
    void _syncHistoryNotifiers();
    void _failUnansweredCapture(const std::shared_ptr<DrawingCaptureRequest>& request);

    // Owns the capture time-outs, so that none fires after the state is gone.
    QObject _timerContext;
};

}  // namespace quorvel
