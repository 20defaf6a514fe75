#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "utils/inkline/inkline.h"
#include "utils/inkline/outline_view.h"
#include "utils/inkline/stroke_outline.h"
#include "utils/inkline/stroke_smoothing.h"

namespace quorvel {

// The freehand outline of a stroke that grows at its end, worked out again
// only where it can still change. All but the last raw point have been
// smoothed for good, and all but the last stroke points have their sides for
// good; only the end is done anew for each outline. An end taper, whose length
// follows the whole stroke, or a start taper as long as the stroke, or a
// completed stroke, change the whole outline: those are outlined in full each
// time, as are strokes of one or two points.
class IncrementalStroke {
  public:
    IncrementalStroke();
    IncrementalStroke(const IncrementalStroke&) = delete;
    IncrementalStroke& operator=(const IncrementalStroke&) = delete;

    // Starts over without points, outlined with `options`.
    void reset(const StrokeOptions& options);
    const StrokeOptions& options() const { return _options; }
    const std::vector<PointVector>& points() const { return _raw; }
    // Drops the points from `count` on.
    void truncate(std::size_t count);
    void append(const PointVector& point);

    // getStroke(points(), options()), bit for bit; valid until the next change.
    // Asked again without a change, it is the same outline, not worked out again.
    OutlineView outline();
    // How many points at the start and at the end of the last outline() stay as
    // they are in later outlines while points are only appended, or the last
    // one replaced, and the generation stays the same.
    std::size_t settledFront() const { return _settledFront; }
    std::size_t settledBack() const { return _settledBack; }
    // Changes whenever the outline is started over; the settled points of one
    // generation say nothing about the next.
    std::uint64_t generation() const { return _generation; }

  private:
    bool _followsEnd() const;
    void _startOver();
    void _smooth();
    OutlineView _outlineSides();
    OutlineView _whole(TurningOutline outline);
    OutlineView _outlineNow();

    StrokeOptions _options;
    std::vector<PointVector> _raw;
    // The lowest raw index changed since the last outline.
    std::size_t _changedFrom = 0;
    // The last outline, while the points and options are those it was made of.
    std::optional<OutlineView> _current;

    // The smoothing of raw points [1, _walkedRaw), each taken as not the last.
    std::optional<StreamlineWalk> _walk;
    std::size_t _walkedRaw = 1;
    // The first _settledStrokePoints of these come from _walk; one more may follow.
    std::vector<StrokePoint> _strokePoints;
    std::size_t _settledStrokePoints = 0;

    // The sides of stroke points [0, _sidedPoints), up to _sidedPlace.
    OutlineSideLists _sideLists;
    std::optional<OutlineSides> _sides;
    OutlineSides::Place _sidedPlace;
    std::size_t _sidedPoints = 0;

    std::vector<PointVector> _startCap;
    std::vector<PointVector> _wholeOutline;
    std::size_t _wholeTurn = 0;
    std::size_t _settledFront = 0;
    std::size_t _settledBack = 0;
    std::uint64_t _generation = 0;
};

}  // namespace quorvel
