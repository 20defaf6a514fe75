#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <cstdint>
#include <vector>

namespace quorvel::host {

// What a repaint changed in a window's bounding shape: pixels that came to be
// painted and pixels that no longer are. Each list is YX-banded as the X server
// keeps its regions (bands top to bottom, each band's rectangles of one height,
// left to right), so the server takes it without sorting.
struct ShapeChange {
    std::vector<QRect> added;
    std::vector<QRect> removed;
};

// Which pixels of a window its bounding shape covers: those it paints (alpha
// above zero). Kept pixel by pixel, so that a repaint's change follows from the
// repainted area alone, whatever the rest of the window holds.
class ShapeCoverage {
  public:
    // Nothing covered, over `size` pixels.
    void reset(QSize size);
    QSize size() const { return _size; }
    // Covers the pixels of `area` that `image` paints and uncovers its others;
    // returns what that changed. `area` is cut to the coverage; the image is 32-bit
    // with alpha and of the coverage's size.
    ShapeChange update(const QImage& image, const QRect& area);
    // All the pixels covered, YX-banded.
    std::vector<QRect> covered() const;

  private:
    QSize _size;
    // One byte a pixel, row by row: 1 where covered.
    std::vector<std::uint8_t> _covered;
};

}  // namespace quorvel::host
