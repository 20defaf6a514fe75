#pragma once

#include <QImage>
#include <QPointF>
#include <QWidget>
#include <functional>
#include <utility>

#include "widgets/active_stroke_layer.h"
#include "widgets/annotation_painter.h"
#include "widgets/filed_stroke_layer.h"
#include "windows/drawing/drawing_pointer.h"

namespace quorvel {

// What the overlay does with the pointer over its annotation layer; positions in
// the layer's logical pixels.
struct PointerHandlers {
    std::function<void(const PointerEvent&)> down;
    std::function<void(const PointerEvent&)> move;
    std::function<void(const PointerEvent&)> up;
    std::function<void(const PointerEvent&)> hover;
    std::function<void(const PointerEvent&)> cancel;
    // The pointer left the layer.
    std::function<void()> leave;
    // The pointer came onto the layer, at this position.
    std::function<void(const Point&)> enter;
};

// The overlay's annotation layer: the strokes, pictures and texts of its display,
// in that order from the bottom, under the text field that is its child. It is what a drawing
// capture renders, and it is the bottom of its window, so it paints its cached
// filed strokes in replace mode and needs no clear before a frame.
class AnnotationLayer : public QWidget {
    Q_OBJECT

  public:
    // Makes the painter for one frame around the given cache of filed strokes.
    using PainterFactory = std::function<AnnotationPainter(FiledStrokeLayer* filedLayer,
                                                           ActiveStrokeLayer* activeLayer)>;

    AnnotationLayer(PainterFactory makePainter, PointerHandlers handlers,
                    QWidget* parent = nullptr);

    // The layer with its children in physical pixels at `devicePixelRatio` (the
    // image's own ratio is 1), transparent where nothing is drawn.
    QImage renderToImage(qreal devicePixelRatio);

    // Paints the pictures over the strokes and under the texts, in every frame.
    void setPicturePainter(std::function<void(QPainter&)> paintPictures) {
        _paintPictures = std::move(paintPictures);
    }

    // The cache of the filed strokes that every frame draws from.
    FiledStrokeLayer& filedStrokes() { return _filedStrokes; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void tabletEvent(QTabletEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

  private:
    void _cancelGesture();

    PainterFactory _makePainter;
    std::function<void(QPainter&)> _paintPictures;
    PointerHandlers _handlers;
    // A press on this layer has not been released yet.
    bool _gestureActive = false;
    FiledStrokeLayer _filedStrokes{FiledStrokeLayer::Compositing::replace};
    ActiveStrokeLayer _activeStroke;
};

}  // namespace quorvel
