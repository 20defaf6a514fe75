#include "widgets/filed_stroke_layer.h"

#include <cmath>

namespace quorvel {

FiledStrokeLayer::Surface FiledStrokeLayer::_surfaceOf(const QPainter& canvas, QSizeF size) {
    const qreal ratio = canvas.device()->devicePixelRatioF();
    const QTransform t = canvas.deviceTransform();
    return Surface{
        QSize(static_cast<int>(std::ceil(size.width() * ratio)),
              static_cast<int>(std::ceil(size.height() * ratio))),
        ratio,
        {t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31(), t.m32(), t.m33()},
        canvas.renderHints(),
    };
}

void FiledStrokeLayer::draw(QPainter& canvas, QSizeF size, const FiledStrokeContent& content,
                            const PaintFiled& paintFiled) {
    const Surface surface = _surfaceOf(canvas, size);
    _rebuiltLastDraw = _image.isNull() || !(surface == _surface) || !(content == _content);
    if (_rebuiltLastDraw) {
        _image = QImage(surface.pixels, QImage::Format_ARGB32_Premultiplied);
        _image.setDevicePixelRatio(surface.devicePixelRatio);
        _image.fill(Qt::transparent);
        if (!_image.isNull()) {
            QPainter layer(&_image);
            layer.setRenderHints(surface.hints);
            // Both painters add the same device pixel ratio to their world transforms.
            layer.setWorldTransform(canvas.worldTransform());
            paintFiled(layer);
        }
        _surface = surface;
        _content = content;
    }
    // 1:1 onto the device pixels; antialiasing would only take the slow path.
    canvas.save();
    canvas.resetTransform();
    canvas.setRenderHint(QPainter::Antialiasing, false);
    if (_compositing == Compositing::replace) {
        canvas.setCompositionMode(QPainter::CompositionMode_Source);
    }
    canvas.drawImage(QPoint(0, 0), _image);
    canvas.restore();
}

}  // namespace quorvel
