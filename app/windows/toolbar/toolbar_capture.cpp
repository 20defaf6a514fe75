#include "windows/toolbar/toolbar_capture.h"

#include <QCoroFuture>
#include <QPainter>
#include <QtConcurrent>
#include <cmath>
#include <exception>
#include <iostream>
#include <string>

#include "base/errors.h"
#include "screengrab_binding.h"
#include "services/annotation_state.h"
#include "services/coordinate_service.h"
#include "services/window_manager_service.h"
#include "utils/png_encoder.h"
#include "windows/toolbar/toolbar_utils.h"

namespace quorvel {
namespace {

// Pixels of the desktop image per virtual-desktop pixel, on each axis.
QPointF scaleOf(const QImage& desktop, const Rect& virtualBounds) {
    const double sx = virtualBounds.width() > 0 ? desktop.width() / virtualBounds.width() : 1.0;
    const double sy = virtualBounds.height() > 0 ? desktop.height() / virtualBounds.height() : 1.0;
    return {sx, sy};
}

// How the work off the UI thread ended: the saved file's path or the failure.
struct SaveOutcome {
    std::string path;
    std::exception_ptr error;
};

// Composites, crops, encodes and writes: everything after the two pictures are in.
SaveOutcome saveScreenshot(const CaptureResult& capture, const QImage& drawing,
                           const Rect& virtualBounds, const std::optional<Rect>& cropRegion,
                           const std::string& fileName) {
    SaveOutcome outcome;
    try {
        QImage output = ScreenshotComposer::composite(capture.toImage(), drawing, virtualBounds);
        if (cropRegion) output = ScreenshotComposer::crop(output, *cropRegion, virtualBounds);
        const QByteArray png = PngEncoder::encode(output);
        if (png.isEmpty()) throw StateError("Failed to encode composited screenshot as PNG");
        outcome.path = writePngToDisk(png, screenshotFolders(), fileName);
    } catch (...) {
        outcome.error = std::current_exception();
    }
    return outcome;
}

}  // namespace

QImage ScreenshotComposer::composite(const QImage& desktop, const QImage& drawing,
                                     const Rect& virtualBounds) {
    // Opaque: the desktop covers every pixel, and the PNG needs no alpha.
    QImage result = desktop.convertToFormat(QImage::Format_RGB32);
    if (drawing.isNull()) return result;
    const QPointF scale = scaleOf(desktop, virtualBounds);
    const QPointF place((drawing.offset().x() - virtualBounds.left) * scale.x(),
                        (drawing.offset().y() - virtualBounds.top) * scale.y());
    QImage layer = drawing;
    layer.setDevicePixelRatio(1.0);  // its own pixel size, whatever display it came from
    QPainter painter(&result);
    painter.drawImage(place, layer);
    return result;
}

QImage ScreenshotComposer::crop(const QImage& composite, const Rect& region,
                                const Rect& virtualBounds) {
    const QPointF scale = scaleOf(composite, virtualBounds);
    const double left = std::clamp((region.left - virtualBounds.left) * scale.x(), 0.0,
                                   static_cast<double>(composite.width()));
    const double top = std::clamp((region.top - virtualBounds.top) * scale.y(), 0.0,
                                  static_cast<double>(composite.height()));
    const double right =
        std::clamp(left + region.width() * scale.x(), 0.0, static_cast<double>(composite.width()));
    const double bottom =
        std::clamp(top + region.height() * scale.y(), 0.0, static_cast<double>(composite.height()));
    const int width = static_cast<int>(std::round(right - left));
    const int height = static_cast<int>(std::round(bottom - top));
    if (width <= 0 || height <= 0) return composite;
    QImage result(width, height, composite.format());
    QPainter painter(&result);
    painter.drawImage(QRectF(0, 0, right - left, bottom - top), composite,
                      QRectF(left, top, right - left, bottom - top));
    return result;
}

ToolbarCapture::ToolbarCapture(WindowManagerService& windowService,
                               AnnotationState& annotationState,
                               CoordinateService& coordinateService, SnackBar& snackBar,
                               QWidget* toolbar)
    : QObject(toolbar),
      _windowService(windowService),
      _annotationState(annotationState),
      _coordinateService(coordinateService),
      _snackBar(snackBar),
      _toolbar(toolbar) {}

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
    if (_coordinateService.displayCount() > 0) return _coordinateService.virtualScreenBounds();
    // Displays unknown: the picture is all there is, its top-left at the origin.
    return Rect::fromLTWH(0, 0, capture.width(), capture.height());
}

QCoro::Task<> ToolbarCapture::captureCompositeScreenshot(std::optional<Rect> cropRegion) {
    if (_isCapturing) co_return;
    _isCapturing = true;
    QPointer<ToolbarCapture> self(this);
    try {
        co_await _capture(cropRegion);
    } catch (const std::exception& error) {
        if (self) {
            std::cout << "[ToolbarWindow] Screenshot failed: " << errorText(error) << std::endl;
            _announce(QString::fromStdString("Screenshot failed: " + errorText(error)));
        }
    }
    if (!self) co_return;
    _isCapturing = false;
}

QCoro::Task<> ToolbarCapture::_capture(std::optional<Rect> cropRegion) {
    QPointer<ToolbarCapture> self(this);
    Screengrab grab;
    grab.init();
    try {
        // The drawing is asked for at once, so the overlays render it while the
        // worker captures the screen.
        QFuture<QImage> drawingRequest = _annotationState.requestDrawingCapture();
        QCoro::Task<CaptureResult> screenCapture = Screengrab::captureAsync(excludedWindows());
        const CaptureResult capture = co_await std::move(screenCapture);
        const QImage drawing = co_await drawingRequest;
        if (!self) throw StateError("The toolbar closed during the screenshot");
        const Rect virtualBounds = _virtualBounds(capture);
        QFuture<SaveOutcome> saving =
            QtConcurrent::run(saveScreenshot, capture, drawing, virtualBounds, cropRegion,
                              screenshotFileName(fileTimeStampNow()));
        const SaveOutcome saved = co_await saving;
        if (saved.error) std::rethrow_exception(saved.error);
        if (!self) co_return;
        openFolderForFilePath(saved.path);
        _announce(QString::fromStdString("Saved: " + saved.path));
        std::cout << "[ToolbarWindow] Screenshot saved: " << saved.path << std::endl;
    } catch (...) {
        grab.dispose();
        throw;
    }
    grab.dispose();
}

void ToolbarCapture::_announce(const QString& message) {
    if (_toolbar && _toolbar->isVisible()) _snackBar.show(message);
}

}  // namespace quorvel
