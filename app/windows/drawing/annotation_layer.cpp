#include "windows/drawing/annotation_layer.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTabletEvent>
#include <cmath>

#include "services/annotation_state.h"
#include "windows/drawing/overlay_coordinates.h"

namespace quorvel {

AnnotationLayer::AnnotationLayer(const AnnotationState& state,
                                 const OverlayCoordinates& coordinates, LayerPointerInput& input,
                                 QWidget* parent)
    : QWidget(parent), _state(state), _coordinates(coordinates), _input(input) {
    setMouseTracking(true);
}

template <typename Step>
void AnnotationLayer::_deliver(const Step& step) {
    try {
        step();
    } catch (...) {
    }
}

AnnotationPainter AnnotationLayer::_makePainter() {
    return AnnotationPainter(_state.strokeStore.list(), _state.activeStroke, _state.freehandOptions,
                             _state, _coordinates.globalOffset(), _coordinates.displayBounds(),
                             _coordinates.displayScaleFactor(), &_filedStrokes, &_activeStroke);
}

QImage AnnotationLayer::renderToImage(qreal devicePixelRatio) {
    const QSize pixels(static_cast<int>(std::lround(width() * devicePixelRatio)),
                       static_cast<int>(std::lround(height() * devicePixelRatio)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Whoever draws the picture takes it pixel for pixel.
    image.setDevicePixelRatio(1.0);
    return image;
}

const FiledStrokeLayer* AnnotationLayer::currentFiledStrokes() {
    return _makePainter().filedLayerCurrent(QSizeF(size()), devicePixelRatioF()) ? &_filedStrokes
                                                                                 : nullptr;
}

void AnnotationLayer::paintEvent(QPaintEvent* event) {
    try {
        QPainter canvas(this);
        _makePainter().paint(canvas, QSizeF(size()), event->region(), _paintPictures);
    } catch (...) {
        // A frame that cannot be painted is skipped; the next one tries again.
    }
}

void AnnotationLayer::mousePressEvent(QMouseEvent* event) {
    _gestureActive = true;
    _deliver([&] { _input.pointerDown(PointerEvent::from(*event)); });
}

void AnnotationLayer::mouseMoveEvent(QMouseEvent* event) {
    const bool pressed = event->buttons() != Qt::NoButton;
    const PointerEvent pointer = PointerEvent::from(*event);
    _deliver([&] { pressed ? _input.pointerMove(pointer) : _input.pointerHover(pointer); });
}

void AnnotationLayer::mouseReleaseEvent(QMouseEvent* event) {
    _gestureActive = event->buttons() != Qt::NoButton;
    _deliver([&] { _input.pointerUp(PointerEvent::from(*event)); });
}

// Pen samples take the same way as the mouse, with their pressure; accepting them
// keeps Qt from sending the synthesized mouse event as well.
void AnnotationLayer::tabletEvent(QTabletEvent* event) {
    const PointerEvent pointer = PointerEvent::from(*event);
    switch (event->type()) {
        case QEvent::TabletPress:
            _gestureActive = true;
            _deliver([&] { _input.pointerDown(pointer); });
            break;
        case QEvent::TabletMove:
            _deliver([&] {
                pointer.buttons != 0 ? _input.pointerMove(pointer) : _input.pointerHover(pointer);
            });
            break;
        case QEvent::TabletRelease:
            _gestureActive = false;
            _deliver([&] { _input.pointerUp(pointer); });
            break;
        default:
            return;
    }
    event->accept();
}

void AnnotationLayer::enterEvent(QEnterEvent* event) {
    _deliver([&] { _input.pointerEntered(Point{event->position().x(), event->position().y()}); });
}

void AnnotationLayer::leaveEvent(QEvent*) {
    _deliver([&] { _input.pointerLeft(); });
}

void AnnotationLayer::_cancelGesture() {
    _gestureActive = false;
    _deliver([&] { _input.pointerCancel(); });
}

bool AnnotationLayer::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::TouchCancel:
            _cancelGesture();
            break;
        // The window lost the pointer to another one (a window brought to the front,
        // a grab that activates it): the release will never come here, so the gesture
        // ends as a cancel ends it. Only the overlay that took the press does this;
        // the others share the state.
        case QEvent::WindowDeactivate:
            if (_gestureActive) _cancelGesture();
            break;
        default:
            break;
    }
    return QWidget::event(event);
}

}  // namespace quorvel
