/*
 * Keeps a byte per pixel recording whether a window-sized image has nonzero alpha there, and
 * reports changes as rectangles. update compares each row of the area with that map, gathers runs
 * of newly covered and newly cleared pixels, stores the new row, and merges consecutive rows with
 * identical runs into bands. covered rebuilds the whole shape from the map in the same banded
 * form. reset sets the size; update returns an empty change for an image of any other size.
 */
#include "host/qt/shape_coverage.h"

#include <QRgb>
#include <algorithm>
#include <utility>

namespace quorvel::host {

namespace {

struct Run {
    int left;
    int right;  // exclusive
    bool operator==(const Run&) const = default;
};

// Rows of runs gathered into YX-banded rectangles: rows that follow each other
// with the same runs make one band.
class BandedRects {
  public:
    void addRow(int y, std::vector<Run>& runs) {
        // A row joins the open band only when it directly follows it with equal runs. Example:
        // rows 5 and 6 with the run [2,7) become one rect (2,5,5,2). Consecutive rows with no runs
        // form an empty band that yields no rect.
        if (y == _top + _height && runs == _runs) {
            ++_height;
            return;
        }
        _closeBand();
        _top = y;
        _height = 1;
        // _closeBand has just emptied _runs, so the swap takes the caller's runs without copying
        // and hands back an empty vector that keeps its capacity.
        std::swap(_runs, runs);
    }
    std::vector<QRect> take() {
        _closeBand();
        return std::move(_rects);
    }

  private:
    void _closeBand() {
        for (const Run& run : _runs) {
            // Because right is exclusive, the width is right minus left.
            _rects.push_back(QRect(run.left, _top, run.right - run.left, _height));
        }
        _runs.clear();
        _height = 0;
    }

    std::vector<QRect> _rects;
    std::vector<Run> _runs;
    int _top = 0;
    int _height = 0;
};

// Extends the open run at `x`, or closes it there.
void follow(bool inRun, int x, int& start, std::vector<Run>& runs) {
    if (inRun) {
        // A start of -1 means no run is open.
        if (start < 0) start = x;
    } else if (start >= 0) {
        runs.push_back({start, x});
        start = -1;
    }
}

}  // namespace

void ShapeCoverage::reset(QSize size) {
    _size = size;
    // Every pixel starts uncovered. The product is computed in size_t so it cannot overflow int.
    _covered.assign(static_cast<std::size_t>(size.width()) * size.height(), 0);
}

ShapeChange ShapeCoverage::update(const QImage& image, const QRect& area) {
    const QRect bounded = area.intersected(QRect(QPoint(), _size));
    // Pixels are read as QRgb with alpha in the top byte, so only 32-bit images with alpha are
    // accepted, and only at the map's size.
    if (bounded.isEmpty() || image.size() != _size || image.depth() != 32 ||
        !image.hasAlphaChannel()) {
        return {};
    }
    BandedRects added;
    BandedRects removed;
    std::vector<Run> addedRuns;
    std::vector<Run> removedRuns;
    const int left = bounded.left();
    const int end = bounded.right() + 1;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(end - left));
    for (int y = bounded.top(); y <= bounded.bottom(); ++y) {
        const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y)) + left;
        std::uint8_t* covered =
            _covered.data() + static_cast<std::size_t>(y) * _size.width() + left;
        // A plain pass first, which the compiler vectorises: most rows change nothing.
        std::uint8_t changed = 0;
        for (std::size_t x = 0; x < row.size(); ++x) {
            // Any nonzero alpha counts as covered.
            row[x] = (pixels[x] >> 24) != 0 ? 1 : 0;
            // The XOR is nonzero wherever the image and the map differ.
            changed |= row[x] ^ covered[x];
        }
        if (changed != 0) {
            int addedStart = -1;
            int removedStart = -1;
            for (std::size_t x = 0; x < row.size(); ++x) {
                const int at = left + static_cast<int>(x);
                // Where the new value is higher the pixel is newly covered; where it is lower it
                // is newly cleared. Example at left 10: row 0011 against map 0110 adds [13,14) and
                // removes [11,12).
                follow(row[x] > covered[x], at, addedStart, addedRuns);
                follow(row[x] < covered[x], at, removedStart, removedRuns);
            }
            // Closes any run still open at the right edge of the area.
            follow(false, end, addedStart, addedRuns);
            follow(false, end, removedStart, removedRuns);
            std::copy(row.begin(), row.end(), covered);
        }
        // An unchanged row still goes through addRow with no runs, which closes the band above it.
        added.addRow(y, addedRuns);
        removed.addRow(y, removedRuns);
        addedRuns.clear();
        removedRuns.clear();
    }
    return {added.take(), removed.take()};
}

std::vector<QRect> ShapeCoverage::covered() const {
    BandedRects bands;
    std::vector<Run> runs;
    for (int y = 0; y < _size.height(); ++y) {
        const std::uint8_t* row = _covered.data() + static_cast<std::size_t>(y) * _size.width();
        const std::uint8_t* end = row + _size.width();
        // Run by run rather than pixel by pixel: the search skips empty stretches fast.
        for (const std::uint8_t* left = std::find(row, end, 1); left != end;) {
            const std::uint8_t* right = std::find(left, end, 0);
            runs.push_back({static_cast<int>(left - row), static_cast<int>(right - row)});
            left = std::find(right, end, 1);
        }
        bands.addRow(y, runs);
        runs.clear();
    }
    return bands.take();
}

}  // namespace quorvel::host
