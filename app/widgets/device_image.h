#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QRegion>
#include <vector>

namespace quorvel {

// The device pixels of a repaint region given in the canvas's logical pixels;
// one rectangle for the whole device when the region is empty.
std::vector<QRect> deviceRects(const QPainter& canvas, const QRegion& region, QSize devicePixels);

// Draws `image` (device pixels, its top left at `at` on the device) 1:1 onto
// the canvas's device within each of the rectangles, one rectangle at a time: a
// plain rectangle lets the rasterizer copy rows, where a region of many would
// make it blend span by span. Each is drawn as its part of the image, not under
// a clip: a clip is intersected with the painter's own, the repaint region, which
// makes a region of many rectangles cost its square.
void drawDeviceImage(QPainter& canvas, const QImage& image, const std::vector<QRect>& rects,
                     QPainter::CompositionMode mode, QPoint at = QPoint(0, 0));

}  // namespace quorvel
