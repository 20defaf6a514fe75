/*
 * Scans the area row by row and splits each row into runs of pixels whose alpha is not zero. A run
 * whose left and right edges match an open rectangle from the row above extends it one row down.
 * Open rectangles that no run extends are closed into the result, and those still open after the
 * last row are added at the end.
 */
#include "host/qt/painted_rects.h"

#include <QRgb>
#include <algorithm>
#include <utility>

namespace quorvel::host {

namespace {

struct Run {
    int left;
    int right;  // exclusive
};

// Scans the half-open span [left, right) of row y; reading it as QRgb relies on the 32-bit depth
// the caller checks.
std::vector<Run> paintedRuns(const QImage& image, int y, int left, int right) {
    std::vector<Run> runs;
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    int x = left;
    while (x < right) {
        while (x < right && qAlpha(row[x]) == 0) ++x;
        if (x == right) break;
        const int start = x;
        while (x < right && qAlpha(row[x]) != 0) ++x;
        runs.push_back({start, x});
    }
    return runs;
}

}  // namespace

std::vector<QRect> paintedRects(const QImage& image, const QRect& area) {
    const QRect bounded = area.intersected(image.rect());
    // An empty area, or an image that is not 32-bit with alpha, gives no rectangles.
    if (bounded.isEmpty() || image.depth() != 32 || !image.hasAlphaChannel()) return {};
    std::vector<QRect> done;
    // The rectangles still growing down, one per run of the row above, left to right.
    std::vector<QRect> open;
    for (int y = bounded.top(); y <= bounded.bottom(); ++y) {
        const std::vector<Run> runs = paintedRuns(image, y, bounded.left(), bounded.right() + 1);
        std::vector<QRect> grown;
        grown.reserve(runs.size());
        auto above = open.begin();
        for (const Run& run : runs) {
            // Both lists go left to right: what lies before this run ends here.
            while (above != open.end() && above->left() < run.left) done.push_back(*above++);
            // QRect::right() is inclusive, so a rectangle over x 2..5 has right() 5 and matches
            // the run {2, 6}; a run with the same left but another width starts a new rectangle.
            if (above != open.end() && above->left() == run.left &&
                above->right() + 1 == run.right) {
                QRect rect = *above++;
                rect.setBottom(y);
                grown.push_back(rect);
            } else {
                grown.push_back(QRect(run.left, y, run.right - run.left, 1));
            }
        }
        // Open rectangles to the right of the last run have nothing below them, so they end here.
        done.insert(done.end(), above, open.end());
        open = std::move(grown);
    }
    done.insert(done.end(), open.begin(), open.end());
    return done;
}

}  // namespace quorvel::host
