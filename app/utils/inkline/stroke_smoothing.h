#pragma once

#include <vector>

#include "utils/inkline/inkline.h"

namespace quorvel {

// The first step of the outline: fills `result` (emptied first) with the raw
// points smoothed into stroke points. `getStrokePoints` returns the same list.
void smoothStrokePoints(const std::vector<PointVector>& points, const StrokeOptions& options,
                        std::vector<StrokePoint>& result);

}  // namespace quorvel
