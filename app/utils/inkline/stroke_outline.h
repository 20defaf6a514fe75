#pragma once

#include <cstddef>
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
// the result is allocated once, at its final size. `turn`, when given, becomes
// the index of the first point of the outline's way back (see OutlineView::turn).
std::vector<PointVector> outlineStrokePoints(const std::vector<StrokePoint>& points,
                                             const StrokeOptions& options, OutlineSideLists& sides,
                                             std::size_t* turn = nullptr);

// The outline's half width at each stroke point, tapers included.
class OutlineRadius {
  public:
    // `totalLength` is the running length of the last stroke point.
    OutlineRadius(const StrokeOptions& options, double totalLength);

    // Without tapers.
    double thin(const StrokePoint& point) const;
    // Defined where the outline's walk runs, so that it needs no call per point.
    inline double at(const StrokePoint& point) const;
    bool tapered() const { return _taperStart > 0.0 || _taperEnd > 0.0; }
    bool roundStart() const { return _taperStart <= 0.0; }
    // The outline ends in a point, not a cap, after a stroke of `pointCount` points.
    bool pointedEnd(std::size_t pointCount) const {
        return _taperEnd > 0.0 || (_taperStart > 0.0 && pointCount == 1);
    }

  private:
    const StrokeOptions& _options;
    double _totalLength;
    double _taperStart;
    double _taperEnd;
};

// The side points of the stroke, collected while walking it. Where the walk
// stands can be taken and gone back to, which cuts the lists back to it.
class OutlineSides {
  public:
    struct Place {
        PointVector previousVector;
        PointVector previousLeft;
        PointVector previousRight;
        bool previousSharp = false;
        std::size_t leftCount = 0;
        std::size_t rightCount = 0;
    };

    OutlineSides(OutlineSideLists& lists, const StrokeOptions& options);

    // Empties the lists and stands before `first`, room made for `pointCount` points.
    void start(const StrokePoint& first, std::size_t pointCount);
    // Adds the side points of stroke points [from, to) of `points`, whose half
    // widths `radii` gives; returns the last one's half width (0 for none).
    double add(const std::vector<StrokePoint>& points, std::size_t from, std::size_t to,
               const OutlineRadius& radii);
    Place place() const;
    void goBackTo(const Place& place);

  private:
    // The side points of stroke point `index`, whose successor is `next`.
    inline void _add(std::size_t index, const StrokePoint& point, const StrokePoint* next,
                     double radius);
    // A half-circle on each side, then the point across the turn.
    void _addCorner(const PointVector& p, const PointVector& nextVector, double radius,
                    bool nextSharp);
    inline void _addIfFarEnough(std::vector<PointVector>& side, PointVector& previous,
                                const PointVector& candidate, bool always) const;

    std::vector<PointVector>& _left;
    std::vector<PointVector>& _right;
    Place _walk;
    // Squared distance a side point must keep from the previous one on its side.
    double _minDistance;
    // A turn whose dot product falls below this is a corner.
    double _cornerThreshold;
};

// The outline of a lone stroke point without tapers: a dot.
std::vector<PointVector> dotOutline(const std::vector<StrokePoint>& points, double radius);
// What follows the left side: the pointed end or the end cap around the last
// point, `radius` being the last point's.
void appendOutlineEnd(std::vector<PointVector>& out, const std::vector<StrokePoint>& points,
                      double radius, bool pointedEnd);
// What follows the right side (backwards): the round start cap from the right
// side's first point around the first stroke point.
void appendOutlineStart(std::vector<PointVector>& out, const std::vector<StrokePoint>& points,
                        const PointVector& rightFront);

}  // namespace quorvel
