#include "windows/drawing/annotation_layer.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTabletEvent>
#include <cmath>
#include <utility>

namespace quorvel {
namespace {

// Pointer handling must not let an error out of a Qt event handler: the event is
// dropped instead.
template <typename Handler, typename... Args>
void deliver(const Handler& handler, Args... args) {
    if (!handler) return;
    try {
        handler(args...);
    } catch (...) {
    }
}

}  // namespace

AnnotationLayer::AnnotationLayer(PainterFactory makePainter, PointerHandlers handlers,
                                 QWidget* parent)
    : QWidget(parent), _makePainter(std::move(makePainter)), _handlers(std::move(handlers)) {
    setMouseTracking(true);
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

void AnnotationLayer::paintEvent(QPaintEvent* event) {
    try {
        QPainter canvas(this);
        _makePainter(&_filedStrokes, &_activeStroke)
            .paint(canvas, QSizeF(size()), event->region(), _paintPictures);
    } catch (...) {
        // A frame that cannot be painted is skipped; the next one tries again.
    }
}

void AnnotationLayer::mousePressEvent(QMouseEvent* event) {
    _gestureActive = true;
    deliver(_handlers.down, PointerEvent::from(*event));
}

void AnnotationLayer::mouseMoveEvent(QMouseEvent* event) {
    const bool pressed = event->buttons() != Qt::NoButton;
    deliver(pressed ? _handlers.move : _handlers.hover, PointerEvent::from(*event));
}

void AnnotationLayer::mouseReleaseEvent(QMouseEvent* event) {
    _gestureActive = event->buttons() != Qt::NoButton;
    deliver(_handlers.up, PointerEvent::from(*event));
}

// Pen samples take the same way as the mouse, with their pressure; accepting them
// keeps Qt from sending the synthesized mouse event as well.
void AnnotationLayer::tabletEvent(QTabletEvent* event) {
    const PointerEvent pointer = PointerEvent::from(*event);
    switch (event->type()) {
        case QEvent::TabletPress:
            _gestureActive = true;
            deliver(_handlers.down, pointer);
            break;
        case QEvent::TabletMove:
            deliver(pointer.buttons != 0 ? _handlers.move : _handlers.hover, pointer);
            break;
        case QEvent::TabletRelease:
            _gestureActive = false;
            deliver(_handlers.up, pointer);
            break;
        default:
            return;
    }
    event->accept();
}

void AnnotationLayer::enterEvent(QEnterEvent* event) {
    deliver(_handlers.enter, Point{event->position().x(), event->position().y()});
}

void AnnotationLayer::leaveEvent(QEvent*) {
    deliver(_handlers.leave);
}

void AnnotationLayer::_cancelGesture() {
    _gestureActive = false;
    deliver(_handlers.cancel, PointerEvent{});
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
