/*
 * Point-to-segment distance and the hit tests built on it: arrowhead wings and rectangle edges are
 * each reduced to segments, and a hit is a distance no greater than a tolerance.
 * arrowHitHeadLength supplies the head size that isPointInArrowhead takes; no function keeps
 * state.
 */
#include "models/hit_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorvel {

// Projects p onto the line through a and b and clamps the fraction t to the segment: for a=(0,0),
// b=(10,0), p=(15,3), t=1.5 clamps to 1, so the distance is taken to b, about 5.83.
double distToSegment(const Point& p, const Point& a, const Point& b) {
    const Point d = b - a;
    const double lengthSquared = d.distanceSquared();
    // A zero-length segment would divide by zero, so it is measured as the point a.
    if (lengthSquared == 0.0) return (p - a).distance();
    const double t = std::clamp((p - a).dot(d) / lengthSquared, 0.0, 1.0);
    return (p - (a + d * t)).distance();
}

double arrowHitHeadLength(double strokeWidth, double length) {
    // For strokeWidth 4 and length 100: max(6, min(20, 8)) = 8.
    return std::max(strokeWidth * 1.5, std::min(length * 0.2, length * 0.08));
}

bool isPointInArrowhead(const Point& p, const Point& tip, const Point& from, double headLength,
                        double tolerance) {
    // Each wing points back from the tip at this angle to the shaft. Only the two wing segments
    // are tested, not the area between them.
    constexpr double wingAngle = std::numbers::pi / 5;
    const double angle = std::atan2(tip.y - from.y, tip.x - from.x);
    const Point wing1 =
        tip - Point{std::cos(angle - wingAngle), std::sin(angle - wingAngle)} * headLength;
    const Point wing2 =
        tip - Point{std::cos(angle + wingAngle), std::sin(angle + wingAngle)} * headLength;
    return distToSegment(p, tip, wing1) <= tolerance || distToSegment(p, tip, wing2) <= tolerance;
}

bool isTouchingShape(const Rect& shape, double strokeWidth, const Point& p) {
    // With strokeWidth 4, a point up to 22 pixels from an edge counts, on either side of it.
    const double tolerance = strokeWidth / 2 + 20;
    const Point corners[] = {shape.topLeft(), shape.topRight(), shape.bottomRight(),
                             shape.bottomLeft()};
    for (int edge = 0; edge < 4; ++edge) {
        if (distToSegment(p, corners[edge], corners[(edge + 1) % 4]) <= tolerance) return true;
    }
    return shape.contains(p);
}

bool hasPointWithin(const std::vector<Point>& points, const Point& p, double radius) {
    return std::any_of(points.begin(), points.end(),
                       [&](const Point& point) { return (point - p).distance() <= radius; });
}

}  // namespace quorvel
