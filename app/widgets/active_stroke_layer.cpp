#include "widgets/active_stroke_layer.h"

#include <cmath>

#include "widgets/device_image.h"
#include "widgets/stroke_painter.h"

namespace quorvel {

void ActiveStrokeLayer::draw(QPainter& canvas, QSizeF size, const Stroke& stroke,
                             const std::vector<QRect>& rects, const PaintStroke& paintStroke) {
    const qreal ratio = canvas.device()->devicePixelRatioF();
    const QSize pixels(static_cast<int>(std::ceil(size.width() * ratio)),
                       static_cast<int>(std::ceil(size.height() * ratio)));
    if (_image.size() != pixels) _image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    if (_image.isNull()) return;
    const QTransform device = canvas.deviceTransform();
    QRect area;
    for (const QRect& rect : rects) area |= rect;
    // Only where the stroke paints; elsewhere the layer is transparent.
    const QRectF extent = activePaintedBounds(stroke);
    if (extent.isEmpty() || !extent.isValid()) return;
    const QRectF mapped = device.mapRect(extent).intersected(QRectF(_image.rect()));
    if (mapped.isEmpty()) return;
    area &= mapped.toAlignedRect().adjusted(-1, -1, 1, 1) & _image.rect();
    if (area.isEmpty()) return;

    _image.setDevicePixelRatio(1.0);
    const qsizetype stride = _image.bytesPerLine();
    uchar* const first = _image.bits() + area.y() * stride + area.x() * 4;
    QImage view(first, area.width(), area.height(), stride, QImage::Format_ARGB32_Premultiplied);
    view.fill(Qt::transparent);
    QPainter layer(&view);
    layer.setRenderHints(canvas.renderHints());
    layer.setWorldTransform(device * QTransform::fromTranslate(-area.x(), -area.y()));
    paintStroke(layer, stroke);
    layer.end();

    // 1:1 onto the device pixels, within the area just painted.
    std::vector<QRect> shown;
    for (const QRect& rect : rects) {
        if (const QRect part = rect & area; !part.isEmpty()) shown.push_back(part);
    }
    drawDeviceImage(canvas, _image, shown, QPainter::CompositionMode_SourceOver);
}

}  // namespace quorvel
