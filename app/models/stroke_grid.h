#pragma once

#include <cstddef>
#include <functional>
#include <unordered_map>
#include <vector>

#include "models/geometry.h"

namespace quorvel {

struct Stroke;

// One square cell of the stroke grid: column x and row y cover the physical
// pixels [64x, 64x + 64) × [64y, 64y + 64).
struct GridCell {
    int x = 0;
    int y = 0;

    bool operator==(const GridCell&) const = default;
};

}  // namespace quorvel

template <>
struct std::hash<quorvel::GridCell> {
    std::size_t operator()(const quorvel::GridCell& cell) const noexcept;
};

namespace quorvel {

// The columns and rows of the cells a rectangle touches, both ends included,
// kept as doubles so that infinite and not-a-number edges stay comparable
// without a float-to-int conversion.
struct CellSpan {
    static constexpr double cellSize = 64.0;

    double firstColumn = 0.0;
    double lastColumn = -1.0;
    double firstRow = 0.0;
    double lastRow = -1.0;

    static CellSpan of(const Rect& rect);

    // Also true when an edge is not a number.
    bool isEmpty() const { return !(firstColumn <= lastColumn && firstRow <= lastRow); }
    double cellCount() const;
    bool overlaps(const CellSpan& other) const;
    // The part that integer cells can address.
    CellSpan clampedToGrid() const;
    bool fitsGrid() const;
};

// What the grid hands to a query: a stroke with the box of its geometry (its
// points, or a shape's rectangle) before any growing by its width, so that a hit
// test can rule it out without walking its points.
struct GridStroke {
    int id = 0;
    const Stroke* stroke = nullptr;
    Rect geometry{};
};

// Maps each cell to the strokes whose filing rectangle touches it, each cell's
// strokes in the order they were filed there. A stroke whose rectangle has an
// infinite edge or would cover an absurd number of cells is kept aside in filing
// order and offered to every query its cells overlap; one with a not-a-number
// edge is filed nowhere and so is never found.
class StrokeGrid {
  public:
    // Far beyond any desktop (16,384 pixels square), far below a hang.
    static constexpr double maxCellsPerStroke = 65536;

    // Files the stroke last in each of its cells.
    void file(const GridStroke& stroke, const Rect& filingRect);
    // Files the stroke in each of its cells before the higher ids; keeps cells
    // that are in id order in that order.
    void fileInIdOrder(const GridStroke& stroke, const Rect& filingRect);
    void unfile(int id, const Rect& filingRect);
    void clear();

    // Calls visit once for each stroke filed in the cells of `rect`: cells row by
    // row from the top, left to right, each cell's strokes in their order, a
    // stroke at its first cell only; then the strokes kept aside. Stops when
    // `visit` returns false.
    void forEachIn(const Rect& rect, const std::function<bool(const GridStroke&)>& visit) const;

    // Ids filed in one cell, in their order; empty for a cell without entry.
    std::vector<int> idsIn(const GridCell& cell) const;
    // Cells that hold at least one id.
    std::size_t cellCount() const { return _cells.size(); }

  private:
    struct Entry {
        GridStroke filed;
        // The stroke's own first cell, to tell a query's first meeting with it.
        int firstColumn;
        int firstRow;
    };
    struct AsideEntry {
        GridStroke filed;
        CellSpan span;
    };

    void _file(const GridStroke& stroke, const Rect& filingRect, bool inIdOrder);
    std::vector<GridCell> _cellsToVisit(const CellSpan& span) const;

    std::unordered_map<GridCell, std::vector<Entry>> _cells;
    std::vector<AsideEntry> _aside;
};

}  // namespace quorvel
