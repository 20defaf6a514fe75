#include "windows/toolbar/screenshot_composer.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace quorvel {

QPointF ScreenshotComposer::scaleOf(const QSize& desktop, const Rect& virtualBounds) {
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
    painter.drawImage(QRectF(0, 0, area.width(), area.height()), image, area);
    return result;
}

QImage ScreenshotComposer::crop(const QImage& composite, const Rect& region,
                                const Rect& virtualBounds) {
    const auto area = cropArea(composite.size(), region, virtualBounds);
    return area ? cut(composite, *area) : composite;
}

}  // namespace quorvel
