/*
 * Paints the stroke being drawn into a reusable buffer that covers only the part of the repaint
 * area that meets the stroke's device box, then composites that buffer 1:1 over the canvas.
 */
#include "widgets/active_stroke_layer.h"

#include <algorithm>
#include <cmath>

#include "widgets/device_image.h"
#include "widgets/stroke_painter.h"

namespace quorvel {

void ActiveStrokeLayer::draw(QPainter& canvas, QSizeF size, const Stroke& stroke,
                             const std::vector<QRect>& rects, const PaintStroke& paintStroke) {
    const qreal ratio = canvas.device()->devicePixelRatioF();
    const QRect layer(0, 0, static_cast<int>(std::ceil(size.width() * ratio)),
                      static_cast<int>(std::ceil(size.height() * ratio)));
    const QTransform device = canvas.deviceTransform();
    QRect area;
    for (const QRect& rect : rects) area |= rect;
    // Only where the stroke paints; elsewhere the layer is transparent.
    const QRectF extent = activePaintedBounds(stroke);
    // An empty or invalid box paints nothing at all.
    if (extent.isEmpty() || !extent.isValid()) return;
    const QRectF mapped = device.mapRect(extent).intersected(QRectF(layer));
    if (mapped.isEmpty()) return;
    // The stroke's box is rounded out and grown by one device pixel for its antialiased edge, then
    // clipped to the layer.
    area &= mapped.toAlignedRect().adjusted(-1, -1, 1, 1) & layer;
    if (area.isEmpty()) return;

    // The buffer only grows, each side to the larger of old and new; if allocation fails, this
    // frame draws no stroke and the next frame tries again.
    if (_pixels.width() < area.width() || _pixels.height() < area.height()) {
        _pixels =
            QImage(std::max(_pixels.width(), area.width()),
                   std::max(_pixels.height(), area.height()), QImage::Format_ARGB32_Premultiplied);
        if (_pixels.isNull()) return;
    }
    // The view shares the buffer's memory and stride, using its top-left part of the area's size.
    QImage view(_pixels.bits(), area.width(), area.height(), _pixels.bytesPerLine(),
                QImage::Format_ARGB32_Premultiplied);
    // Clears what the last frame left in the reused buffer.
    view.fill(Qt::transparent);
    QPainter painter(&view);
    painter.setRenderHints(canvas.renderHints());
    // Shifts the device pixels so that the area's top-left corner lands at the view's origin.
    painter.setWorldTransform(device * QTransform::fromTranslate(-area.x(), -area.y()));
    paintStroke(painter, stroke);
    painter.end();

    // 1:1 onto the device pixels, within the area just painted.
    std::vector<QRect> shown;
    for (const QRect& rect : rects) {
        if (const QRect part = rect & area; !part.isEmpty()) shown.push_back(part);
    }
    drawDeviceImage(canvas, view, shown, QPainter::CompositionMode_SourceOver, area.topLeft());
}

}  // namespace quorvel
