/*
 * Flows its items left to right into rows, wrapping before an item that would cross the right
 * edge. _arrange both measures for heightForWidth and places for setGeometry, so the reported
 * height matches the placement. The layout owns its items and deletes them when destroyed.
 */
#include "widgets/wrap_layout.h"

#include <QWidget>
#include <algorithm>

namespace quorvel {

WrapLayout::WrapLayout(int spacing, QWidget* parent) : QLayout(parent), _gap(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

WrapLayout::~WrapLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void WrapLayout::addItem(QLayoutItem* item) {
    _items.append(item);
}

QLayoutItem* WrapLayout::takeAt(int index) {
    if (index < 0 || index >= _items.size()) return nullptr;
    return _items.takeAt(index);
}

int WrapLayout::heightForWidth(int width) const {
    return _arrange(QRect(0, 0, width, 0), false);
}

QSize WrapLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : _items) size = size.expandedTo(item->minimumSize());
    return size;
}

void WrapLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    _arrange(rect, true);
}

int WrapLayout::_arrange(const QRect& rect, bool apply) const {
    int x = rect.x();
    int y = rect.y();
    int rowHeight = 0;
    for (QLayoutItem* item : _items) {
        const QSize hint = item->sizeHint();
        // The x > rect.x() test keeps an over-wide item on a row of its own; right()+1 is the edge
        // since QRect's right is x+width-1. E.g. width 100, x 60, item 40: 100 > 100 is false, so
        // it fits.
        if (x > rect.x() && x + hint.width() > rect.right() + 1) {
            x = rect.x();
            y += rowHeight + _gap;
            rowHeight = 0;
        }
        if (apply) item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + _gap;
        rowHeight = std::max(rowHeight, hint.height());
    }
    // The last row's bottom relative to the top; with no items this is 0.
    return y + rowHeight - rect.y();
}

}  // namespace quorvel
