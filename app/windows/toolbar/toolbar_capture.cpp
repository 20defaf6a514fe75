/*
 * Runs the toolbar's screenshot flows: a queued full-screen composite, a capture for a selection,
 * a dragged region, a picked window, and a frozen desktop to crop from later. One _isCapturing
 * guard keeps the composite, selection and full-desktop captures from overlapping. A deque of
 * promises holds the composites that wait, and _endCapture either clears the guard or passes it
 * straight to the first waiting composite. Capturing, compositing, PNG encoding and writing run
 * off the UI thread and come back as a SaveOutcome, whose exception is rethrown on the UI thread.
 * After every suspension a QPointer to this object is checked, because the object is a child of
 * the toolbar and may already be deleted.
 */
#include "windows/toolbar/toolbar_capture.h"

#include <QCoroFuture>
#include <QPainter>
#include <QtConcurrent>
#include <cmath>
#include <exception>
#include <string>

#include "base/errors.h"
#include "base/log.h"
#include "base/number_text.h"
#include "base/scope_exit.h"
#include "capture_worker.h"
#include "screengrab_binding.h"
#include "services/annotation_state.h"
#include "services/coordinate_service.h"
#include "services/window_manager_service.h"
#include "utils/png_encoder.h"
#include "windows/toolbar/capture_output.h"
#include "windows/toolbar/screenshot_composer.h"
#include "windows/toolbar/toolbar_utils.h"

namespace quorvel {
namespace {

const LogTag log("[ToolbarWindow]");

// How the work off the UI thread ended: the saved file's path or the failure.
struct SaveOutcome {
    std::string path;
    // Carries any exception out of the worker, so the awaiting coroutine can rethrow it on the UI
    // thread while the future itself completes normally.
    std::exception_ptr error;
};

// Captures, composites, crops, encodes and writes, all on one worker: the UI
// thread only answers the drawing request, while the screen is captured. The
// library's frame is encoded where it lies, without a copy. Displays unknown:
// the picture is all there is, its top-left at the origin.
SaveOutcome captureAndSave(const std::vector<std::int64_t>& excludedHwnds,
                           QFuture<QImage> drawingRequest, const std::optional<Rect>& displays,
                           const std::optional<Rect>& cropRegion, const std::string& fileName) {
    SaveOutcome outcome;
    try {
        useCaptureInWorker(excludedHwnds, [&](const CaptureResult& capture) {
            // Blocks this worker, not the UI thread, until the overlays have rendered the drawing,
            // which was requested before the worker started.
            const QImage drawing = drawingRequest.result();
            const QImage desktop = capture.toImage();
            // Example: with no known displays and a 2560x1440 frame, the bounds are (0, 0, 2560,
            // 1440), so the drawing is placed as if the frame's top-left were the desktop origin.
            const Rect virtualBounds =
                displays.value_or(Rect::fromLTWH(0, 0, capture.width(), capture.height()));
            // A crop needs the whole composite first, so the region can be cut in desktop
            // coordinates; without one, encodeComposite goes straight from the two layers to PNG
            // pieces.
            const PngEncoder::Pieces png =
                cropRegion ? PngEncoder::encodePieces(ScreenshotComposer::crop(
                                 ScreenshotComposer::composite(desktop, drawing, virtualBounds),
                                 *cropRegion, virtualBounds))
                           : ScreenshotComposer::encodeComposite(desktop, drawing, virtualBounds);
            // Thrown rather than returned, so the catch below records it like any other failure.
            if (png.isEmpty()) throw StateError("Failed to encode composited screenshot as PNG");
            outcome.path = writePngToDisk(png.parts, screenshotFolders(), fileName);
        });
    } catch (...) {
        outcome.error = std::current_exception();
    }
    return outcome;
}

}  // namespace

// Parented to the toolbar, so it is deleted with it; that is why every coroutine below checks a
// QPointer after each suspension.
ToolbarCapture::ToolbarCapture(WindowManagerService& windowService,
                               AnnotationState& annotationState,
                               CoordinateService& coordinateService, SnackBar& snackBar,
                               QWidget* toolbar)
    : QObject(toolbar),
      _windowService(windowService),
      _annotationState(annotationState),
      _coordinateService(coordinateService),
      _snackBar(snackBar),
      _report(snackBar, toolbar) {}

std::vector<std::int64_t> ToolbarCapture::excludedWindows() const {
    std::vector<std::int64_t> hwnds;
    if (const auto toolbar = _windowService.getToolbarWindow()) hwnds.push_back(toolbar->hwnd);
    if (const auto message = _snackBar.nativeHandle()) hwnds.push_back(*message);
    for (const WindowInfo& overlay : _windowService.getDrawingWindows()) {
        hwnds.push_back(overlay.hwnd);
    }
    return hwnds;
}

Rect ToolbarCapture::_virtualBounds(const CaptureResult& capture) const {
    // Used where the composite is built on the UI thread; _capture makes the same choice up front
    // and hands the worker the value instead of the service.
    if (_coordinateService.displayCount() > 0) return _coordinateService.virtualScreenBounds();
    // Displays unknown: the picture is all there is, its top-left at the origin.
    return Rect::fromLTWH(0, 0, capture.width(), capture.height());
}

QCoro::Task<> ToolbarCapture::captureCompositeScreenshot(std::optional<Rect> cropRegion) {
    QPointer<ToolbarCapture> self(this);
    // The guard may be held by a selection or full-desktop capture as well as by another
    // composite; those also end through _endCapture, so the queue is still drained.
    if (_isCapturing) {
        // Every press is a screenshot asked for: it waits its turn, and the capture
        // that ends hands the guard straight on to it.
        QPromise<void>& turn = _waitingComposites.emplace_back();
        // A started promise whose future stays pending until _endCapture finishes it; std::deque
        // keeps this reference valid while later presses append behind it.
        turn.start();
        co_await turn.future();
        // If the object died while this press waited, nothing is captured and the guard is left
        // alone.
        if (!self) co_return;
    }
    // Already true when woken from the queue, since _endCapture keeps it set during the hand-off.
    _isCapturing = true;
    try {
        co_await _capture(cropRegion);
    } catch (const std::exception& error) {
        if (self) _report.failed("Screenshot failed: ", "Screenshot failed: ", errorText(error));
    }
    if (!self) co_return;
    // Reached on success and after a reported failure alike, so a failed capture still releases or
    // hands on the guard.
    _endCapture();
}

void ToolbarCapture::_endCapture() {
    // Example: with two presses waiting, the ending capture wakes the first and leaves one queued;
    // the guard stays set throughout, so a captureForSelection in between gets none.
    if (_waitingComposites.empty()) {
        _isCapturing = false;
        return;
    }
    // Moved out and popped before it is finished, so the queue no longer holds the promise when
    // its waiter is released.
    QPromise<void> next = std::move(_waitingComposites.front());
    _waitingComposites.pop_front();
    next.finish();
}

QCoro::Task<> ToolbarCapture::_capture(std::optional<Rect> cropRegion) {
    QPointer<ToolbarCapture> self(this);
    // The capture library is initialised for the whole of this capture, and the ScopeExit disposes
    // of it on every exit: the normal end, the early return and the rethrow.
    Screengrab grab;
    grab.init();
    const ScopeExit disposeOnEveryWayOut([&grab] { grab.dispose(); });
    // The drawing is asked for at once, so the overlays render it while the
    // worker captures the screen.
    QFuture<QImage> drawingRequest = _annotationState.requestDrawingCapture();
    // Read here on the UI thread and passed by value, so the worker never touches the coordinate
    // service.
    const std::optional<Rect> displays =
        _coordinateService.displayCount() > 0
            ? std::optional(_coordinateService.virtualScreenBounds())
            : std::nullopt;
    // Runs in the pool that captureThread() returns; the arguments, including a file name stamped
    // with the time of the press, are copied into the task.
    QFuture<SaveOutcome> saving =
        QtConcurrent::run(&captureThread(), captureAndSave, excludedWindows(), drawingRequest,
                          displays, cropRegion, screenshotFileName(fileTimeStampNow()));
    const SaveOutcome saved = co_await saving;
    // Rethrown before the QPointer check, so captureCompositeScreenshot sees the failure and
    // decides whether it can still report it.
    if (saved.error) std::rethrow_exception(saved.error);
    // A file saved for an object deleted meanwhile stays on disk, but no folder is opened and no
    // message is shown.
    if (!self) co_return;
    openFolderForFilePath(saved.path);
    _report.saved("Screenshot saved: ", saved.path);
}

// --- Selections and the immediate capture ---

QCoro::Task<std::optional<Rect>> ToolbarCapture::_displayUnion() {
    const std::vector<DisplayInfo> displays = co_await _windowService.getDisplays();
    if (displays.empty()) co_return std::nullopt;
    // Starts from the first display, which the loop visits again without changing the result.
    // Example: (0, 0, 1920, 1080) and (1920, -200, 3200, 1240) as left, top, right, bottom give
    // (0, -200, 3200, 1240).
    Rect bounds = displays.front().bounds;
    for (const DisplayInfo& display : displays) {
        bounds = {std::min(bounds.left, display.bounds.left),
                  std::min(bounds.top, display.bounds.top),
                  std::max(bounds.right, display.bounds.right),
                  std::max(bounds.bottom, display.bounds.bottom)};
    }
    co_return bounds;
}

QCoro::Task<> ToolbarCapture::_save(QImage image, std::string encodeFailure, std::string savedLog) {
    QPointer<ToolbarCapture> self(this);
    // Runs in Qt's global thread pool, not the capture pool; the image is moved into the task, and
    // the file name is taken on the UI thread when the save is asked for.
    QFuture<SaveOutcome> saving =
        QtConcurrent::run([image = std::move(image), encodeFailure,
                           fileName = screenshotFileName(fileTimeStampNow())] {
            SaveOutcome outcome;
            try {
                const PngEncoder::Pieces png = PngEncoder::encodePieces(image);
                // The caller's text becomes the error message, so each flow reports its own
                // encoding failure.
                if (png.isEmpty()) throw StateError(encodeFailure);
                outcome.path = writePngToDisk(png.parts, screenshotFolders(), fileName);
            } catch (...) {
                outcome.error = std::current_exception();
            }
            return outcome;
        });
    const SaveOutcome saved = co_await saving;
    // As in _capture, the error is rethrown before the QPointer check, so the caller's catch can
    // report it.
    if (saved.error) std::rethrow_exception(saved.error);
    if (!self) co_return;
    openFolderForFilePath(saved.path);
    _report.saved(savedLog, saved.path);
}

QCoro::Task<std::optional<QImage>> ToolbarCapture::captureForSelection() {
    if (_isCapturing) co_return std::nullopt;
    _isCapturing = true;
    QPointer<ToolbarCapture> self(this);
    std::optional<QImage> composite;
    try {
        const std::vector<std::int64_t> excluded = excludedWindows();
        // The screen and then the drawing are awaited one after the other, not in parallel as in
        // _capture.
        const CaptureResult capture = co_await Screengrab::captureAsync(excluded);
        if (!self) co_return std::nullopt;
        const QImage drawing = co_await _annotationState.requestDrawingCapture();
        if (!self) co_return std::nullopt;
        composite =
            ScreenshotComposer::composite(capture.toImage(), drawing, _virtualBounds(capture));
    } catch (const std::exception& error) {
        if (!self) co_return std::nullopt;
        _report.failed(
            "Screenshot capture for selection failed: ", "Screenshot failed: ", errorText(error));
        composite.reset();
    }
    // Runs on success and on failure alike, so a composite queued during this capture starts next.
    _endCapture();
    co_return composite;
}

QCoro::Task<> ToolbarCapture::finishMultiDisplaySelectionScreenshot(Rect region) {
    QPointer<ToolbarCapture> self(this);
    try {
        const std::optional<Rect> bounds = co_await _displayUnion();
        if (!self) co_return;
        if (!bounds) {
            log.line("No displays found");
            co_return;
        }
        log.line("Global selection rect: " + rectText(region));
        // Every overlay and the toolbar stay out, so the region is the same whichever
        // displays it crosses: no drawing, no dimming.
        const QImage desktop = withScreengrab(
            [&](Screengrab& grab) { return grab.captureAsImage(excludedWindows()); });
        log.line("Full desktop image size: " + std::to_string(desktop.width()) + "x" +
                 std::to_string(desktop.height()));
        log.line("Virtual screen bounds: " + rectText(*bounds));
        const QPointF scale = ScreenshotComposer::scaleOf(desktop.size(), *bounds);
        log.line("Scale factors: " + formatDouble(scale.x()) + " x " + formatDouble(scale.y()));
        // With a scale of 2 x 2 and bounds starting at left -1920, a region left of -1000 is
        // logged at x (-1000 + 1920) * 2 = 1840.
        log.line("Crop rect in image coords: " +
                 rectText(Rect::fromLTWH((region.left - bounds->left) * scale.x(),
                                         (region.top - bounds->top) * scale.y(),
                                         region.width() * scale.x(), region.height() * scale.y())));
        // The rect logged above serves only the log; the pixels cut come from cropArea.
        const auto area = ScreenshotComposer::cropArea(desktop.size(), region, *bounds);
        if (!area) co_return;  // nothing of the region on the screen: nothing to save
        co_await _save(ScreenshotComposer::cut(desktop, *area),
                       "Failed to encode multi-display screenshot as PNG",
                       "Multi-display screenshot saved: ");
    } catch (const std::exception& error) {
        if (!self) co_return;
        _report.failed("Error in multi-display screenshot capture: ",
                       "Multi-display screenshot failed: ", errorText(error));
    }
}

QCoro::Task<> ToolbarCapture::finishWindowScreenshot(std::int64_t hwnd) {
    QPointer<ToolbarCapture> self(this);
    try {
        // The window's pixels and its record come from one synchronous use of the library on the
        // UI thread, before the drawing is requested.
        const auto [window, record] = withScreengrab([hwnd](Screengrab& grab) {
            return std::pair(grab.captureWindow(hwnd).toImage(), grab.getWindowInfo(hwnd));
        });
        // Without the window's rectangle the drawing cannot be placed, so this fails instead of
        // saving a picture without it.
        if (!record) {
            throw StateError("Could not get window info for hwnd: " + std::to_string(hwnd));
        }
        const QImage drawing = co_await _annotationState.requestDrawingCapture();
        if (!self) co_return;
        // The drawing is placed by its top-left on the virtual desktop, scaled by the
        // window picture's pixels per window pixel; the drawing keeps its own size.
        const double width = record->right - record->left;
        const double height = record->bottom - record->top;
        // Example: a window from left 100 to 900 whose picture is 1600 pixels wide gives a factor
        // of 2, so a drawing at offset 50 lands at x (50 - 100) * 2 = -100 and loses its left part
        // to the clip. A width of zero or less falls back to a factor of 1.
        const QPointF place(
            (drawing.offset().x() - record->left) * (width > 0 ? window.width() / width : 1.0),
            (drawing.offset().y() - record->top) * (height > 0 ? window.height() / height : 1.0));
        QImage composite = window.convertToFormat(QImage::Format_RGB32);
        {
            // The painter ends at the closing brace, before the composite is moved into _save.
            QPainter painter(&composite);
            painter.setClipRect(composite.rect());
            // A copy with a ratio of 1, so drawImage paints it at its pixel size instead of
            // dividing it by the device pixel ratio.
            QImage layer = drawing;
            layer.setDevicePixelRatio(1.0);
            painter.drawImage(place, layer);
        }
        co_await _save(std::move(composite), "Failed to encode screenshot as PNG",
                       "Window screenshot saved: ");
    } catch (const std::exception& error) {
        if (!self) co_return;
        _report.failed("Window screenshot failed: ", "Screenshot failed: ", errorText(error));
    }
}

QCoro::Task<bool> ToolbarCapture::captureFullDesktopScreenshot() {
    // Like every capture, never beside another one.
    if (_isCapturing) co_return false;
    _isCapturing = true;
    QPointer<ToolbarCapture> self(this);
    std::optional<Rect> bounds;
    try {
        // At once and on this thread: the screen as it is at the request.
        QImage desktop = withScreengrab(
            [&](Screengrab& grab) { return grab.captureAsImage(excludedWindows()); });
        bounds = co_await _displayUnion();
        if (!self) co_return false;
        // Thrown inside the try, so the guard is released below before the error reaches the
        // caller.
        if (!bounds) throw StateError("No displays found");
        // Written only once both the picture and the bounds are known, so this call never stores
        // one without the other.
        _annotationState.fullDesktopImage = std::move(desktop);
        _annotationState.fullDesktopBounds = bounds;
    } catch (...) {
        // Releases or hands on the guard before rethrowing; unlike the other flows, this one
        // raises its failures.
        if (self) _endCapture();
        throw;
    }
    _endCapture();
    co_return true;
}

QCoro::Task<> ToolbarCapture::cropFromFullDesktopScreenshot(Rect rect) {
    const auto& image = _annotationState.fullDesktopImage;
    const auto& bounds = _annotationState.fullDesktopBounds;
    // Only the log records this; no message is shown.
    if (!image || !bounds) {
        log.line("No full desktop image or virtual screen bounds available");
        co_return;
    }
    QPointer<ToolbarCapture> self(this);
    try {
        // No guard is taken here: this reads the frozen picture and does not capture.
        const auto area = ScreenshotComposer::cropArea(image->size(), rect, *bounds);
        // A choice off the frozen picture ends the mode without a file or a message.
        if (!area) co_return;
        co_await _save(ScreenshotComposer::cut(*image, *area),
                       "Failed to encode cropped screenshot as PNG", "Cropped screenshot saved: ");
    } catch (const std::exception& error) {
        if (!self) co_return;
        _report.failed("Error cropping from full desktop screenshot: ", "Screenshot failed: ",
                       errorText(error));
    }
}

}  // namespace quorvel
