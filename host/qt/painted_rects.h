#pragma once

#include <QImage>
#include <QRect>
#include <vector>

namespace quorvel::host {

// The pixels of `area` that a window paints (alpha above zero), as rectangles in
// the image's pixels: runs of each row, a run that repeats the one of the row
// above growing that rectangle down. `area` is cut to the image. The image is
// 32-bit with alpha (as a translucent window's backing store is).
std::vector<QRect> paintedRects(const QImage& image, const QRect& area);

}  // namespace quorvel::host
