#include "widgets/active_stroke_damage.h"

#include <algorithm>

#include "widgets/stroke_painter.h"

namespace quorvel {

namespace {

// Antialiased edges and the rounding of a repaint to whole pixels.
constexpr double kEdgeSlack = 2.0;

bool isSolidFreehand(const Stroke& stroke) {
    if (stroke.hasShapeCorners() || stroke.isSegment() || stroke.tool == Tools::shapes)
        return false;
    return stroke.tool == Tools::hightlight || stroke.strokePattern != StrokePattern::dashed;
}

// The box of outline points [from, to], both ends clamped to the outline.
QRectF boxOf(const std::vector<PointVector>& points, std::ptrdiff_t from, std::ptrdiff_t to) {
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

}  // namespace

bool ActiveStrokeDamage::Shown::sameLook(const Shown& other) const {
    return identity == other.identity && tool == other.tool && color == other.color &&
           strokeWidth == other.strokeWidth && pattern == other.pattern;
}

ActiveStrokeDamage::Shown ActiveStrokeDamage::_shownOf(const Stroke& stroke,
                                                       const StrokeOptions& ends) {
    Shown shown{&stroke,
                stroke.tool,
                stroke.color,
                stroke.strokeWidth,
                stroke.strokePattern,
                paintedBounds(stroke),
                nullptr};
    if (isSolidFreehand(stroke)) shown.outline = freehandOutline(stroke, ends);
    return shown;
}

// The outline is a closed polygon of quadratic curves, each reaching from the
// midpoint before its control point to the one after, so a changed point moves
// the curves up to two points around it.
QRectF ActiveStrokeDamage::_outlineChange(const std::vector<PointVector>& before,
                                          const std::vector<PointVector>& after) {
    const std::size_t shared = std::min(before.size(), after.size());
    std::size_t prefix = 0;
    while (prefix < shared && before[prefix] == after[prefix]) ++prefix;
    if (prefix == before.size() && prefix == after.size()) return {};
    std::size_t suffix = 0;
    while (suffix < shared - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
        ++suffix;
    }
    QRectF change;
    for (const auto* outline : {&before, &after}) {
        const auto count = static_cast<std::ptrdiff_t>(outline->size());
        const auto first = static_cast<std::ptrdiff_t>(prefix) - 2;
        const auto last = count - static_cast<std::ptrdiff_t>(suffix) + 1;
        change |= boxOf(*outline, first, last);
        // The closing edge from the last point back to the first.
        if (prefix < 1 || suffix < 2)
            change |= boxOf(*outline, 0, 0) | boxOf(*outline, count - 2, count - 1);
    }
    return change;
}

QRectF ActiveStrokeDamage::update(const std::shared_ptr<const Stroke>& stroke,
                                  const StrokeOptions& ends) {
    std::optional<Shown> now;
    if (stroke) now = _shownOf(*stroke, ends);
    QRectF damage;
    if (_shown && now && _shown->sameLook(*now) && _shown->outline && now->outline &&
        _shown->outline->size() > 1 && now->outline->size() > 1) {
        damage = _outlineChange(*_shown->outline, *now->outline);
    } else {
        if (_shown) damage |= _shown->extent;
        if (now) damage |= now->extent;
    }
    _shown = std::move(now);
    return damage;
}

}  // namespace quorvel
