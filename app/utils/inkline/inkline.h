#pragma once

#include <cstddef>
#include <vector>

#include "utils/inkline/point_vector.h"
#include "utils/inkline/stroke_options.h"

namespace quorvel {

// The pen pressure assumed for a point that has none.
inline constexpr double kDefaultPressure = 0.5;

// One smoothed point of a freehand stroke.
struct StrokePoint {
    PointVector point;
    // Unit vector from this point back to the previous one.
    PointVector vector;
    // Length of the smoothed stroke up to this point.
    double runningLength = 0.0;
};

// Half the stroke width at `pressure` (0..1): size · easing(0.5 − thinning · (0.5 − pressure)).
double getStrokeRadius(double size, double pressure, double thinning = 0.7,
                       Easing easing = identityEasing);

// Smooths the raw points (kDefaultPressure where none is given) into stroke points.
std::vector<StrokePoint> getStrokePoints(const std::vector<PointVector>& points,
                                         const StrokeOptions& options);

// The closed outline polygon around the stroke points, in drawing order: the
// left side, the end cap, the right side backwards, then the start cap.
std::vector<PointVector> getStrokeOutlinePoints(const std::vector<StrokePoint>& points,
                                                const StrokeOptions& options);

// getStrokeOutlinePoints(getStrokePoints(points, options), options). The working
// lists are kept per thread between calls, so only the returned outline is allocated.
std::vector<PointVector> getStroke(const std::vector<PointVector>& points,
                                   const StrokeOptions& options);

// A freehand outline and where it turns back (see OutlineView::turn).
struct TurningOutline {
    std::vector<PointVector> points;
    std::size_t turn = 0;
};

// getStroke, with where the outline turns back.
TurningOutline getTurningStroke(const std::vector<PointVector>& points,
                                const StrokeOptions& options);

}  // namespace quorvel
