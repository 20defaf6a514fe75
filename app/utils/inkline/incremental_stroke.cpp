#include "utils/inkline/incremental_stroke.h"

#include <algorithm>
#include <span>
#include <utility>

namespace quorvel {

IncrementalStroke::IncrementalStroke() {
    reset(StrokeOptions());
}

void IncrementalStroke::reset(const StrokeOptions& options) {
    _options = options;
    _sides.emplace(_sideLists, _options);
    _raw.clear();
    _changedFrom = 0;
    _current.reset();
}

void IncrementalStroke::truncate(std::size_t count) {
    if (count >= _raw.size()) return;
    _raw.resize(count);
    _changedFrom = std::min(_changedFrom, count);
    _current.reset();
}

void IncrementalStroke::append(const PointVector& point) {
    _changedFrom = std::min(_changedFrom, _raw.size());
    _raw.push_back(point);
    _current.reset();
}

// Only without an end taper, and without a start taper whose length is the
// stroke's, does a point's half width depend on that point alone.
bool IncrementalStroke::_followsEnd() const {
    const bool startFollowsLength = _options.start.taperEnabled && !_options.start.customTaper;
    return !_options.isComplete && _options.size > 0.0 && !_options.end.taperEnabled &&
           !startFollowsLength;
}

OutlineView IncrementalStroke::outline() {
    if (!_current) _current = _outlineNow();
    return *_current;
}

OutlineView IncrementalStroke::_outlineNow() {
    // One or two raw points are stood in for by others, so the walk begins at three.
    if (!_followsEnd() || _raw.size() <= 2) return _whole(getTurningStroke(_raw, _options));
    // The walk took every point it went over as not the last: once the last
    // point is one of them, it starts over.
    if (!_walk || _changedFrom < _walkedRaw || _raw.size() <= _walkedRaw) _startOver();
    _changedFrom = _raw.size();
    _smooth();
    return _outlineSides();
}

void IncrementalStroke::_startOver() {
    const PointVector first = withDefaultPressure(_raw[0]);
    _walk.emplace(first);
    _walkedRaw = 1;
    _strokePoints.assign(1, {first, {1.0, 1.0}, 0.0});
    _settledStrokePoints = 1;
    _sidedPoints = 0;
    ++_generation;
}

// The raw points but the last are taken for good; the last is taken by a copy
// of the walk, as the last point is taken differently.
void IncrementalStroke::_smooth() {
    _strokePoints.resize(_settledStrokePoints);
    if (_walkedRaw + 1 < _raw.size()) {
        _walk->takeMiddle(std::span(_raw).subspan(_walkedRaw, _raw.size() - 1 - _walkedRaw),
                          _options, _strokePoints);
        _walkedRaw = _raw.size() - 1;
    }
    _settledStrokePoints = _strokePoints.size();
    StreamlineWalk trial = *_walk;
    trial.take(withDefaultPressure(_raw.back()), true, _options, _strokePoints);
    settleFirstVector(_strokePoints);
}

// A stroke point's sides are settled once its successor is: the first point's
// vector is the second's, and a point's sides depend on its successor's vector.
OutlineView IncrementalStroke::_outlineSides() {
    const std::vector<StrokePoint>& points = _strokePoints;
    const OutlineRadius radii(_options, points.back().runningLength);
    if (_sidedPoints == 0) {
        _sides->start(points.front(), points.size());
    } else {
        _sides->goBackTo(_sidedPlace);
    }
    if (_sidedPoints + 1 < _settledStrokePoints) {
        _sides->add(points, _sidedPoints, _settledStrokePoints - 1, radii);
        _sidedPoints = _settledStrokePoints - 1;
    }
    if (_sidedPoints > 0) _sidedPlace = _sides->place();
    const double radius = _sides->add(points, _sidedPoints, points.size(), radii);
    if (points.size() == 1 && !radii.tapered()) {
        std::vector<PointVector> dot = dotOutline(points, radii.thin(points[0]));
        const std::size_t turn = dot.size();
        return _whole({std::move(dot), turn});
    }

    std::vector<PointVector>& left = _sideLists.left;
    const std::vector<PointVector>& right = _sideLists.right;
    const std::size_t settledLeft = _sidedPoints > 0 ? _sidedPlace.leftCount : 0;
    const std::size_t settledRight = _sidedPoints > 0 ? _sidedPlace.rightCount : 0;
    appendOutlineEnd(left, points, radius, radii.pointedEnd(points.size()));
    _startCap.clear();
    if (radii.roundStart()) appendOutlineStart(_startCap, points, right.front());
    _settledFront = settledLeft;
    // The start cap follows the right side's first point.
    _settledBack = settledRight > 0 ? settledRight + _startCap.size() : 0;
    return OutlineView(left, right, _startCap);
}

OutlineView IncrementalStroke::_whole(TurningOutline outline) {
    _wholeOutline = std::move(outline.points);
    _wholeTurn = outline.turn;
    _settledFront = _settledBack = 0;
    ++_generation;
    return OutlineView(_wholeOutline, _wholeTurn);
}

}  // namespace quorvel
