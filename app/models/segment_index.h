#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "models/geometry.h"

namespace quorvel {

struct Stroke;

// The lines and arrows of the stroke store in filing order, with what their hit
// tests need kept side by side, so that testing all of them is one pass over
// contiguous boxes that rules out most of them.
class SegmentIndex {
  public:
    // Lines and arrows with at least two points, in id order; other strokes are ignored.
    void add(int id, const Stroke& stroke);
    // Keeps the id's place: ids are added in increasing order.
    void replace(int id, const Stroke& stroke);
    void remove(int id);
    void clear();

    // Ids of every segment within `radius` of `point` (beyond half its width),
    // or with `point` within `radius` of one of its heads, in filing order.
    std::vector<int> hitsAt(const Point& point, double radius) const;
    // The oldest of them.
    std::optional<int> firstHitAt(const Point& point, double radius) const;

  private:
    struct Segment {
        int id;
        Point from;
        Point to;
        double halfWidth;
        double headLength;  // 0 for lines
        bool twoSided;
        // Removed segments stay in place until enough of them are swept out at
        // once, so that removing one is not a move of the whole list.
        bool removed;

        bool hits(const Point& point, double radius) const;
    };

    // The segment's box grown by the farthest a hit can lie beyond it, before
    // the query radius is added; not a number once the segment is removed.
    static Rect _reachOf(const Segment& segment);
    static std::optional<Segment> _segmentFor(int id, const Stroke& stroke);
    std::vector<Segment>::const_iterator _lowerBound(int id) const;
    std::optional<std::size_t> _indexOf(int id) const;
    // Calls onHit(id) for each hit in filing order while it returns true.
    template <typename OnHit>
    void _forEachHit(const Point& point, double radius, OnHit onHit) const {
        for (std::size_t i = 0; i < _reach.size(); ++i) {
            if (_reach[i].inflate(radius).containsClosed(point) &&
                _segments[i].hits(point, radius) && !onHit(_segments[i].id)) {
                return;
            }
        }
    }

    std::vector<Segment> _segments;
    std::vector<Rect> _reach;  // parallel to _segments
    std::size_t _removedCount = 0;
};

}  // namespace quorvel
