/*
 * Tracks whether the pointer is over the toolbar's bare background. Hover events are hit-tested
 * for buttons to set a hovered flag, and the flag drives a translucent tint in paintEvent. A
 * change to hovered fires the enter callback, and moves that stay on the background fire the hover
 * callback.
 */
#include "windows/toolbar/hover_area.h"

#include <QAbstractButton>
#include <QHoverEvent>
#include <QPainter>
#include <utility>

#include "theme.h"

namespace quorvel {

namespace {
constexpr double kHoverTintOpacity = 0.05;
}

HoverArea::HoverArea(Callbacks callbacks, QWidget* parent)
    : QWidget(parent), _callbacks(std::move(callbacks)) {
    setCursor(Qt::SizeAllCursor);
    // Hover moves reach this widget over its children too, where mouse moves do not.
    setAttribute(Qt::WA_Hover);
}

bool HoverArea::_isBackgroundAt(QPoint position) const {
    // Walks from the deepest child under the point up to this widget, so anything nested inside a
    // button also counts as the button.
    for (const QWidget* widget = childAt(position); widget && widget != this;
         widget = widget->parentWidget()) {
        if (qobject_cast<const QAbstractButton*>(widget)) return false;
    }
    // With no button there, a point outside the widget's own rectangle is still not background.
    return rect().contains(position);
}

void HoverArea::_setHovered(bool hovered) {
    if (hovered == _isHovered) return;
    _isHovered = hovered;
    update();
    if (hovered) _callbacks.onEnter();
}

bool HoverArea::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::HoverEnter:
        case QEvent::HoverMove: {
            const bool overBackground =
                _isBackgroundAt(static_cast<QHoverEvent*>(event)->position().toPoint());
            const bool wasHovered = _isHovered;
            _setHovered(overBackground);
            // The first move onto the background fires only onEnter, and onHover follows on later
            // moves. A move from a button to the background gives onEnter; a further move there
            // gives onHover.
            if (overBackground && wasHovered) _callbacks.onHover();
            break;
        }
        case QEvent::HoverLeave:
            _setHovered(false);
            break;
        default:
            break;
    }
    return QWidget::event(event);
}

void HoverArea::paintEvent(QPaintEvent*) {
    QColor tint = ThemeProvider::of(this).text;
    if (!_isHovered) return;
    tint.setAlphaF(static_cast<float>(kHoverTintOpacity));
    QPainter(this).fillRect(rect(), tint);
}

}  // namespace quorvel
