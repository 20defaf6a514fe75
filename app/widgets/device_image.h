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
// make it blend span by span.
void drawDeviceImage(QPainter& canvas, QImage& image, const std::vector<QRect>& rects,
                     QPainter::CompositionMode mode, QPoint at = QPoint(0, 0));

}  // namespace quorvel
