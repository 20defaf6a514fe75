#pragma once

#include <QRectF>
#include <memory>
#include <optional>
#include <vector>

#include "models/annotation.h"
#include "utils/inkline/stroke_options.h"

namespace quorvel {

// Which part of the screen a change of the stroke being drawn touches, so that
// a frame repaints the stroke's changing end, not the whole stroke. A freehand
// outline only changes near the end where points come in: the box of the
// outline points that differ from the last frame's (with the neighbours their
// curves reach) holds every pixel that changes. Anything else repaints the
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
        // The solid freehand outline; empty for every other stroke.
        std::shared_ptr<const std::vector<PointVector>> outline;

        bool sameLook(const Shown& other) const;
    };
    static Shown _shownOf(const Stroke& stroke, const StrokeOptions& ends);
    static QRectF _outlineChange(const std::vector<PointVector>& before,
                                 const std::vector<PointVector>& after);

    std::optional<Shown> _shown;
};

}  // namespace quorvel
