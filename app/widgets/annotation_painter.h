#pragma once

#include <QSizeF>
#include <memory>
#include <vector>

#include "models/annotation.h"
#include "models/geometry.h"
#include "services/annotation_state.h"
#include "utils/inkline/stroke_options.h"

class QPainter;

namespace quorvel {

class FiledStrokeLayer;
class StrokePainter;

// Paints an overlay's strokes: every filed stroke whose bounds meet the
// overlay's display, then the stroke being drawn. Strokes are in virtual-desktop
// physical pixels and are mapped onto the overlay's logical canvas by one scale
// and one translation. Texts and pictures are separate elements of the layer.
class AnnotationPainter {
  public:
    // With a `filedLayer` the filed strokes come from that cache, which the
    // overlay keeps across the painters it builds.
    AnnotationPainter(std::vector<StrokeRef> strokes, std::shared_ptr<const Stroke> activeStroke,
                      StrokeOptions options, const AnnotationState& annotationState,
                      Point globalOffset, Rect displayBounds, double scale,
                      FiledStrokeLayer* filedLayer = nullptr);

    // `size` is the layer's logical size; only the cache uses it.
    void paint(QPainter& canvas, QSizeF size) const;
    bool shouldRepaint(const AnnotationPainter& old) const;

  private:
    bool _meetsDisplay(const Stroke& stroke) const;
    void _paintFiled(QPainter& canvas, const StrokePainter& strokePainter) const;

    std::vector<StrokeRef> _strokes;
    std::shared_ptr<const Stroke> _activeStroke;
    StrokeOptions _options;
    const AnnotationState& _annotationState;
    Point _globalOffset;
    Rect _displayBounds;
    double _scale;
    FiledStrokeLayer* _filedLayer;
};

}  // namespace quorvel
