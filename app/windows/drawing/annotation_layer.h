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
};

// The overlay's annotation layer: the strokes of its display, under the later
// elements (pictures, texts) that become its children. It is what a drawing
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

    // Paints the pictures over the strokes, as a step of each frame of its own.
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
