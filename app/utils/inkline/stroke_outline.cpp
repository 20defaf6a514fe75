/*
 * Builds the closed outline polygon of a freehand stroke from smoothed stroke points.
 * OutlineRadius gives each point's half width from its pressure and the start and end tapers.
 * OutlineSides walks the points in order, pushing left and right side points, putting half-circle
 * arcs at sharp turns and skipping side points too near the last one kept. Its walk state can be
 * saved with place() and restored with goBackTo(), so a caller can redo only the tail.
 * outlineStrokePoints joins the left side, end cap, reversed right side and start cap into one
 * list, using cosine and sine tables built once.
 */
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

    // The loop stops at N entries whatever t has reached, so the arrays never overflow; count says
    // how many were filled.
    ArcSteps(double angle, double start, double step) {
        // Example: start 0 and step 1/13 give at most t = 0, 1/13, …, 13/13, hence 14 corner
        // steps; starting at 1/13 gives at most 13.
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
    // Half a turn about the stroke point for the left side; cornerRightArc turns the same half
    // turn the other way.
    static const ArcSteps<kCornerSteps> steps(kPi, 0.0, kThirteenth);
    return steps;
}

const ArcSteps<kCornerSteps>& cornerRightArc() {
    static const ArcSteps<kCornerSteps> steps(-kPi, 0.0, kThirteenth);
    return steps;
}

const ArcSteps<kRoundSteps>& startCapArc() {
    // t = 0 is skipped because the start point is right.front(), which the outline already holds;
    // only the 13 points after it are added.
    static const ArcSteps<kRoundSteps> steps(kPi, kThirteenth, kThirteenth);
    return steps;
}

const ArcSteps<kRoundSteps>& dotArc() {
    // A full circle; t = 0 is skipped because t = 1 lands on the same place.
    static const ArcSteps<kRoundSteps> steps(2.0 * kPi, kThirteenth, kThirteenth);
    return steps;
}

const ArcSteps<kEndCapSteps>& endCapArc() {
    // Sweeps 3π in 29 steps, so the last point is the start rotated by π about the end point, on
    // the opposite side.
    static const ArcSteps<kEndCapSteps> steps(3.0 * kPi, kTwentyNinth, kTwentyNinth);
    return steps;
}

// Rotates one start point about the center by each tabled angle in table order, using the stored
// cosine and sine instead of calling trigonometry per point.
template <std::size_t N>
void appendArc(std::vector<PointVector>& out, const PointVector& start, const PointVector& center,
               const ArcSteps<N>& arc) {
    for (std::size_t k = 0; k < arc.count; ++k) {
        out.push_back(start.rotAround(center, arc.cosines[k], arc.sines[k]));
    }
}

// Example: an enabled taper with customTaper none, size 16 and length 40 gives 40; customTaper 10
// gives 10 at any length. A disabled taper gives 0, which OutlineRadius::at never applies, since
// no distance is below 0.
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
    // The inline arithmetic below matches PointVector::lerp only when both ends are finite; lerp
    // falls back to the finite end otherwise.
    if (!from.isFinite() || !to.isFinite()) {
        const PointVector offset = PointVector::lerp(from, to, t).perpendicular() * radius;
        return {p - offset, p + offset};
    }
    const double x = from.x + (to.x - from.x) * t;
    const double y = from.y + (to.y - from.y) * t;
    // Left takes the lerped pressure first, as p − offset would (right operand first). Right takes
    // p's first, as p + offset would (left operand first).
    const std::optional<double> pressure = PointVector::lerpPressure(from.pressure, to.pressure, t);
    // perpendicular(x, y) · radius = (y·radius, −(x·radius))
    return {{p.x - y * radius, p.y + x * radius, pressure ? pressure : p.pressure},
            {p.x + y * radius, p.y - x * radius, p.pressure ? p.pressure : pressure}};
}

std::vector<PointVector> dotArcAround(const PointVector& center, const PointVector& towards,
                                      double radius) {
    // Perpendicular to the line from `towards` to the center. For a lone point, `towards` is point
    // + vector, so the point's vector sets the orientation.
    PointVector direction = (center - towards).perpendicular().unit();
    // A lone point has no direction of its own; any fixed unit one keeps the full radius.
    if (direction.x == 0.0 && direction.y == 0.0) direction = {1.0, 0.0, direction.pressure};
    std::vector<PointVector> dot;
    dot.reserve(kRoundSteps);
    // The circle starts one radius from the center along −direction and goes once around.
    appendArc(dot, center + direction * -radius, center, dotArc());
    return dot;
}

// Where the outline's end lies: the last stroke point, or one vector beyond a lone one.
PointVector lastOutlinePoint(const std::vector<StrokePoint>& points) {
    return points.size() > 1 ? points.back().point : points.front().point + points.front().vector;
}

}  // namespace

// Both taper lengths are fixed here from the total length, once for every point asked about later.
OutlineRadius::OutlineRadius(const StrokeOptions& options, double totalLength)
    : _options(options),
      _totalLength(totalLength),
      _taperStart(endTaperLength(options.start, options.size, totalLength)),
      _taperEnd(endTaperLength(options.end, options.size, totalLength)) {}

double OutlineRadius::thin(const StrokePoint& point) const {
    // Takes no taper into account: a dot is drawn at this untapered radius. A point without
    // pressure counts as kDefaultPressure.
    return getStrokeRadius(_options.size, point.point.pressure.value_or(kDefaultPressure),
                           _options.thinning, _options.easing);
}

inline double OutlineRadius::at(const StrokePoint& point) const {
    const double length = point.runningLength;
    // Example: taperStart 20 with the identity easing gives 5/20 = 0.25 at length 5, and 1 for any
    // point from length 20 on.
    const double startFactor =
        length < _taperStart ? _options.start.easing(length / _taperStart) : 1.0;
    // Measured from the far end: totalLength 40, taperEnd 10 and length 35 give 5/10 = 0.5.
    const double endFactor = _totalLength - length < _taperEnd
                                 ? _options.end.easing((_totalLength - length) / _taperEnd)
                                 : 1.0;
    // Where both tapers overlap, the smaller factor wins. The radius never drops below 0.01, so a
    // tapered tip keeps a sliver of width.
    return std::max(0.01, thin(point) * std::min(startFactor, endFactor));
}

OutlineSides::OutlineSides(OutlineSideLists& lists, const StrokeOptions& options)
    : _left(lists.left),
      _right(lists.right),
      _minDistance((options.size * options.smoothing) * (options.size * options.smoothing)),
      _cornerThreshold(options.size / kCornerDivisor) {}

void OutlineSides::start(const StrokePoint& first, std::size_t pointCount) {
    // The previous vector starts as the first point's own vector, and both previous side points
    // start at the first point.
    _walk = {first.vector, first.point, first.point, false, 0, 0};
    _left.clear();
    // Room for one side point per stroke point plus two corner arcs; more corners just grow the
    // lists.
    _left.reserve(pointCount + 2 * kCornerSteps);
    _right.clear();
    _right.reserve(pointCount + 2 * kCornerSteps);
}

double OutlineSides::add(const std::vector<StrokePoint>& points, std::size_t from, std::size_t to,
                         const OutlineRadius& radii) {
    // Returns the radius of the last point added, or 0 when from equals to; callers use it as the
    // end cap radius.
    double radius = 0.0;
    for (std::size_t i = from; i < to; ++i) {
        radius = radii.at(points[i]);
        // The successor is passed even when it lies past `to`, since a point's sides depend on the
        // next vector. Only the list's last point gets none.
        _add(i, points[i], i + 1 < points.size() ? &points[i + 1] : nullptr, radius);
    }
    return radius;
}

inline void OutlineSides::_add(std::size_t index, const StrokePoint& point, const StrokePoint* next,
                               double radius) {
    const PointVector& v = point.vector;
    // Without a successor the point's own vector stands in, with a dot of 1, so the end never sees
    // a sharp turn ahead.
    const PointVector& nextVector = next ? next->vector : v;
    const double nextDot = next ? v.dot(nextVector) : 1.0;
    const double prevDot = v.dot(_walk.previousVector);
    // A turn from behind counts only when the previous point did not flag a sharp turn ahead, so
    // one corner is not drawn twice.
    const bool sharp = prevDot < _cornerThreshold && !_walk.previousSharp;
    const bool nextSharp = nextDot < _cornerThreshold;
    if (sharp || nextSharp) {
        // A corner replaces the usual side points with two half-circle arcs and one closing point
        // per side.
        _addCorner(point.point, nextVector, radius, nextSharp);
        return;
    }
    if (!next) {
        // The last point has nothing to blend with, so its sides lie straight across its own
        // vector and are always kept.
        const PointVector offset = v.perpendicular() * radius;
        _left.push_back(point.point - offset);
        _right.push_back(point.point + offset);
    } else {
        // The offset direction blends from the next vector (t = 0) to this one (t = 1) by their
        // dot. A straight run (dot 1) uses this vector; a sharper bend leans toward the next.
        const SidePoints sides = sidePointsAcross(point.point, nextVector, v, nextDot, radius);
        // The first two points always keep their sides, so the outline has a start even when
        // points crowd together.
        const bool always = index <= 1;
        _addIfFarEnough(_left, _walk.previousLeft, sides.left, always);
        _addIfFarEnough(_right, _walk.previousRight, sides.right, always);
    }
    // Only plain points update previousVector; after a corner it still holds the vector from
    // before the corner.
    _walk.previousSharp = false;
    _walk.previousVector = v;
}

// A Place is the walk state plus both side lengths. goBackTo restores it by cutting the lists to
// those lengths, which works because the walk only ever appends.
OutlineSides::Place OutlineSides::place() const {
    Place here = _walk;
    here.leftCount = _left.size();
    here.rightCount = _right.size();
    return here;
}

void OutlineSides::goBackTo(const Place& place) {
    _walk = place;
    _left.resize(place.leftCount);
    _right.resize(place.rightCount);
}

void OutlineSides::_addCorner(const PointVector& p, const PointVector& nextVector, double radius,
                              bool nextSharp) {
    // Both arcs start across the previous direction, left at p − offset and right at p + offset,
    // and turn half a circle opposite ways.
    const PointVector offset = _walk.previousVector.perpendicular() * radius;
    appendArc(_left, p - offset, p, cornerLeftArc());
    appendArc(_right, p + offset, p, cornerRightArc());
    const PointVector nextOffset = nextVector.perpendicular() * radius;
    // Rotating by π about p puts these across the next vector: geometrically p − nextOffset on the
    // left and p + nextOffset on the right.
    _left.push_back((p + nextOffset).rotAround(p, kPi));
    _right.push_back((p - nextOffset).rotAround(p, kPi));
    _walk.previousLeft = _right.back();
    _walk.previousRight = _left.back();
    // Set only when the turn lay ahead, so the next point skips the same corner; the next plain
    // point clears it again.
    if (nextSharp) _walk.previousSharp = true;
}

inline void OutlineSides::_addIfFarEnough(std::vector<PointVector>& side, PointVector& previous,
                                          const PointVector& candidate, bool always) const {
    // The check is strict, so a candidate exactly size·smoothing away is dropped. Only kept
    // candidates become the new reference.
    if (always || previous.distanceSquaredTo(candidate) > _minDistance) {
        side.push_back(candidate);
        previous = candidate;
    }
}

std::vector<PointVector> dotOutline(const std::vector<StrokePoint>& points, double radius) {
    // Centered on the first point; lastOutlinePoint only sets which way the circle starts.
    return dotArcAround(points.front().point, lastOutlinePoint(points), radius);
}

void appendOutlineEnd(std::vector<PointVector>& out, const std::vector<StrokePoint>& points,
                      double radius, bool pointedEnd) {
    const PointVector lastPoint = lastOutlinePoint(points);
    // A pointed end adds only the end point itself; otherwise a 29-point arc is swept around it.
    if (pointedEnd) {
        out.push_back(lastPoint);
        return;
    }
    // The arc starts one radius from the end point, perpendicular to the reversed last vector.
    const PointVector direction = (-points.back().vector).perpendicular();
    appendArc(out, lastPoint + direction * radius, lastPoint, endCapArc());
}

void appendOutlineStart(std::vector<PointVector>& out, const std::vector<StrokePoint>& points,
                        const PointVector& rightFront) {
    // Half a turn about the first stroke point, starting at the right side's first point, where
    // the reversed right side ends.
    appendArc(out, rightFront, points.front().point, startCapArc());
}

std::vector<PointVector> outlineStrokePoints(const std::vector<StrokePoint>& points,
                                             const StrokeOptions& options,
                                             OutlineSideLists& sideLists, std::size_t* turn) {
    // Reset first, so the early return reports 0.
    if (turn) *turn = 0;
    // !(size > 0) also rejects a NaN size, which a size <= 0 test would let through.
    if (points.empty() || !(options.size > 0.0)) return {};

    const OutlineRadius radii(options, points.back().runningLength);
    OutlineSides sides(sideLists, options);
    // The side lists come from the caller and start clears them, so their capacity is reused
    // between outlines.
    sides.start(points.front(), points.size());
    // One pass over every point; the returned radius is the last point's and sizes the end cap.
    const double radius = sides.add(points, 0, points.size(), radii);
    // A single untapered point becomes a full circle at the untapered radius. Its turn equals its
    // size, meaning no known turning point.
    if (points.size() == 1 && !radii.tapered()) {
        std::vector<PointVector> dot = dotOutline(points, radii.thin(points[0]));
        if (turn) *turn = dot.size();
        return dot;
    }

    const std::vector<PointVector>& left = sideLists.left;
    const std::vector<PointVector>& right = sideLists.right;
    const bool pointedEnd = radii.pointedEnd(points.size());
    std::vector<PointVector> outline;
    // The reserve matches exactly what is appended below, so joining never reallocates.
    outline.reserve(left.size() + (pointedEnd ? 1 : endCapArc().count) + right.size() +
                    (radii.roundStart() ? startCapArc().count : 0));
    outline.insert(outline.end(), left.begin(), left.end());
    appendOutlineEnd(outline, points, radius, pointedEnd);
    // The index of the first point on the way back, the right side's last, just after the end cap.
    if (turn) *turn = outline.size();
    // Reversed, so the polygon goes out along the left side and comes back along the right.
    outline.insert(outline.end(), right.rbegin(), right.rend());
    // Without a round start, the polygon closes straight from right.front() back to the first left
    // point.
    if (radii.roundStart()) appendOutlineStart(outline, points, right.front());
    return outline;
}

}  // namespace quorvel
