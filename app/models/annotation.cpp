#include "models/annotation.h"

#include <algorithm>
#include <cmath>

#include "models/hit_geometry.h"

namespace quorvel {

namespace {

// A stroke is filed with a margin of twice its width around its geometry: its
// bounds grown by the width once more.
Rect filingRect(const Stroke& stroke, const Rect& geometry) {
    const bool hasGeometry = stroke.hasShapeCorners() || !stroke.points.empty();
    const Rect bounds = hasGeometry ? geometry.inflate(stroke.strokeWidth) : Rect{};
    return bounds.inflate(stroke.strokeWidth);
}

// Whether a hit test within `radius` of `point` (or a shape's edge tolerance
// beyond half its width) can succeed at all; a pixel of slack covers rounding.
bool mayReach(const GridStroke& filed, const Point& point, double radius) {
    const double reach = radius + std::abs(filed.stroke->strokeWidth) / 2 + 1;
    return filed.geometry.inflate(reach).containsClosed(point);
}

}  // namespace

Rect Stroke::bounds() const {
    if (!hasShapeCorners() && points.empty()) return {};
    return geometryBox().inflate(strokeWidth);
}

Rect Stroke::geometryBox() const {
    if (hasShapeCorners()) return shapeRect();
    if (points.empty()) return {};
    Rect box{points.front().x, points.front().y, points.front().x, points.front().y};
    for (const Point& point : points) {
        box.left = nanMin(box.left, point.x);
        box.top = nanMin(box.top, point.y);
        box.right = nanMax(box.right, point.x);
        box.bottom = nanMax(box.bottom, point.y);
    }
    return box;
}

std::vector<PointVector> Stroke::pointVectors() const {
    std::vector<PointVector> vectors;
    vectors.reserve(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        vectors.push_back({points[i].x, points[i].y, i < pressures.size() ? pressures[i] : 0.0});
    }
    return vectors;
}

Stroke Stroke::movedBy(const Point& delta) const {
    Stroke moved = *this;
    for (Point& point : moved.points) point = point + delta;
    if (moved.startPosition) moved.startPosition = *moved.startPosition + delta;
    if (moved.endPosition) moved.endPosition = *moved.endPosition + delta;
    return moved;
}

namespace {

StrokeEntries::iterator entryOf(StrokeEntries& entries, int id) {
    return std::lower_bound(entries.begin(), entries.end(), id,
                            [](const auto& entry, int wanted) { return entry.first < wanted; });
}

}  // namespace

StrokeEntries& StrokeStore::_editEntries() {
    std::shared_ptr<StrokeEntries> edited =
        _entries.use_count() == 1
            ? std::make_shared<StrokeEntries>(std::move(const_cast<StrokeEntries&>(*_entries)))
            : std::make_shared<StrokeEntries>(*_entries);
    _entries = edited;
    return *edited;
}

int StrokeStore::addStroke(StrokeRef stroke) {
    const int id = _nextId++;
    _file(id, *stroke);
    _strokes.emplace(id, stroke);
    _editEntries().emplace_back(id, std::move(stroke));
    notifyListeners();
    return id;
}

void StrokeStore::_forget(int id) {
    const auto found = _strokes.find(id);
    if (found == _strokes.end()) return;
    const StrokeRef removed = std::move(found->second);
    _strokes.erase(found);
    _unfile(id, *removed);
}

void StrokeStore::removeStroke(int id) {
    if (!_strokes.contains(id)) return;
    _forget(id);
    StrokeEntries& entries = _editEntries();
    entries.erase(entryOf(entries, id));
    notifyListeners();
}

void StrokeStore::moveStroke(int id, const Point& delta) {
    const auto found = _strokes.find(id);
    if (found == _strokes.end()) return;
    const StrokeRef old = found->second;
    found->second = std::make_shared<const Stroke>(old->movedBy(delta));
    if (old->isSegment()) {
        _segments.replace(id, *found->second);
    } else {
        _grid.unfile(id, filingRect(*old, old->geometryBox()));
        _fileInGrid(id, *found->second, false);
        _gridInIdOrder = false;
    }
    entryOf(_editEntries(), id)->second = found->second;
    notifyListeners();
}

// All hits are found before the first removal, so removing (and the listeners
// it calls) cannot disturb the search. The order of removals is the order of the
// tests: lines and arrows first, then the nearby strokes.
void StrokeStore::removeWithinRadius(const Point& point) {
    std::vector<int> hits = _segments.hitsAt(point, eraserRadius);
    const std::vector<int> nearby = _erasedNearby(point);
    hits.insert(hits.end(), nearby.begin(), nearby.end());
    if (hits.empty()) return;
    // One pass over the list for all of them; each removal is still announced.
    for (const int id : hits) _forget(id);
    std::sort(hits.begin(), hits.end());
    std::erase_if(_editEntries(), [&hits](const auto& entry) {
        return std::binary_search(hits.begin(), hits.end(), entry.first);
    });
    for (std::size_t i = 0; i < hits.size(); ++i) notifyListeners();
}

std::vector<int> StrokeStore::_erasedNearby(const Point& point) const {
    std::vector<int> hits;
    _grid.forEachIn(Rect::fromCenter(point, eraserRadius * 2, eraserRadius * 2),
                    [&](const GridStroke& filed) {
                        if (!mayReach(filed, point, eraserRadius)) return true;
                        const Stroke& stroke = *filed.stroke;
                        const bool hit =
                            stroke.tool == Tools::shapes
                                ? stroke.hasShapeCorners() &&
                                      isTouchingShape(stroke.shapeRect(), stroke.strokeWidth, point)
                                : hasPointWithin(stroke.points, point, eraserRadius);
                        if (hit) hits.push_back(filed.id);
                        return true;
                    });
    return hits;
}

std::optional<int> StrokeStore::findStrokeAt(const Point& point) const {
    if (const auto segment = _segments.firstHitAt(point, moveRadius)) return segment;
    std::optional<int> result;
    _grid.forEachIn(Rect::fromCenter(point, moveRadius * 2, moveRadius * 2),
                    [&](const GridStroke& filed) {
                        if (!mayReach(filed, point, moveRadius)) return true;
                        const Stroke& stroke = *filed.stroke;
                        const bool hit = stroke.hasShapeCorners()
                                             ? stroke.shapeRect().contains(point)
                                             : hasPointWithin(stroke.points, point, moveRadius);
                        if (hit) result = filed.id;
                        return !hit;
                    });
    return result;
}

// Equal to clearing the grid and filing every stroke of the snapshot in id
// order. While the cells are in id order that result is reached by filing only
// what differs, which keeps undo, redo and commits cheap on large documents.
StrokeStoreSnapshot StrokeStore::snapshot() const {
    return {_entries, _nextId};
}

void StrokeStore::restore(const StrokeStoreSnapshot& snapshot) {
    if (_gridInIdOrder) {
        // The store's own last list: nothing to file.
        if (snapshot.entries != _entries) _applyDifferences(snapshot);
        _nextId = snapshot.nextId;
    } else {
        _rebuild(snapshot);
    }
    _entries = snapshot.entries;
    notifyListeners();
}

void StrokeStore::_rebuild(const StrokeStoreSnapshot& snapshot) {
    _strokes = StrokeMap(snapshot.strokes().begin(), snapshot.strokes().end());
    _nextId = snapshot.nextId;
    _grid.clear();
    _segments.clear();
    for (const auto& [id, stroke] : _strokes) _file(id, *stroke);
    _gridInIdOrder = true;
}

// Walks the current list and the target's in id order at once: both are flat,
// so only the strokes that differ cost a look-up in the map.
void StrokeStore::_applyDifferences(const StrokeStoreSnapshot& target) {
    const StrokeEntries& currentEntries = *_entries;
    auto current = currentEntries.begin();
    auto wanted = target.strokes().begin();
    while (current != currentEntries.end() || wanted != target.strokes().end()) {
        if (wanted == target.strokes().end() ||
            (current != currentEntries.end() && current->first < wanted->first)) {
            _forget(current->first);
            ++current;
        } else if (current == currentEntries.end() || wanted->first < current->first) {
            _strokes.emplace(*wanted);
            _file(wanted->first, *wanted->second);
            ++wanted;
        } else {
            if (current->second != wanted->second) {
                _unfile(current->first, *current->second);
                _strokes[current->first] = wanted->second;
                _file(current->first, *wanted->second);
            }
            ++current;
            ++wanted;
        }
    }
}

void StrokeStore::clear() {
    _strokes.clear();
    _grid.clear();
    _segments.clear();
    _nextId = 0;
    _gridInIdOrder = true;
    _entries = std::make_shared<StrokeEntries>();
    notifyListeners();
}

StrokeRef StrokeStore::stroke(int id) const {
    const auto found = _strokes.find(id);
    return found == _strokes.end() ? nullptr : found->second;
}

std::vector<int> StrokeStore::queryByBounds(const Rect& rect) const {
    std::vector<int> ids;
    _grid.forEachIn(rect, [&](const GridStroke& filed) {
        ids.push_back(filed.id);
        return true;
    });
    return ids;
}

// Lines and arrows are always tested one by one from their own list, never
// through the grid, so the grid holds only the other strokes.
void StrokeStore::_file(int id, const Stroke& stroke) {
    if (stroke.isSegment()) {
        _segments.add(id, stroke);
    } else {
        _fileInGrid(id, stroke, true);
    }
}

void StrokeStore::_fileInGrid(int id, const Stroke& stroke, bool inIdOrder) {
    const Rect geometry = stroke.geometryBox();
    const GridStroke filed{id, &stroke, geometry};
    if (inIdOrder) {
        _grid.fileInIdOrder(filed, filingRect(stroke, geometry));
    } else {
        _grid.file(filed, filingRect(stroke, geometry));
    }
}

void StrokeStore::_unfile(int id, const Stroke& stroke) {
    if (stroke.isSegment()) {
        _segments.remove(id);
    } else {
        _grid.unfile(id, filingRect(stroke, stroke.geometryBox()));
    }
}

}  // namespace quorvel
