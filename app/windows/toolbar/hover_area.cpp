#include "windows/toolbar/hover_area.h"

#include <QMouseEvent>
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
    setMouseTracking(true);
}

void HoverArea::enterEvent(QEnterEvent* event) {
    _isHovered = true;
    update();
    _callbacks.onEnter();
    QWidget::enterEvent(event);
}

void HoverArea::leaveEvent(QEvent* event) {
    _isHovered = false;
    update();
    QWidget::leaveEvent(event);
}

void HoverArea::mouseMoveEvent(QMouseEvent* event) {
    _callbacks.onHover();
    QWidget::mouseMoveEvent(event);
}

void HoverArea::paintEvent(QPaintEvent*) {
    QColor tint = ThemeProvider::of(this).text;
    if (!_isHovered) return;
    tint.setAlphaF(static_cast<float>(kHoverTintOpacity));
    QPainter(this).fillRect(rect(), tint);
}

}  // namespace quorvel
