#pragma once

#include <vector>

#include "utils/inkline/inkline.h"

namespace quorvel {

// Working space of the outline: the two sides as they are collected.
struct OutlineSideLists {
    std::vector<PointVector> left;
    std::vector<PointVector> right;
};

// The second step of the outline: the closed polygon around the stroke points,
// as `getStrokeOutlinePoints` returns it. The contents of `sides` are replaced;
// the result is allocated once, at its final size.
std::vector<PointVector> outlineStrokePoints(const std::vector<StrokePoint>& points,
                                             const StrokeOptions& options, OutlineSideLists& sides);

}  // namespace quorvel
