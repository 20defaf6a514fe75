#pragma once

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <optional>

#include "models/geometry.h"
#include "utils/png_encoder.h"

namespace quorvel {

// Placing the drawing over the desktop and cutting out a region, in
// virtual-desktop coordinates: the desktop image shows `virtualBounds` (physical
// pixels), so a point x lies at (x − virtual left) × image width / virtual width.
// A display left of or above the first one is placed right.
class ScreenshotComposer {
  public:
    // The drawing's QImage::offset() is its top-left in virtual-desktop pixels; it is
    // drawn at its own pixel size over an opaque copy of the desktop.
    static QImage composite(const QImage& desktop, const QImage& drawing,
                            const Rect& virtualBounds);
    // The part of the composite under `region`, clamped to it; the whole composite
    // when nothing of the region is left.
    static QImage crop(const QImage& composite, const Rect& region, const Rect& virtualBounds);
    // The pixels of an image of `imageSize` under `region`, clamped to the image, or
    // none when nothing of the region lies on it.
    static std::optional<QRectF> cropArea(const QSize& imageSize, const Rect& region,
                                          const Rect& virtualBounds);
    // That area of the image, as an image of its rounded size.
    static QImage cut(const QImage& image, const QRectF& area);
    // The composite as PNG, made row by row as it is encoded: no copy of the whole
    // picture, the drawing blended only where it has pixels. The pixels are
    // composite()'s. Empty when the encoder fails.
    static PngEncoder::Pieces encodeComposite(const QImage& desktop, const QImage& drawing,
                                              const Rect& virtualBounds);
    // Pixels of the desktop image per virtual-desktop pixel, on each axis.
    static QPointF scaleOf(const QSize& desktop, const Rect& virtualBounds);
};

}  // namespace quorvel
