#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QSizeF>
#include <functional>
#include <vector>

#include "models/annotation.h"

namespace quorvel {

// The stroke being drawn, painted on a transparent layer of its own that is then
// drawn over the canvas. A frame paints the layer only within the pixels it
// shows, on an image of just those pixels placed there, so the rasterizer works
// on the repaint region, not on the whole stroke, and only the memory of that
// region is touched. A whole-pixel shift of the device does not change how a
// path is rasterized, so the pixels are those of painting the whole layer. The
// overlay keeps one for its lifetime and hands it to every painter it builds; a
// painter without one paints the whole layer.
class ActiveStrokeLayer {
  public:
    using PaintStroke = std::function<void(QPainter&, const Stroke&)>;

    // Paints `stroke` within `rects` (device pixels) and draws that part of the
    // layer over `canvas`, whose world transform maps document pixels onto the
    // layer of logical size `size`.
    void draw(QPainter& canvas, QSizeF size, const Stroke& stroke, const std::vector<QRect>& rects,
              const PaintStroke& paintStroke);

  private:
    // Reused from frame to frame; as large as the largest region painted so far.
    QImage _pixels;
};

}  // namespace quorvel
