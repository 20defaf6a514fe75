/*
 * Converts an image area, cut to the image's bounds, from premultiplied to straight colour in
 * place, row by row.
 */
#include "host/qt/straight_colours.h"

#include <QRgb>

namespace quorvel::host {

void storeStraightColours(QImage& image, const QRect& area) {
    const QRect bounded = area.intersected(image.rect());
    for (int y = bounded.top(); y <= bounded.bottom(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = bounded.left(); x <= bounded.right(); ++x) {
            const int alpha = qAlpha(row[x]);
            // Only translucent pixels change; opaque ones already hold their straight colour.
            if (alpha != 0 && alpha != 255) row[x] = qUnpremultiply(row[x]);
        }
    }
}

}  // namespace quorvel::host
