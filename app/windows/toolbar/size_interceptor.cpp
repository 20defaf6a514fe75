/*
 * Wraps one child in a fixed-size layout so the child's size hint sets this widget's size, and
 * reports the measured size through the callback on every resize.
 */
#include "windows/toolbar/size_interceptor.h"

#include <QVBoxLayout>
#include <utility>

namespace quorvel {

SizeInterceptor::SizeInterceptor(QWidget* child, SizeCallback onSize, QWidget* parent,
                                 Measure measure)
    : QWidget(parent), _child(child), _onSize(std::move(onSize)), _measure(std::move(measure)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The child's size hint decides this widget's size, whatever the parent's is.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(child);
}

Size SizeInterceptor::measuredSize() const {
    // A Measure callback takes precedence and can give fractional sizes; otherwise the integer
    // widget size is reported.
    if (_measure) return _measure();
    return Size{static_cast<double>(width()), static_cast<double>(height())};
}

void SizeInterceptor::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (_onSize) _onSize(measuredSize());
}

}  // namespace quorvel
