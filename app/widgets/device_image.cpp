/*
 * Turns a repaint region from logical into device pixels, then copies a device-pixel image onto
 * those rectangles one to one, with the painter's transform reset.
 */
#include "widgets/device_image.h"

namespace quorvel {

std::vector<QRect> deviceRects(const QPainter& canvas, const QRegion& region, QSize devicePixels) {
    const QRect device(QPoint(0, 0), devicePixels);
    if (region.isEmpty()) return {device};
    const qreal ratio = canvas.device()->devicePixelRatioF();
    std::vector<QRect> rects;
    for (const QRect& rect : region) {
        // toAlignedRect rounds outward so every device pixel the logical rectangle touches is
        // kept; at ratio 1.5, (1, 1, 3, 3) becomes (1.5, 1.5, 4.5, 4.5) and then (1, 1, 5, 5).
        const QRect pixels =
            QRectF(QPointF(rect.topLeft()) * ratio, QSizeF(rect.size()) * ratio).toAlignedRect() &
            device;
        if (!pixels.isEmpty()) rects.push_back(pixels);
    }
    return rects;
}

void drawDeviceImage(QPainter& canvas, const QImage& image, const std::vector<QRect>& rects,
                     QPainter::CompositionMode mode, QPoint at) {
    const qreal ratio = canvas.device()->devicePixelRatioF();
    canvas.save();
    canvas.resetTransform();
    // Antialiasing would only take the slow path.
    canvas.setRenderHint(QPainter::Antialiasing, false);
    canvas.setCompositionMode(mode);
    for (const QRect& rect : rects) {
        // The target is `rect` divided back into logical pixels, so it lands exactly on `rect` on
        // the device; the source is the same rectangle moved into the image's own pixels by `at`.
        canvas.drawImage(
            QRectF(rect.x() / ratio, rect.y() / ratio, rect.width() / ratio, rect.height() / ratio),
            image, QRectF(rect.translated(-at)));
    }
    canvas.restore();
}

}  // namespace quorvel
