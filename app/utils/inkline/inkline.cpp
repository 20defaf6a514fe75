/*
 * Public entry points of the freehand outline. Raw points are smoothed into stroke points, which
 * are then outlined. The intermediate stroke points and side lists live in per-thread scratch
 * lists, so only the returned outline is built fresh.
 */
#include "utils/inkline/inkline.h"

#include "utils/inkline/stroke_outline.h"
#include "utils/inkline/stroke_smoothing.h"

namespace quorvel {

namespace {

// Working lists that `getStroke` reuses from call to call, so that repaints
// of long strokes do not fetch and return large blocks of memory every time.
struct ScratchLists {
    std::vector<StrokePoint> strokePoints;
    OutlineSideLists sides;
};

ScratchLists& scratchLists() {
    // thread_local gives each thread its own lists, so calls on different threads never share
    // buffers; the lists live until their thread ends.
    thread_local ScratchLists lists;
    return lists;
}

}  // namespace

double getStrokeRadius(double size, double pressure, double thinning, Easing easing) {
    // Example: size 16 with the identity easing and thinning 0.7. Pressure 1 gives 16 · (0.5 +
    // 0.35) = 13.6, pressure 0.5 gives 8, and pressure 0 gives 16 · 0.15 = 2.4.
    return size * easing(0.5 - thinning * (0.5 - pressure));
}

std::vector<StrokePoint> getStrokePoints(const std::vector<PointVector>& points,
                                         const StrokeOptions& options) {
    std::vector<StrokePoint> result;
    smoothStrokePoints(points, options, result);
    return result;
}

std::vector<PointVector> getStrokeOutlinePoints(const std::vector<StrokePoint>& points,
                                                const StrokeOptions& options) {
    return outlineStrokePoints(points, options, scratchLists().sides);
}

std::vector<PointVector> getStroke(const std::vector<PointVector>& points,
                                   const StrokeOptions& options) {
    return getTurningStroke(points, options).points;
}

TurningOutline getTurningStroke(const std::vector<PointVector>& points,
                                const StrokeOptions& options) {
    ScratchLists& scratch = scratchLists();
    smoothStrokePoints(points, options, scratch.strokePoints);
    TurningOutline outline;
    outline.points =
        outlineStrokePoints(scratch.strokePoints, options, scratch.sides, &outline.turn);
    return outline;
}

}  // namespace quorvel
