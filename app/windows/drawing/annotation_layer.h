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

class AnnotationState;
class OverlayCoordinates;

// What the overlay does with the pointer over its annotation layer; positions in
// the layer's logical pixels.
class LayerPointerInput {
  public:
    virtual ~LayerPointerInput() = default;

    virtual void pointerDown(const PointerEvent& event) = 0;
    virtual void pointerMove(const PointerEvent& event) = 0;
    virtual void pointerUp(const PointerEvent& event) = 0;
    virtual void pointerHover(const PointerEvent& event) = 0;
    virtual void pointerCancel() = 0;
    // The pointer left the layer.
    virtual void pointerLeft() = 0;
    // The pointer came onto the layer, at this position.
    virtual void pointerEntered(const Point& local) = 0;
};

// The overlay's annotation layer: the strokes, pictures and texts of its display,
// in that order from the bottom, under the text field that is its child. It is what a drawing
// capture renders, and it is the bottom of its window, so it paints its cached
// filed strokes in replace mode and needs no clear before a frame.
class AnnotationLayer : public QWidget {
    Q_OBJECT

  public:
    // Paints the annotations of the editing state that lie on the overlay's display.
    AnnotationLayer(const AnnotationState& state, const OverlayCoordinates& coordinates,
                    LayerPointerInput& input, QWidget* parent = nullptr);

    // The layer with its children in physical pixels at `devicePixelRatio` (the
    // image's own ratio is 1), transparent where nothing is drawn.
    QImage renderToImage(qreal devicePixelRatio);

    // The cache of the filed strokes when it shows them as a frame would paint them
    // now; null when it lags behind the strokes or their look.
    const FiledStrokeLayer* currentFiledStrokes();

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

    // The painter for one frame around the caches of the strokes.
    AnnotationPainter _makePainter();
    // Pointer handling must not let an error out of a Qt event handler: the event is
    // dropped instead.
    template <typename Step>
    static void _deliver(const Step& step);

    const AnnotationState& _state;
    const OverlayCoordinates& _coordinates;
    std::function<void(QPainter&)> _paintPictures;
    LayerPointerInput& _input;
    // A press on this layer has not been released yet.
    bool _gestureActive = false;
    FiledStrokeLayer _filedStrokes{FiledStrokeLayer::Compositing::replace};
    ActiveStrokeLayer _activeStroke;
};

}  // namespace quorvel
