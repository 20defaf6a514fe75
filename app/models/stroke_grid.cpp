/*
 * Spatial index that files strokes into 64-pixel cells keyed in a hash map. Filing rectangles that
 * reach past the int cell range, or that cover too many cells, go to an aside list instead.
 * CellSpan turns a rectangle into an inclusive range of columns and rows held as doubles. file and
 * unfile walk that range. forEachIn walks it for a query and reports a stroke spread over many
 * cells only once. unfile must get the same filing rectangle as file, so that it takes the same
 * branch and visits the same cells.
 */
#include "models/stroke_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/hash_combine.h"

std::size_t std::hash<quorvel::GridCell>::operator()(const quorvel::GridCell& cell) const noexcept {
    std::size_t seed = 0;
    quorvel::hashCombine(seed, cell.x);
    quorvel::hashCombine(seed, cell.y);
    return seed;
}

namespace quorvel {

namespace {

// Every int is exact as a double, so these bounds let spans be checked against the cell range
// without conversion.
constexpr double lowestCell = std::numeric_limits<int>::min();
constexpr double highestCell = std::numeric_limits<int>::max();

bool isCellIndex(double value) {
    // A not-a-number index fails both comparisons.
    return value >= lowestCell && value <= highestCell;
}

}  // namespace

CellSpan CellSpan::of(const Rect& rect) {
    // Edges map to cells by flooring: left -1 and right 127 give columns -1 to 1, while a right
    // edge of exactly 128 reaches column 2.
    return {std::floor(rect.left / cellSize), std::floor(rect.right / cellSize),
            std::floor(rect.top / cellSize), std::floor(rect.bottom / cellSize)};
}

double CellSpan::cellCount() const {
    if (isEmpty()) return 0.0;
    // Computed as a double so that huge spans cannot overflow: columns 2 to 4 by rows 0 to 1 give
    // 6.
    return (lastColumn - firstColumn + 1) * (lastRow - firstRow + 1);
}

bool CellSpan::overlaps(const CellSpan& other) const {
    return firstColumn <= other.lastColumn && other.firstColumn <= lastColumn &&
           firstRow <= other.lastRow && other.firstRow <= lastRow;
}

CellSpan CellSpan::clampedToGrid() const {
    if (isEmpty()) return {};
    // Limits each end to the int range so that later casts are defined; an infinite edge becomes
    // the outermost cell.
    return {std::max(firstColumn, lowestCell), std::min(lastColumn, highestCell),
            std::max(firstRow, lowestCell), std::min(lastRow, highestCell)};
}

bool CellSpan::fitsGrid() const {
    return isCellIndex(firstColumn) && isCellIndex(lastColumn) && isCellIndex(firstRow) &&
           isCellIndex(lastRow);
}

void StrokeGrid::file(const GridStroke& stroke, const Rect& filingRect) {
    _file(stroke, filingRect, false);
}

void StrokeGrid::fileInIdOrder(const GridStroke& stroke, const Rect& filingRect) {
    _file(stroke, filingRect, true);
}

namespace {

// Where `id` goes: last, or before the first higher id.
template <typename Entries>
auto placeFor(Entries& entries, int id, bool inIdOrder) {
    // The upper bound places a new id after any equal ids, and relies on the cell already being in
    // id order.
    if (!inIdOrder) return entries.end();
    return std::upper_bound(entries.begin(), entries.end(), id,
                            [](int key, const auto& entry) { return key < entry.filed.id; });
}

}  // namespace

void StrokeGrid::_file(const GridStroke& stroke, const Rect& filingRect, bool inIdOrder) {
    const CellSpan span = CellSpan::of(filingRect);
    if (span.isEmpty()) return;
    // These go aside with their unclamped span; unfile repeats this exact test to find them there.
    if (!span.fitsGrid() || !(span.cellCount() <= maxCellsPerStroke)) {
        _aside.insert(placeFor(_aside, stroke.id, inIdOrder), {stroke, span});
        return;
    }
    const Entry entry{stroke, static_cast<int>(span.firstColumn), static_cast<int>(span.firstRow)};
    for (const GridCell& cell : _cellsToVisit(span)) {
        // operator[] creates an empty list for a cell that is used for the first time.
        std::vector<Entry>& entries = _cells[cell];
        entries.insert(placeFor(entries, stroke.id, inIdOrder), entry);
    }
}

void StrokeGrid::unfile(int id, const Rect& filingRect) {
    const CellSpan span = CellSpan::of(filingRect);
    if (span.isEmpty()) return;
    if (!span.fitsGrid() || !(span.cellCount() <= maxCellsPerStroke)) {
        std::erase_if(_aside, [id](const AsideEntry& entry) { return entry.filed.id == id; });
        return;
    }
    for (const GridCell& cell : _cellsToVisit(span)) {
        const auto found = _cells.find(cell);
        if (found == _cells.end()) continue;
        std::erase_if(found->second, [id](const Entry& entry) { return entry.filed.id == id; });
        // Dropping emptied cells keeps _cells.size() equal to the number of occupied cells, which
        // the sparse walk in _cellsToVisit compares against.
        if (found->second.empty()) _cells.erase(found);
    }
}

void StrokeGrid::clear() {
    _cells.clear();
    _aside.clear();
}

void StrokeGrid::forEachIn(const Rect& rect,
                           const std::function<bool(const GridStroke&)>& visit) const {
    const CellSpan span = CellSpan::of(rect);
    const CellSpan cells = span.clampedToGrid();
    if (!cells.isEmpty()) {
        const int firstColumn = static_cast<int>(cells.firstColumn);
        const int firstRow = static_cast<int>(cells.firstRow);
        for (const GridCell& cell : _cellsToVisit(cells)) {
            const auto found = _cells.find(cell);
            if (found == _cells.end()) continue;
            for (const Entry& entry : found->second) {
                // A stroke is reported in the top-left cell shared by the query and the stroke,
                // and the row-by-row walk reaches that cell first. For example, a stroke whose
                // first cell is (2,3), queried from (4,1), is reported at (4,3).
                const bool firstMeeting = cell.x == std::max(firstColumn, entry.firstColumn) &&
                                          cell.y == std::max(firstRow, entry.firstRow);
                if (firstMeeting && !visit(entry.filed)) return;
            }
        }
    }
    // Aside strokes are tested against the unclamped span, so one with an infinite edge still
    // overlaps. A false from visit above ends the call before this loop.
    for (const AsideEntry& entry : _aside) {
        if (entry.span.overlaps(span) && !visit(entry.filed)) return;
    }
}

std::vector<int> StrokeGrid::idsIn(const GridCell& cell) const {
    std::vector<int> ids;
    if (const auto found = _cells.find(cell); found != _cells.end()) {
        for (const Entry& entry : found->second) ids.push_back(entry.filed.id);
    }
    return ids;
}

// The span's cells row by row from the top, left to right. A span larger than
// the number of occupied cells is walked through the occupied cells instead, so
// a huge query never loops over empty cells.
std::vector<GridCell> StrokeGrid::_cellsToVisit(const CellSpan& span) const {
    std::vector<GridCell> cells;
    if (span.cellCount() > static_cast<double>(_cells.size()) &&
        span.cellCount() > maxCellsPerStroke) {
        for (const auto& [cell, entries] : _cells) {
            if (span.overlaps(CellSpan{static_cast<double>(cell.x), static_cast<double>(cell.x),
                                       static_cast<double>(cell.y), static_cast<double>(cell.y)})) {
                cells.push_back(cell);
            }
        }
        // Sorting by row and then column gives the same order as the dense walk, which forEachIn's
        // first-meeting test needs.
        std::sort(cells.begin(), cells.end(), [](const GridCell& a, const GridCell& b) {
            return a.y != b.y ? a.y < b.y : a.x < b.x;
        });
        return cells;
    }
    const int firstColumn = static_cast<int>(span.firstColumn);
    const int lastColumn = static_cast<int>(span.lastColumn);
    const int lastRow = static_cast<int>(span.lastRow);
    cells.reserve(static_cast<std::size_t>(span.cellCount()));
    // Needs a non-empty span inside the int range. Both loops break on equality before
    // incrementing, so a last index equal to the largest int never overflows.
    for (int y = static_cast<int>(span.firstRow);; ++y) {
        for (int x = firstColumn;; ++x) {
            cells.push_back({x, y});
            if (x == lastColumn) break;
        }
        if (y == lastRow) break;
    }
    return cells;
}

}  // namespace quorvel
