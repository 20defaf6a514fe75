#pragma once

#include <span>
#include <vector>

#include "utils/inkline/inkline.h"

namespace quorvel {

// The first step of the outline: fills `result` (emptied first) with the raw
// points smoothed into stroke points. `getStrokePoints` returns the same list.
void smoothStrokePoints(const std::vector<PointVector>& points, const StrokeOptions& options,
                        std::vector<StrokePoint>& result);

// The point with kDefaultPressure where it has none.
PointVector withDefaultPressure(const PointVector& point);

// Where the smoothing stands after the raw points it has taken: a copy can
// take a point on trial while the original goes on from where it was.
class StreamlineWalk {
  public:
    // `first` is the first raw point, with its pressure.
    explicit StreamlineWalk(const PointVector& first) : _previousPoint(first) {}

    // Takes the next raw point (with its pressure) and appends the stroke point
    // it gives, if any, to `result`.
    void take(const PointVector& raw, bool isLast, const StrokeOptions& options,
              std::vector<StrokePoint>& result);
    // Takes the raw points `middle` in turn, none of them the last, each with
    // kDefaultPressure where it has none.
    void takeMiddle(std::span<const PointVector> middle, const StrokeOptions& options,
                    std::vector<StrokePoint>& result);

  private:
    // Defined where the walks over many points run, so that they need no call for each.
    inline void _take(const PointVector& raw, bool isLast, const StrokeOptions& options,
                      std::vector<StrokePoint>& result);

    PointVector _previousPoint;
    double _runningLength = 0.0;
    bool _reachedLength = false;
};

// The first stroke point has no vector of its own: it takes the second one's.
void settleFirstVector(std::vector<StrokePoint>& points);

}  // namespace quorvel
