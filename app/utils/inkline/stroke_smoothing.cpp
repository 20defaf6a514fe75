#include "utils/inkline/stroke_smoothing.h"

#include <array>
#include <span>

namespace quorvel {

namespace {

// Every raw point is pulled 57.5 % of the way from the previous smoothed point
// towards it: the streamline of 0.5 that this system uses.
constexpr double kStreamlineFactor = 0.575;

// The raw points as the smoothing walks them, each with a pressure. Longer
// inputs are read in place; one or two points are replaced by the few that
// stand in for them: two equal points merge, two distinct ones are spread into
// five and a lone point gets a diagonal neighbour.
class RawPoints {
  public:
    explicit RawPoints(const std::vector<PointVector>& points)
        : _points(points.data()), _count(points.size()) {
        if (_count == 0 || _count > 2) return;
        _standIns[0] = withDefaultPressure(points[0]);
        const PointVector last = _count == 2 ? withDefaultPressure(points[1]) : _standIns[0];
        if (_count == 2 && last != _standIns[0]) {
            for (std::size_t k = 1; k <= 4; ++k) {
                _standIns[k] = PointVector::lerp(_standIns[0], last, 0.25 * static_cast<double>(k));
            }
            _count = 5;
        } else {
            _standIns[1] = {last.x + 1.0, last.y + 1.0, last.pressure};
            _count = 2;
        }
        _points = _standIns.data();
    }
    RawPoints(const RawPoints&) = delete;
    RawPoints& operator=(const RawPoints&) = delete;

    std::size_t size() const { return _count; }
    // Points [from, to) as given, without pressures filled in.
    std::span<const PointVector> part(std::size_t from, std::size_t to) const {
        return {_points + from, to - from};
    }
    PointVector operator[](std::size_t index) const { return withDefaultPressure(_points[index]); }

  private:
    std::array<PointVector, 5> _standIns;
    const PointVector* _points;
    std::size_t _count;
};

// The unit vector of `offset`, whose length is already known.
PointVector unitWithLength(const PointVector& offset, double length) {
    if (length == 0.0) return {0.0, 0.0, offset.pressure};
    return {offset.x / length, offset.y / length, offset.pressure};
}

}  // namespace

void smoothStrokePoints(const std::vector<PointVector>& points, const StrokeOptions& options,
                        std::vector<StrokePoint>& result) {
    result.clear();
    if (points.empty()) return;
    const RawPoints raw(points);
    const std::size_t count = raw.size();
    result.reserve(count);
    result.push_back({raw[0], {1.0, 1.0}, 0.0});
    StreamlineWalk walk(raw[0]);
    // The first point would only repeat the first record, so the walk starts at the second.
    if (count > 1) {
        walk.takeMiddle(raw.part(1, count - 1), options, result);
        walk.take(raw[count - 1], true, options, result);
    }
    settleFirstVector(result);
}

PointVector withDefaultPressure(const PointVector& point) {
    return point.pressure ? point : point.copyWith(kDefaultPressure);
}

inline void StreamlineWalk::_take(const PointVector& raw, bool isLast, const StrokeOptions& options,
                                  std::vector<StrokePoint>& result) {
    const PointVector candidate = isLast && options.isComplete
                                      ? raw
                                      : PointVector::lerp(_previousPoint, raw, kStreamlineFactor);
    if (candidate == _previousPoint) return;
    const PointVector back = _previousPoint - candidate;
    const double distance = back.length();
    _runningLength += distance;
    if (!isLast && !_reachedLength) {
        if (_runningLength < options.size) return;
        _reachedLength = true;
    }
    result.push_back({candidate, unitWithLength(back, distance), _runningLength});
    _previousPoint = candidate;
}

void StreamlineWalk::take(const PointVector& raw, bool isLast, const StrokeOptions& options,
                          std::vector<StrokePoint>& result) {
    _take(raw, isLast, options, result);
}

void StreamlineWalk::takeMiddle(std::span<const PointVector> middle, const StrokeOptions& options,
                                std::vector<StrokePoint>& result) {
    for (const PointVector& raw : middle) _take(withDefaultPressure(raw), false, options, result);
}

void settleFirstVector(std::vector<StrokePoint>& points) {
    points[0].vector = points.size() > 1 ? points[1].vector : PointVector{0.0, 0.0};
}

}  // namespace quorvel
