#include "utils/inkline/stroke_outline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace quorvel {

namespace {

// A turn is a corner when the dot product of successive unit vectors falls
// below size / kCornerDivisor.
constexpr double kCornerDivisor = 128.0;

// Cosines and sines of angle·t for t = start, start + step, ... while t ≤ 1,
// with t accumulated by repeated addition as the outline's arcs step it.
template <std::size_t N>
struct ArcSteps {
    std::array<double, N> cosines{};
    std::array<double, N> sines{};
    std::size_t count = 0;

    ArcSteps(double angle, double start, double step) {
        for (double t = start; t <= 1.0 && count < N; t += step, ++count) {
            cosines[count] = std::cos(angle * t);
            sines[count] = std::sin(angle * t);
        }
    }
};

constexpr double kThirteenth = 1.0 / 13.0;
constexpr double kTwentyNinth = 1.0 / 29.0;
constexpr double kPi = std::numbers::pi;
constexpr std::size_t kCornerSteps = 14;  // t = 0 … 13/13
constexpr std::size_t kRoundSteps = 13;   // t = 1/13 … 13/13
constexpr std::size_t kEndCapSteps = 29;  // t = 1/29 … 29/29

const ArcSteps<kCornerSteps>& cornerLeftArc() {
    static const ArcSteps<kCornerSteps> steps(kPi, 0.0, kThirteenth);
    return steps;
}

const ArcSteps<kCornerSteps>& cornerRightArc() {
    static const ArcSteps<kCornerSteps> steps(-kPi, 0.0, kThirteenth);
    return steps;
}

const ArcSteps<kRoundSteps>& startCapArc() {
    static const ArcSteps<kRoundSteps> steps(kPi, kThirteenth, kThirteenth);
    return steps;
}

const ArcSteps<kRoundSteps>& dotArc() {
    static const ArcSteps<kRoundSteps> steps(2.0 * kPi, kThirteenth, kThirteenth);
    return steps;
}

const ArcSteps<kEndCapSteps>& endCapArc() {
    static const ArcSteps<kEndCapSteps> steps(3.0 * kPi, kTwentyNinth, kTwentyNinth);
    return steps;
}

template <std::size_t N>
void appendArc(std::vector<PointVector>& out, const PointVector& start, const PointVector& center,
               const ArcSteps<N>& arc) {
    for (std::size_t k = 0; k < arc.count; ++k) {
        out.push_back(start.rotAround(center, arc.cosines[k], arc.sines[k]));
    }
}

double endTaperLength(const StrokeEndOptions& end, double size, double totalLength) {
    if (!end.taperEnabled) return 0.0;
    return end.customTaper.value_or(std::max(size, totalLength));
}

struct SidePoints {
    PointVector left;
    PointVector right;
};

// p − offset and p + offset for offset = perpendicular(lerp(from, to, t)) · radius.
// This runs for nearly every stroke point, so it works on plain numbers instead
// of chaining point temporaries; the results, pressures included, are the same.
SidePoints sidePointsAcross(const PointVector& p, const PointVector& from, const PointVector& to,
                            double t, double radius) {
    if (!from.isFinite() || !to.isFinite()) {
        const PointVector offset = PointVector::lerp(from, to, t).perpendicular() * radius;
        return {p - offset, p + offset};
    }
    const double x = from.x + (to.x - from.x) * t;
    const double y = from.y + (to.y - from.y) * t;
    const std::optional<double> pressure = PointVector::lerpPressure(from.pressure, to.pressure, t);
    // perpendicular(x, y) · radius = (y·radius, −(x·radius))
    return {{p.x - y * radius, p.y + x * radius, pressure ? pressure : p.pressure},
            {p.x + y * radius, p.y - x * radius, p.pressure ? p.pressure : pressure}};
}

// The side points of the stroke, collected while walking it.
class OutlineSides {
  public:
    OutlineSides(OutlineSideLists& lists, const StrokePoint& first, std::size_t pointCount,
                 double minDistance, double cornerThreshold)
        : _left(lists.left),
          _right(lists.right),
          _previousVector(first.vector),
          _previousLeft(first.point),
          _previousRight(first.point),
          _minDistance(minDistance),
          _cornerThreshold(cornerThreshold) {
        _left.clear();
        _left.reserve(pointCount + 2 * kCornerSteps);
        _right.clear();
        _right.reserve(pointCount + 2 * kCornerSteps);
    }

    void add(std::size_t index, const StrokePoint& point, const StrokePoint* next, double radius) {
        const PointVector& v = point.vector;
        const PointVector& nextVector = next ? next->vector : v;
        const double nextDot = next ? v.dot(nextVector) : 1.0;
        const double prevDot = v.dot(_previousVector);
        const bool sharp = prevDot < _cornerThreshold && !_previousSharp;
        const bool nextSharp = nextDot < _cornerThreshold;
        if (sharp || nextSharp) {
            _addCorner(point.point, nextVector, radius, nextSharp);
            return;
        }
        if (!next) {
            const PointVector offset = v.perpendicular() * radius;
            _left.push_back(point.point - offset);
            _right.push_back(point.point + offset);
        } else {
            const SidePoints sides = sidePointsAcross(point.point, nextVector, v, nextDot, radius);
            const bool always = index <= 1;
            _addIfFarEnough(_left, _previousLeft, sides.left, always);
            _addIfFarEnough(_right, _previousRight, sides.right, always);
        }
        _previousSharp = false;
        _previousVector = v;
    }

  private:
    // A half-circle on each side, then the point across the turn.
    void _addCorner(const PointVector& p, const PointVector& nextVector, double radius,
                    bool nextSharp) {
        const PointVector offset = _previousVector.perpendicular() * radius;
        appendArc(_left, p - offset, p, cornerLeftArc());
        appendArc(_right, p + offset, p, cornerRightArc());
        const PointVector nextOffset = nextVector.perpendicular() * radius;
        _left.push_back((p + nextOffset).rotAround(p, kPi));
        _right.push_back((p - nextOffset).rotAround(p, kPi));
        _previousLeft = _right.back();
        _previousRight = _left.back();
        if (nextSharp) _previousSharp = true;
    }

    void _addIfFarEnough(std::vector<PointVector>& side, PointVector& previous,
                         const PointVector& candidate, bool always) const {
        if (always || previous.distanceSquaredTo(candidate) > _minDistance) {
            side.push_back(candidate);
            previous = candidate;
        }
    }

    std::vector<PointVector>& _left;
    std::vector<PointVector>& _right;
    PointVector _previousVector;
    PointVector _previousLeft;
    PointVector _previousRight;
    bool _previousSharp = false;
    // Squared distance a side point must keep from the previous one on its side.
    double _minDistance;
    // A turn whose dot product falls below this is a corner.
    double _cornerThreshold;
};

std::vector<PointVector> dotOutline(const PointVector& center, const PointVector& towards,
                                    double radius) {
    PointVector direction = (center - towards).perpendicular().unit();
    // A lone point has no direction of its own; any fixed unit one keeps the full radius.
    if (direction.x == 0.0 && direction.y == 0.0) direction = {1.0, 0.0, direction.pressure};
    std::vector<PointVector> dot;
    dot.reserve(kRoundSteps);
    appendArc(dot, center + direction * -radius, center, dotArc());
    return dot;
}

}  // namespace

std::vector<PointVector> outlineStrokePoints(const std::vector<StrokePoint>& points,
                                             const StrokeOptions& options,
                                             OutlineSideLists& sideLists) {
    const double size = options.size;
    if (points.empty() || !(size > 0.0)) return {};

    const double totalLength = points.back().runningLength;
    const double taperStart = endTaperLength(options.start, size, totalLength);
    const double taperEnd = endTaperLength(options.end, size, totalLength);
    const double minDistance = (size * options.smoothing) * (size * options.smoothing);

    OutlineSides sides(sideLists, points.front(), points.size(), minDistance,
                       size / kCornerDivisor);
    double firstRadius = 0.0;
    double radius = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const StrokePoint& point = points[i];
        const double thin = getStrokeRadius(size, point.point.pressure.value_or(kDefaultPressure),
                                            options.thinning, options.easing);
        const double length = point.runningLength;
        const double startFactor =
            length < taperStart ? options.start.easing(length / taperStart) : 1.0;
        const double endFactor = totalLength - length < taperEnd
                                     ? options.end.easing((totalLength - length) / taperEnd)
                                     : 1.0;
        radius = std::max(0.01, thin * std::min(startFactor, endFactor));
        const StrokePoint* next = i + 1 < points.size() ? &points[i + 1] : nullptr;
        sides.add(i, point, next, radius);
        if (i == 0) firstRadius = thin;
    }

    const PointVector& firstPoint = points.front().point;
    const PointVector lastPoint =
        points.size() > 1 ? points.back().point : firstPoint + points.front().vector;
    const bool tapered = taperStart > 0.0 || taperEnd > 0.0;
    if (points.size() == 1 && !tapered) return dotOutline(firstPoint, lastPoint, firstRadius);

    const std::vector<PointVector>& left = sideLists.left;
    const std::vector<PointVector>& right = sideLists.right;
    const bool pointedEnd = taperEnd > 0.0 || (taperStart > 0.0 && points.size() == 1);
    const bool roundStart = taperStart <= 0.0;
    std::vector<PointVector> outline;
    outline.reserve(left.size() + (pointedEnd ? 1 : endCapArc().count) + right.size() +
                    (roundStart ? startCapArc().count : 0));
    outline.insert(outline.end(), left.begin(), left.end());
    if (pointedEnd) {
        outline.push_back(lastPoint);
    } else {
        const PointVector direction = (-points.back().vector).perpendicular();
        appendArc(outline, lastPoint + direction * radius, lastPoint, endCapArc());
    }
    outline.insert(outline.end(), right.rbegin(), right.rend());
    if (roundStart) appendArc(outline, right.front(), firstPoint, startCapArc());
    return outline;
}

}  // namespace quorvel
