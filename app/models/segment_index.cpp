/*
 * Keeps one hit-test record for each line or arrow stroke, in two parallel vectors sorted by id:
 * the segment, and a reach box grown to cover its width and heads. A query checks each box, grown
 * by the query radius, before running the exact test. Removal marks a slot and blanks its box.
 * Slots are compacted once more than half of them are removed, and add reuses a removed slot that
 * has the same id.
 */
#include "models/segment_index.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "models/annotation.h"
#include "models/hit_geometry.h"

namespace quorvel {

namespace {

// _forEachHit never reads the removed flag, so a removed slot is skipped only because this box
// fails the containment test.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

}  // namespace

bool SegmentIndex::Segment::hits(const Point& point, double radius) const {
    // With halfWidth 2 and radius 5, a point up to 7 pixels from the centre line hits.
    if (distToSegment(point, from, to) <= halfWidth + radius) return true;
    if (headLength == 0.0) return false;
    return isPointInArrowhead(point, to, from, headLength, radius) ||
           (twoSided && isPointInArrowhead(point, from, to, headLength, radius));
}

Rect SegmentIndex::_reachOf(const Segment& segment) {
    // A head lies within its length of its tip. The slack covers rounding, which
    // grows with the size of the coordinates.
    const double slack = 1.0 + 1e-9 * (std::abs(segment.from.x) + std::abs(segment.from.y) +
                                       std::abs(segment.to.x) + std::abs(segment.to.y));
    // Heads lie within headLength of a tip, so the larger of headLength and halfWidth bounds every
    // hit. Coordinates whose absolute values sum to 10,000 give a slack of 1.00001.
    return Rect::fromPoints(segment.from, segment.to)
        .inflate(std::max(segment.halfWidth, segment.headLength) + slack);
}

std::optional<SegmentIndex::Segment> SegmentIndex::_segmentFor(int id, const Stroke& stroke) {
    // Only the first and last points matter, so the points in between never affect hits.
    if (!stroke.isSegment() || stroke.points.size() < 2) return std::nullopt;
    const Point from = stroke.points.front();
    const Point to = stroke.points.back();
    const double headLength = stroke.tool == Tools::arrows
                                  ? arrowHitHeadLength(stroke.strokeWidth, (to - from).distance())
                                  : 0.0;
    return Segment{
        id,   from, to, stroke.strokeWidth / 2, headLength, stroke.twoSidedArrow.value_or(false),
        false};
}

void SegmentIndex::add(int id, const Stroke& stroke) {
    const auto segment = _segmentFor(id, stroke);
    if (!segment) return;
    const auto place = _lowerBound(id);
    const auto index = static_cast<std::size_t>(place - _segments.begin());
    // This slot holds a removed copy, so taking it back lowers the removed count.
    if (place != _segments.end() && place->id == id) {  // a removed one comes back
        --_removedCount;
        _segments[index] = *segment;
        _reach[index] = _reachOf(*segment);
        return;
    }
    // Inserting at the lower bound keeps both vectors sorted by id and in step with each other.
    _segments.insert(_segments.begin() + static_cast<std::ptrdiff_t>(index), *segment);
    _reach.insert(_reach.begin() + static_cast<std::ptrdiff_t>(index), _reachOf(*segment));
}

void SegmentIndex::replace(int id, const Stroke& stroke) {
    const auto index = _indexOf(id);
    const auto segment = _segmentFor(id, stroke);
    // If the stroke no longer yields a segment, the old entry stays as it was.
    if (!index || !segment) return;
    _segments[*index] = *segment;
    _reach[*index] = _reachOf(*segment);
}

void SegmentIndex::remove(int id) {
    const auto index = _indexOf(id);
    if (!index) return;
    _segments[*index].removed = true;
    _reach[*index] = {nan, nan, nan, nan};
    // With 10 slots, the fifth removal returns (10 ≤ 10) and the sixth compacts (12 > 10).
    // Compaction keeps id order and resets the count.
    if (++_removedCount * 2 <= _segments.size()) return;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < _segments.size(); ++i) {
        if (_segments[i].removed) continue;
        _segments[kept] = _segments[i];
        _reach[kept] = _reach[i];
        ++kept;
    }
    _segments.resize(kept);
    _reach.resize(kept);
    _removedCount = 0;
}

void SegmentIndex::clear() {
    _segments.clear();
    _reach.clear();
    _removedCount = 0;
}

std::vector<int> SegmentIndex::hitsAt(const Point& point, double radius) const {
    std::vector<int> ids;
    _forEachHit(point, radius, [&](int id) {
        ids.push_back(id);
        return true;
    });
    return ids;
}

std::optional<int> SegmentIndex::firstHitAt(const Point& point, double radius) const {
    std::optional<int> first;
    _forEachHit(point, radius, [&](int id) {
        first = id;
        // Returning false ends the scan, so the result is the lowest live id that hits.
        return false;
    });
    return first;
}

std::vector<SegmentIndex::Segment>::const_iterator SegmentIndex::_lowerBound(int id) const {
    return std::lower_bound(_segments.begin(), _segments.end(), id,
                            [](const Segment& segment, int key) { return segment.id < key; });
}

std::optional<std::size_t> SegmentIndex::_indexOf(int id) const {
    const auto found = _lowerBound(id);
    // A removed slot counts as absent for replace and remove.
    if (found == _segments.end() || found->id != id || found->removed) return std::nullopt;
    return static_cast<std::size_t>(found - _segments.begin());
}

}  // namespace quorvel
