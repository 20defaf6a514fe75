#include "widgets/annotation_painter.h"

#include <QPainter>
#include <cmath>

#include "widgets/active_stroke_layer.h"
#include "widgets/device_image.h"
#include "widgets/filed_stroke_layer.h"
#include "widgets/stroke_painter.h"
#include "widgets/text_annotation_painter.h"

namespace quorvel {

AnnotationPainter::AnnotationPainter(StrokeList strokes, std::shared_ptr<const Stroke> activeStroke,
                                     StrokeOptions options, const AnnotationState& annotationState,
                                     Point globalOffset, Rect displayBounds, double scale,
                                     FiledStrokeLayer* filedLayer, ActiveStrokeLayer* activeLayer)
    : _strokes(std::move(strokes)),
      _activeStroke(std::move(activeStroke)),
      _options(options),
      _annotationState(annotationState),
      _globalOffset(globalOffset),
      _displayBounds(displayBounds),
      _scale(scale),
      _filedLayer(filedLayer),
      _activeLayer(activeLayer) {}

void AnnotationPainter::_toDocument(QPainter& canvas) const {
    canvas.setRenderHint(QPainter::Antialiasing);
    if (_globalOffset != Point{0, 0} || _scale != 1.0) {
        canvas.scale(1 / _scale, 1 / _scale);
        canvas.translate(-_globalOffset.x, -_globalOffset.y);
    }
}

void AnnotationPainter::paint(QPainter& canvas, QSizeF size, const QRegion& region,
                              const std::function<void(QPainter&)>& paintPictures) const {
    canvas.save();
    _toDocument(canvas);
    const StrokeFallbacks fallbacks = StrokeFallbacks::from(_annotationState.toolOptions());
    const StrokePainter strokePainter(_options, fallbacks);

    // The cache composites exactly only in the ordinary blending of an opaque painter.
    const bool layerApplies =
        canvas.compositionMode() == QPainter::CompositionMode_SourceOver && canvas.opacity() == 1.0;
    const qreal ratio = canvas.device()->devicePixelRatioF();
    const std::vector<QRect> rects =
        deviceRects(canvas, region,
                    QSize(static_cast<int>(std::ceil(size.width() * ratio)),
                          static_cast<int>(std::ceil(size.height() * ratio))));
    const auto paintStroke = [&](QPainter& layer, const Stroke& stroke) {
        strokePainter.paintActive(layer, stroke);
    };
    if (layerApplies && _filedLayer) {
        _filedLayer->draw(canvas, size, _strokes, _filedLook(), strokePainter, rects);
    } else {
        _paintFiled(canvas, strokePainter);
    }
    // The stroke being drawn lies above every filed stroke, wherever its bounds are.
    if (_activeStroke && layerApplies) {
        ActiveStrokeLayer ownLayer;
        (_activeLayer ? *_activeLayer : ownLayer)
            .draw(canvas, size, *_activeStroke, rects, paintStroke);
    } else if (_activeStroke) {
        strokePainter.paint(canvas, *_activeStroke);
    }
    canvas.restore();
    if (paintPictures) {
        canvas.save();
        paintPictures(canvas);
        canvas.restore();
    }
    // Placed texts lie above every stroke and picture.
    canvas.save();
    _toDocument(canvas);
    TextAnnotationPainter(_annotationState.texts, _displayBounds, _scale).paint(canvas);
    canvas.restore();
}

FiledStrokeLook AnnotationPainter::_filedLook() const {
    return {_displayBounds, _options.start, _options.end,
            StrokeFallbacks::from(_annotationState.toolOptions())};
}

bool AnnotationPainter::filedLayerCurrent(QSizeF size, qreal devicePixelRatio) const {
    if (!_filedLayer) return false;
    // A canvas of the layer's pixels, as the captures render it: the cache holds
    // what they need only where the frames map the document onto the device the
    // same way.
    QImage device(1, 1, QImage::Format_ARGB32_Premultiplied);
    device.setDevicePixelRatio(devicePixelRatio);
    QPainter canvas(&device);
    _toDocument(canvas);
    return _filedLayer->shows(canvas, size, _strokes, _filedLook());
}

// The overlay builds a painter for every frame, so one that replaces another
// always repaints (the stroke list they hold may be the same shared one).
bool AnnotationPainter::shouldRepaint(const AnnotationPainter& old) const {
    return &old._strokes != &_strokes || old._activeStroke != _activeStroke ||
           !(old._options == _options);
}

// Strict on every edge; a not-a-number comparison counts as meeting.
bool AnnotationPainter::_meetsDisplay(const Stroke& stroke) const {
    const Rect bounds = stroke.bounds();
    return !(bounds.right <= _displayBounds.left) && !(bounds.left >= _displayBounds.right) &&
           !(bounds.bottom <= _displayBounds.top) && !(bounds.top >= _displayBounds.bottom);
}

void AnnotationPainter::_paintFiled(QPainter& canvas, const StrokePainter& strokePainter) const {
    for (const auto& [id, stroke] : *_strokes) {
        if (_meetsDisplay(*stroke)) strokePainter.paint(canvas, *stroke);
    }
}

}  // namespace quorvel
