/*
 * Works out the repaint box for the stroke being drawn by comparing a snapshot of what the last
 * frame showed with one built from the stroke now. _shownOf takes the snapshot, reading the
 * settled counts and generation of the stroke's freehand outline or its dashes. update picks the
 * narrowest comparison the two snapshots allow and keeps the new one for the next call, while
 * _changeWithin and _outlineChange turn ranges of outline points into boxes that include the
 * neighbours their curves reach.
 */
#include "widgets/active_stroke_damage.h"

#include <algorithm>

#include "widgets/stroke_painter.h"

namespace quorvel {

namespace {

// Antialiased edges and the rounding of a repaint to whole pixels.
constexpr double kEdgeSlack = 2.0;

// The highlight tool never counts as dashed, whatever its pattern.
bool isDashed(const Stroke& stroke) {
    return stroke.tool != Tools::hightlight && stroke.strokePattern == StrokePattern::dashed;
}

// The box of outline points [from, to], both ends clamped to the outline.
QRectF boxOf(const OutlineView& points, std::ptrdiff_t from, std::ptrdiff_t to) {
    // Example: with 10 points, a `from` of -2 and a `to` of 11 become 0 and 9; a range that ends
    // before it starts gives an empty box.
    const auto count = static_cast<std::ptrdiff_t>(points.size());
    from = std::max<std::ptrdiff_t>(from, 0);
    to = std::min(to, count - 1);
    if (from > to) return {};
    double left = points[from].x, top = points[from].y, right = left, bottom = top;
    for (std::ptrdiff_t i = from + 1; i <= to; ++i) {
        left = std::min(left, points[i].x);
        right = std::max(right, points[i].x);
        top = std::min(top, points[i].y);
        bottom = std::max(bottom, points[i].y);
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom))
        .adjusted(-kEdgeSlack, -kEdgeSlack, kEdgeSlack, kEdgeSlack);
}

// A null box stays null, so the slack never turns nothing to repaint into a repaint.
QRectF grownByEdge(const QRectF& box) {
    if (box.isNull()) return box;
    return box.adjusted(-kEdgeSlack, -kEdgeSlack, kEdgeSlack, kEdgeSlack);
}

}  // namespace

// Compares the stroke's address, not its content, so a different stroke object is never the same
// look.
bool ActiveStrokeDamage::Shown::sameLook(const Shown& other) const {
    return identity == other.identity && tool == other.tool && color == other.color &&
           strokeWidth == other.strokeWidth && pattern == other.pattern;
}

ActiveStrokeDamage::Shown ActiveStrokeDamage::_shownOf(const Stroke& stroke,
                                                       const StrokeOptions& ends,
                                                       OutlineView& outline) {
    Shown shown{&stroke, stroke.tool,  stroke.color, stroke.strokeWidth, stroke.strokePattern,
                {},      std::nullopt, std::nullopt};
    // Strokes that are not freehand keep only their painted box, so update can compare them only
    // by extent.
    if (!isFreehand(stroke)) {
        shown.extent = paintedBounds(stroke);
        return shown;
    }
    ActiveStrokeOutline& active = ActiveStrokeOutline::following(stroke);
    shown.extent = active.paintedBounds();
    if (stroke.tool == Tools::shapes) return shown;
    outline = active.outline(ends);
    if (isDashed(stroke)) {
        // Fewer than two outline points leave no dashes record, so update falls back to the boxes.
        if (outline.size() < 2) return shown;
        const DashedOutline& dashes = active.dashes(ends);
        shown.dashes = {dashes.generation(), dashes.settledFront(), dashes.settledBack(),
                        grownByEdge(dashes.boxBeyond(dashes.settledFront(), dashes.settledBack()))};
        return shown;
    }
    const IncrementalStroke& outliner = active.outliner();
    Shown::Outline& kept = shown.outline.emplace();
    kept.size = outline.size();
    kept.generation = outliner.generation();
    kept.settledFront = outliner.settledFront();
    kept.settledBack = outliner.settledBack();
    kept.unsettled = _changeWithin(outline, kept.settledFront, kept.settledBack);
    // Only an outline with nothing settled is copied whole, for _outlineChange to compare point by
    // point.
    if (kept.settledFront == 0 && kept.settledBack == 0) kept.whole = outline.toVector();
    return shown;
}

// The outline is a closed polygon of quadratic curves, each reaching from the
// midpoint before its control point to the one after, so a changed point moves
// the curves up to two points around it.
QRectF ActiveStrokeDamage::_changeWithin(const OutlineView& outline, std::size_t front,
                                         std::size_t back) {
    const auto count = static_cast<std::ptrdiff_t>(outline.size());
    // Example: 10 points with 4 settled at the front and 3 at the back leave points 4 to 6
    // unsettled; first 2 and last 8 add two neighbours on each side.
    const auto first = static_cast<std::ptrdiff_t>(front) - 2;
    const auto last = count - static_cast<std::ptrdiff_t>(back) + 1;
    QRectF change = boxOf(outline, first, last);
    // The closing edge from the last point back to the first.
    if (front < 1 || back < 2) {
        // Settled ends this short may still move the closing curve, so the first point and the
        // last two join the box.
        change |= boxOf(outline, 0, 0) | boxOf(outline, count - 2, count - 1);
    }
    return change;
}

QRectF ActiveStrokeDamage::_outlineChange(const OutlineView& before, const OutlineView& after) {
    const std::size_t shared = std::min(before.size(), after.size());
    std::size_t prefix = 0;
    while (prefix < shared && before[prefix] == after[prefix]) ++prefix;
    // Identical outlines need no repaint.
    if (prefix == before.size() && prefix == after.size()) return {};
    std::size_t suffix = 0;
    // The suffix stops where the prefix ends, so the two never overlap, even when one outline is
    // longer.
    while (suffix < shared - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
        ++suffix;
    }
    // The equal prefix and suffix act as settled ends; both outlines' boxes are joined, since
    // removed points and new ones both change pixels.
    return _changeWithin(before, prefix, suffix) | _changeWithin(after, prefix, suffix);
}

QRectF ActiveStrokeDamage::update(const std::shared_ptr<const Stroke>& stroke,
                                  const StrokeOptions& ends) {
    std::optional<Shown> now;
    OutlineView outline;
    // A null stroke leaves `now` empty: the damage is then the last frame's extent, and the
    // snapshot is cleared.
    if (stroke) now = _shownOf(*stroke, ends, outline);
    QRectF damage;
    const Shown::Dashes* dashesBefore = _shown && _shown->dashes ? &*_shown->dashes : nullptr;
    const Shown::Dashes* dashesAfter = now && now->dashes ? &*now->dashes : nullptr;
    // A dashes record exists only for a non-null stroke, so dereferencing `stroke` below is valid.
    if (dashesBefore && dashesAfter && _shown->sameLook(*now) &&
        dashesBefore->generation == dashesAfter->generation) {
        // Only the dashes not settled then can have changed since.
        const DashedOutline& dashes = ActiveStrokeOutline::following(*stroke).dashes(ends);
        damage = dashesBefore->unsettled | grownByEdge(dashes.boxBeyond(dashesBefore->settledFront,
                                                                        dashesBefore->settledBack));
        _shown = std::move(now);
        return damage;
    }
    const Shown::Outline* before = _shown ? _shown->outline ? &*_shown->outline : nullptr : nullptr;
    const Shown::Outline* after = now && now->outline ? &*now->outline : nullptr;
    // A changed look, or an outline of a single point, cannot be compared point by point.
    const bool comparable =
        before && after && _shown->sameLook(*now) && before->size > 1 && after->size > 1;
    // When both snapshots hold the whole outline they are compared in full; failing that, with an
    // unchanged generation, the current outline from _shownOf is measured outside the points
    // settled at the last frame.
    if (comparable && !before->whole.empty() && !after->whole.empty()) {
        damage = _outlineChange(before->whole, after->whole);
    } else if (comparable && before->generation == after->generation) {
        // Only what was not settled then can have changed since.
        damage =
            before->unsettled | _changeWithin(outline, before->settledFront, before->settledBack);
    } else {
        // Different looks, generations or kinds of stroke repaint the old and new boxes.
        if (_shown) damage |= _shown->extent;
        if (now) damage |= now->extent;
    }
    // The snapshot is replaced on every path, so each call compares only with the call before it.
    _shown = std::move(now);
    return damage;
}

}  // namespace quorvel
