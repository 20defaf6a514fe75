#pragma once

#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <optional>
#include <vector>

#include "models/geometry.h"

namespace quorvel {

class AnnotationState;
class CaptureResult;
class CoordinateService;
class SnackBar;
class WindowManagerService;

// Placing the drawing over the desktop and cutting out a region, in
// virtual-desktop coordinates: the desktop image shows `virtualBounds` (physical
// pixels), so a point x lies at (x − virtual left) × image width / virtual width.
// A display left of or above the first one is placed right.
class ScreenshotComposer {
  public:
    // The drawing's QImage::offset() is its top-left in virtual-desktop pixels; it is
    // drawn at its own pixel size over an opaque copy of the desktop.
    static QImage composite(const QImage& desktop, const QImage& drawing,
                            const Rect& virtualBounds);
    // The part of the composite under `region`, clamped to it; the whole composite
    // when nothing of the region is left.
    static QImage crop(const QImage& composite, const Rect& region, const Rect& virtualBounds);
};

// The toolbar's full-screen screenshot: the virtual screen captured without the
// application's own windows, the drawing layer of every overlay composited at its
// place, optionally cropped, saved as PNG and announced. One runs at a time.
class ToolbarCapture : public QObject {
  public:
    ToolbarCapture(WindowManagerService& windowService, AnnotationState& annotationState,
                   CoordinateService& coordinateService, SnackBar& snackBar, QWidget* toolbar);

    // Set from the start of a capture to the end of its clean-up.
    bool isCapturing() const { return _isCapturing; }

    // The windows left out of captures: the toolbar (and its message while one
    // shows), then every overlay in the window manager's order.
    std::vector<std::int64_t> excludedWindows() const;

    // Ignored while another capture runs. Failures are logged and shown, never raised.
    QCoro::Task<> captureCompositeScreenshot(std::optional<Rect> cropRegion = std::nullopt);

  private:
    QCoro::Task<> _capture(std::optional<Rect> cropRegion);
    Rect _virtualBounds(const CaptureResult& capture) const;
    void _announce(const QString& message);

    WindowManagerService& _windowService;
    AnnotationState& _annotationState;
    CoordinateService& _coordinateService;
    SnackBar& _snackBar;
    QPointer<QWidget> _toolbar;
    bool _isCapturing = false;
};

}  // namespace quorvel
