#pragma once

#include <vector>

#include "models/geometry.h"

namespace quorvel {

// Hit tests of the eraser and the move tool, in virtual-desktop physical pixels.
// Every test is a "≤ tolerance" comparison, so a not-a-number anywhere never hits.

// Distance from `p` to the segment a–b (to `a` when the segment has no length).
double distToSegment(const Point& p, const Point& a, const Point& b);

// The head length the hit tests use for an arrow of `length` and `strokeWidth`:
// longer than the drawn head for short arrows.
double arrowHitHeadLength(double strokeWidth, double length);

// Whether `p` lies within `tolerance` of one of the two wings of the head at
// `tip` of an arrow coming from `from`.
bool isPointInArrowhead(const Point& p, const Point& tip, const Point& from, double headLength,
                        double tolerance);

// Whether `p` touches the rectangle of a shape with border width `strokeWidth`:
// near one of its edges, or inside it.
bool isTouchingShape(const Rect& shape, double strokeWidth, const Point& p);

// Whether one of `points` lies within `radius` of `p`.
bool hasPointWithin(const std::vector<Point>& points, const Point& p, double radius);

}  // namespace quorvel
