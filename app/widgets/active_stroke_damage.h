#pragma once

#include <QRectF>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "models/annotation.h"
#include "utils/inkline/outline_view.h"
#include "utils/inkline/stroke_options.h"

namespace quorvel {

// Which part of the screen a change of the stroke being drawn touches, so that
// a frame repaints the stroke's changing end, not the whole stroke. A freehand
// outline only changes near the end where points come in: the box of the
// outline points that may differ from the last frame's (with the neighbours
// their curves reach) holds every pixel that changes. The outline says which
// of its points are settled, so only the others are looked at; an outline
// that settles nothing is compared with the last one in full. A dashed
// outline's dashes say the same of themselves: the boxes of those not settled
// then and now hold every pixel that changes. Anything else repaints the
// stroke's old and new boxes.
class ActiveStrokeDamage {
  public:
    // The box (document pixels) whose pixels differ between the stroke as it was
    // at the last call and `stroke` now; empty when nothing changed. `ends` lends
    // its start and end options to the freehand outline, as the painter's do.
    QRectF update(const std::shared_ptr<const Stroke>& stroke, const StrokeOptions& ends);

  private:
    // What a frame showed of the stroke.
    struct Shown {
        const Stroke* identity = nullptr;
        Tools tool = Tools::draw;
        Color color{};
        double strokeWidth = 0.0;
        std::optional<StrokePattern> pattern;
        QRectF extent;
        // Of a solid freehand outline only; none for every other stroke.
        struct Outline {
            std::size_t size = 0;
            std::uint64_t generation = 0;
            std::size_t settledFront = 0;
            std::size_t settledBack = 0;
            // The box of the points that may still change, with their neighbours.
            QRectF unsettled;
            // The whole outline, kept when none of it is settled.
            std::vector<PointVector> whole;
        };
        std::optional<Outline> outline;
        // Of a dashed freehand outline only.
        struct Dashes {
            std::uint64_t generation = 0;
            std::size_t settledFront = 0;
            std::size_t settledBack = 0;
            // The box of the dashes that may still change.
            QRectF unsettled;
        };
        std::optional<Dashes> dashes;

        bool sameLook(const Shown& other) const;
    };
    // Also sets `outline` to a freehand stroke's outline.
    static Shown _shownOf(const Stroke& stroke, const StrokeOptions& ends, OutlineView& outline);
    static QRectF _outlineChange(const OutlineView& before, const OutlineView& after);
    // The box of `outline` outside its first `front` and last `back` points,
    // with the neighbours their curves reach.
    static QRectF _changeWithin(const OutlineView& outline, std::size_t front, std::size_t back);

    std::optional<Shown> _shown;
};

}  // namespace quorvel
