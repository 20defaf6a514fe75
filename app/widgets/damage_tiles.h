#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace quorvel {

class DevicePixels;

// The pixels of an image that a change touched, kept as the squares of a fixed
// grid that hold them: a long diagonal stroke touches a thin band of squares,
// not its whole box, so a repair works on far fewer pixels.
class DamageTiles {
  public:
    static constexpr int kTileSize = 16;

    explicit DamageTiles(QSize pixels = {});

    void addRow(int y, int left, int right);  // pixels [left, right) of row y
    bool isEmpty() const { return _bounds.isEmpty(); }
    // The box of every marked square, within the image.
    QRect bounds() const { return _bounds; }
    // Makes every marked square of `image` transparent.
    void clear(const DevicePixels& image) const;
    // The pixels from the first marked square to the end of the last one in the
    // row of squares that holds row y; empty where it has none.
    std::pair<int, int> markedSpan(int y) const {
        return _rowSpans[static_cast<std::size_t>(y / kTileSize)];
    }

    // Calls `part(left, right)` for each piece of pixels [left, right) of row y
    // that lies in marked squares.
    template <typename Part>
    void forEachPart(int y, int left, int right, Part&& part) const {
        if (y < _bounds.top() || y > _bounds.bottom()) return;
        left = std::max(left, _bounds.left());
        right = std::min(right, _bounds.right() + 1);
        const std::uint8_t* row = _marked.data() + (y / kTileSize) * _columns;
        int x = left;
        while (x < right) {
            const int tileEnd = std::min(right, (x / kTileSize + 1) * kTileSize);
            if (row[x / kTileSize]) {
                int end = tileEnd;
                while (end < right && row[end / kTileSize]) {
                    end = std::min(right, end + kTileSize);
                }
                part(x, end);
                x = end;
            } else {
                x = tileEnd;
            }
        }
    }

  private:
    QSize _pixels;
    int _columns = 0;
    std::vector<std::uint8_t> _marked;
    // The pixels from the first marked square of each row of squares to the end
    // of its last one; empty for rows without any.
    std::vector<std::pair<int, int>> _rowSpans;
    QRect _bounds;
};

}  // namespace quorvel
