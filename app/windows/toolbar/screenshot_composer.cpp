/*
 * Produces screenshot pixels from a desktop capture and a drawing layer. scaleOf maps
 * virtual-desktop coordinates onto image pixels, and composite paints the layer over an opaque
 * copy. cropArea and cut take a region out. encodeComposite feeds rows to the PNG encoder,
 * blending the layer itself when it sits pixel for pixel on the desktop and falling back to
 * composite otherwise.
 */
#include "windows/toolbar/screenshot_composer.h"

#include <QPainter>
#include <QPoint>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quorvel {
namespace {

// Qt's product of each 8-bit channel of a colour and a factor, exactly as its
// source-over computes it.
quint32 byteMul(quint32 colour, quint32 factor) {
    // Red and blue sit 16 bits apart, so both are multiplied in one word. A channel of 0xff with
    // factor 0x80 gives 0x7f80; adding its high byte 0x7f and the rounding 0x80 gives 0x807f, and
    // the shift leaves 0x80, which is 255 × 128 / 255 rounded.
    quint32 redBlue = (colour & 0xff00ff) * factor;
    redBlue = ((redBlue + ((redBlue >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    // Alpha and green are shifted down into the same slots and must end 8 bits higher, so they are
    // masked without the final shift.
    quint32 alphaGreen = ((colour >> 8) & 0xff00ff) * factor;
    alphaGreen = (alphaGreen + ((alphaGreen >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return alphaGreen | redBlue;
}

// Where the drawing's top-left lands on the desktop image when it is drawn there
// pixel for pixel; none when the place or the scale leaves whole pixels.
std::optional<QPoint> wholePixelPlace(const QImage& desktop, const QImage& drawing,
                                      const Rect& virtualBounds) {
    const QPointF scale = ScreenshotComposer::scaleOf(desktop.size(), virtualBounds);
    const double x = drawing.offset().x() - virtualBounds.left;
    const double y = drawing.offset().y() - virtualBounds.top;
    // The comparisons are exact: a scale such as 2.0 or an offset such as 10.5 sends the caller to
    // the painter path.
    if (scale.x() != 1.0 || scale.y() != 1.0 || x != std::floor(x) || y != std::floor(y)) {
        return std::nullopt;
    }
    return QPoint(static_cast<int>(x), static_cast<int>(y));
}

}  // namespace

QPointF ScreenshotComposer::scaleOf(const QSize& desktop, const Rect& virtualBounds) {
    // A 3840-pixel-wide image of a 1920-wide virtual desktop gives 2.0. An empty extent gives 1.0,
    // so nothing is divided by zero.
    const double sx = virtualBounds.width() > 0 ? desktop.width() / virtualBounds.width() : 1.0;
    const double sy = virtualBounds.height() > 0 ? desktop.height() / virtualBounds.height() : 1.0;
    return {sx, sy};
}

QImage ScreenshotComposer::composite(const QImage& desktop, const QImage& drawing,
                                     const Rect& virtualBounds) {
    // Opaque: the desktop covers every pixel, and the PNG needs no alpha.
    QImage result = desktop.convertToFormat(QImage::Format_RGB32);
    if (drawing.isNull()) return result;
    const QPointF scale = scaleOf(desktop.size(), virtualBounds);
    // Only the place is scaled; the layer keeps its pixel size.
    const QPointF place((drawing.offset().x() - virtualBounds.left) * scale.x(),
                        (drawing.offset().y() - virtualBounds.top) * scale.y());
    QImage layer = drawing;
    layer.setDevicePixelRatio(1.0);  // its own pixel size, whatever display it came from
    QPainter painter(&result);
    painter.drawImage(place, layer);
    return result;
}

std::optional<QRectF> ScreenshotComposer::cropArea(const QSize& imageSize, const Rect& region,
                                                   const Rect& virtualBounds) {
    const QPointF scale = scaleOf(imageSize, virtualBounds);
    const double width = imageSize.width(), height = imageSize.height();
    // Region left 100, width 50, virtual left 0 and scale 2 give 200 to 300. A region wholly right
    // of the image has both edges clamped to the width, which yields none.
    const double left = (region.left - virtualBounds.left) * scale.x();
    const double top = (region.top - virtualBounds.top) * scale.y();
    const double right = std::clamp(left + region.width() * scale.x(), 0.0, width);
    const double bottom = std::clamp(top + region.height() * scale.y(), 0.0, height);
    const QRectF area(QPointF(std::clamp(left, 0.0, width), std::clamp(top, 0.0, height)),
                      QPointF(right, bottom));
    if (std::round(area.width()) <= 0 || std::round(area.height()) <= 0) return std::nullopt;
    return area;
}

QImage ScreenshotComposer::cut(const QImage& image, const QRectF& area) {
    QImage result(static_cast<int>(std::round(area.width())),
                  static_cast<int>(std::round(area.height())), image.format());
    QPainter painter(&result);
    // The source rectangle may start or end on a fraction; the painter resamples it into the
    // target of rounded size.
    painter.drawImage(QRectF(0, 0, area.width(), area.height()), image, area);
    return result;
}

QImage ScreenshotComposer::crop(const QImage& composite, const Rect& region,
                                const Rect& virtualBounds) {
    const auto area = cropArea(composite.size(), region, virtualBounds);
    return area ? cut(composite, *area) : composite;
}

PngEncoder::Pieces ScreenshotComposer::encodeComposite(const QImage& desktop, const QImage& drawing,
                                                       const Rect& virtualBounds) {
    const std::optional<QPoint> place =
        drawing.isNull() ? QPoint() : wholePixelPlace(desktop, drawing, virtualBounds);
    const bool opaqueRows =
        desktop.format() == QImage::Format_RGB32 || desktop.format() == QImage::Format_ARGB32;
    if (desktop.isNull() || !place || !opaqueRows) {
        return PngEncoder::encodePieces(composite(desktop, drawing, virtualBounds));
    }
    const QImage layer = drawing.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Blending happens only in the rows and columns where layer and desktop overlap; parts of the
    // layer off the desktop are dropped.
    const QRect inked = QRect(*place, layer.size()).intersected(desktop.rect());
    const int width = desktop.width();
    return PngEncoder::encodePieces(
        width, desktop.height(), PngEncoder::Channels::rgb, [&](int y, std::uint8_t* row) {
            // A captured desktop is opaque: its ARGB32 rows are read as RGB32.
            const auto* pixels = reinterpret_cast<const quint32*>(desktop.constScanLine(y));
            PngEncoder::rgbFromRgb32(pixels, width, row);
            if (y < inked.top() || y > inked.bottom()) return;
            const auto* ink = reinterpret_cast<const quint32*>(layer.constScanLine(y - place->y()));
            for (int x = inked.left(); x <= inked.right(); ++x) {
                const quint32 source = ink[x - place->x()];
                if (source == 0) continue;
                // Premultiplied source-over adds the desktop pixel, scaled by 255 minus the source
                // alpha, to the source. A fully transparent source (0) was skipped above.
                const quint32 over = source + byteMul(pixels[x], qAlpha(~source));
                std::uint8_t* out = row + 3 * static_cast<std::size_t>(x);
                // Bytes go out as red, green, blue, matching Channels::rgb.
                out[0] = static_cast<std::uint8_t>(over >> 16);
                out[1] = static_cast<std::uint8_t>(over >> 8);
                out[2] = static_cast<std::uint8_t>(over);
            }
        });
}

}  // namespace quorvel
