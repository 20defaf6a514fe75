/*
 * Marks damage on a grid of 16-pixel squares and keeps three things in step: one flag per square,
 * the span of marked squares in each row of squares, and a box around every marked square. addRow
 * updates all three together. clear, and the header's forEachPart, read them so that only marked
 * squares are visited.
 */
#include "widgets/damage_tiles.h"

#include <cstring>

#include "widgets/device_pixels.h"

namespace quorvel {

namespace {

// Rounds up to whole squares; 17 pixels need (17 + 15) / 16 = 2. A negative size counts as none.
int tilesFor(int pixels) {
    return (std::max(pixels, 0) + DamageTiles::kTileSize - 1) / DamageTiles::kTileSize;
}

}  // namespace

DamageTiles::DamageTiles(QSize pixels)
    : _pixels(pixels),
      _columns(tilesFor(pixels.width())),
      _marked(static_cast<std::size_t>(_columns) * tilesFor(pixels.height()), 0),
      _rowSpans(static_cast<std::size_t>(tilesFor(pixels.height())), {0, 0}) {}

// The row is first cut to the image; a row outside it, or an empty stretch, marks nothing. For
// example, y = 20 with pixels [5, 40) gives square row 1 and squares 0 to (39 / 16) = 2, so that
// row's span becomes [0, 48).
void DamageTiles::addRow(int y, int left, int right) {
    left = std::max(left, 0);
    right = std::min(right, _pixels.width());
    if (y < 0 || y >= _pixels.height() || left >= right) return;
    const int tileY = y / kTileSize;
    const int firstX = left / kTileSize;
    const int lastX = (right - 1) / kTileSize;
    std::uint8_t* row = _marked.data() + tileY * _columns;
    std::fill(row + firstX, row + lastX + 1, std::uint8_t{1});
    auto& [first, last] = _rowSpans[static_cast<std::size_t>(tileY)];
    // first == last means this row of squares has no span yet; a min/max against the empty {0, 0}
    // would wrongly stretch it to pixel 0.
    if (first == last) {
        first = firstX * kTileSize;
        last = (lastX + 1) * kTileSize;
    } else {
        first = std::min(first, firstX * kTileSize);
        last = std::max(last, (lastX + 1) * kTileSize);
    }
    const QRect tiles(QPoint(firstX * kTileSize, tileY * kTileSize),
                      QPoint((lastX + 1) * kTileSize - 1, (tileY + 1) * kTileSize - 1));
    // The box grows by whole squares, cut to the image, because the last column or row of squares
    // can reach past a size that is not a multiple of 16.
    _bounds |= tiles & QRect(QPoint(0, 0), _pixels);
}

void DamageTiles::clear(const DevicePixels& image) const {
    if (isEmpty()) return;
    for (int y = _bounds.top(); y <= _bounds.bottom(); ++y) {
        std::uint32_t* pixels = image.row(y);
        forEachPart(y, _bounds.left(), _bounds.right() + 1, [pixels](int left, int right) {
            std::memset(pixels + left, 0, sizeof(std::uint32_t) * (right - left));
        });
    }
}

}  // namespace quorvel
