#pragma once

#include <QPainter>
#include <QSizeF>
#include <string>

namespace quorvel {

// Scales what `painter` paints next into a box of `size` around the edge that faces
// the toolbar: "above" vertically from the bottom centre, "below" from the top
// centre, "left" horizontally from the right centre, anything else ("right") from
// the left centre.
inline void scaleFromToolbarSide(QPainter& painter, const QSizeF& size, const std::string& side,
                                 double scale) {
    QPointF pivot(0.0, size.height() / 2);
    double sx = scale, sy = 1.0;
    if (side == "above" || side == "below") {
        sx = 1.0;
        sy = scale;
        pivot = {size.width() / 2, side == "above" ? size.height() : 0.0};
    } else if (side == "left") {
        pivot = {size.width(), size.height() / 2};
    }
    painter.translate(pivot);
    painter.scale(sx, sy);
    painter.translate(-pivot);
}

}  // namespace quorvel
