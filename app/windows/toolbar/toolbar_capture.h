#pragma once

#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <cstdint>
#include <deque>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "models/geometry.h"
#include "windows/toolbar/toolbar_capture_tool.h"

namespace quorvel {

class AnnotationState;
class CaptureResult;
class CoordinateService;
class SnackBar;
class WindowManagerService;

// The toolbar's full-screen screenshot: the virtual screen captured without the
// application's own windows, the drawing layer of every overlay composited at its
// place, optionally cropped, saved as PNG and announced. One capture runs at a time;
// screenshots asked for meanwhile follow in turn.
class ToolbarCapture : public QObject {
  public:
    ToolbarCapture(WindowManagerService& windowService, AnnotationState& annotationState,
                   CoordinateService& coordinateService, SnackBar& snackBar, QWidget* toolbar);

    // Set from the start of a capture to the end of its clean-up.
    bool isCapturing() const { return _isCapturing; }

    // The windows left out of captures: the toolbar (and its message while one
    // shows), then every overlay in the window manager's order.
    std::vector<std::int64_t> excludedWindows() const;

    // Waits for the captures before it, in the order asked; done once its own file
    // is saved. Failures are logged and shown, never raised.
    QCoro::Task<> captureCompositeScreenshot(std::optional<Rect> cropRegion = std::nullopt);

    // The desktop with the drawing, taken as a selection starts. None at once while
    // another capture runs, and none after a message when it fails.
    QCoro::Task<std::optional<QImage>> captureForSelection();
    // A dragged region: cut from a fresh capture of the virtual screen without the
    // application's windows, so without the drawing. Failures are logged and shown.
    QCoro::Task<> finishMultiDisplaySelectionScreenshot(Rect region);
    // A picked window: its own pixels with the drawing over them. Failures are
    // logged and shown.
    QCoro::Task<> finishWindowScreenshot(std::int64_t hwnd);

    // The frozen desktop of the immediate capture, without the application's
    // windows, into the editing state with the bounds it covers. False at once while
    // another capture runs. Raises when the capture fails; a freeze replaces (and so
    // releases) an earlier picture.
    QCoro::Task<bool> captureFullDesktopScreenshot();
    // The part of the frozen desktop under `rect`; nothing without one. The part is
    // cut before the first suspension, so the picture may go once this returns.
    // Failures are logged and shown.
    QCoro::Task<> cropFromFullDesktopScreenshot(Rect rect);

  private:
    QCoro::Task<> _capture(std::optional<Rect> cropRegion);
    // Clears the guard, or hands it to the first screenshot waiting.
    void _endCapture();
    Rect _virtualBounds(const CaptureResult& capture) const;
    // The union of the host's displays; none when it lists none.
    QCoro::Task<std::optional<Rect>> _displayUnion();
    // Encodes and writes off the UI thread, opens the folder and announces the file.
    QCoro::Task<> _save(QImage image, std::string encodeFailure, std::string savedLog);

    WindowManagerService& _windowService;
    AnnotationState& _annotationState;
    CoordinateService& _coordinateService;
    SnackBar& _snackBar;
    CaptureReport _report;
    bool _isCapturing = false;
    std::deque<QPromise<void>> _waitingComposites;
};

}  // namespace quorvel
