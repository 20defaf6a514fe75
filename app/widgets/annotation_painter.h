#pragma once

#include <QRegion>
#include <QSizeF>
#include <functional>
#include <memory>
#include <vector>

#include "models/annotation.h"
#include "models/geometry.h"
#include "services/annotation_state.h"
#include "utils/inkline/stroke_options.h"
#include "widgets/filed_stroke_layer.h"

class QPainter;

namespace quorvel {

class ActiveStrokeLayer;
class StrokePainter;

// Paints an overlay's drawing: every filed stroke whose bounds meet the
// overlay's display, then the stroke being drawn, then the pictures that the
// layer hands in, then the placed texts. Strokes and texts are in virtual-desktop
// physical pixels and are mapped onto the overlay's logical canvas by one scale
// and one translation.
class AnnotationPainter {
  public:
    // With a `filedLayer` the filed strokes come from that cache, and with an
    // `activeLayer` the stroke being drawn is painted on that layer; the overlay
    // keeps both across the painters it builds.
    AnnotationPainter(StrokeList strokes, std::shared_ptr<const Stroke> activeStroke,
                      StrokeOptions options, const AnnotationState& annotationState,
                      Point globalOffset, Rect displayBounds, double scale,
                      FiledStrokeLayer* filedLayer = nullptr,
                      ActiveStrokeLayer* activeLayer = nullptr);

    // `size` is the layer's logical size, `region` the part of it (logical
    // pixels) that a frame repaints, none for all of it. `paintPictures` draws the
    // pictures in the layer's logical pixels, over the strokes and under the texts.
    void paint(QPainter& canvas, QSizeF size, const QRegion& region = QRegion(),
               const std::function<void(QPainter&)>& paintPictures = {}) const;
    bool shouldRepaint(const AnnotationPainter& old) const;
    // Whether the filed layer holds this painter's strokes as it would paint them
    // now on a canvas of logical `size` at `devicePixelRatio`, so that its image is
    // the frame's strokes without painting one.
    bool filedLayerCurrent(QSizeF size, qreal devicePixelRatio) const;

  private:
    void _toDocument(QPainter& canvas) const;
    FiledStrokeLook _filedLook() const;
    bool _meetsDisplay(const Stroke& stroke) const;
    void _paintFiled(QPainter& canvas, const StrokePainter& strokePainter) const;

    StrokeList _strokes;
    std::shared_ptr<const Stroke> _activeStroke;
    StrokeOptions _options;
    const AnnotationState& _annotationState;
    Point _globalOffset;
    Rect _displayBounds;
    double _scale;
    FiledStrokeLayer* _filedLayer;
    ActiveStrokeLayer* _activeLayer;
};

}  // namespace quorvel
