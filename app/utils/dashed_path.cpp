#include "utils/dashed_path.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace quorvel {

namespace {

// Curves are flattened into pieces of about this length (control polygon
// length), far below what a stroked dash can show.
constexpr double kFlatteningStep = 1.0;
constexpr int kMaxPiecesPerCurve = 4096;

double distance(const QPointF& a, const QPointF& b) {
    return std::hypot(b.x() - a.x(), b.y() - a.y());
}

void appendCubic(QPointF p0, const QPointF& p1, const QPointF& p2, const QPointF& p3,
                 std::vector<QPointF>& vertices) {
    const double controlLength = distance(p0, p1) + distance(p1, p2) + distance(p2, p3);
    if (!std::isfinite(controlLength)) {
        vertices.push_back(p3);  // keeps the contour's length non-finite
        return;
    }
    const int pieces = std::clamp(static_cast<int>(std::ceil(controlLength / kFlatteningStep)), 1,
                                  kMaxPiecesPerCurve);
    for (int i = 1; i <= pieces; ++i) {
        const double t = static_cast<double>(i) / pieces;
        const double u = 1.0 - t;
        vertices.push_back(u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 +
                           t * t * t * p3);
    }
}

}  // namespace

CircularIntervalList::CircularIntervalList(std::vector<double> values)
    : _values(std::move(values)), _total(std::accumulate(_values.begin(), _values.end(), 0.0)) {}

ContourMeasure::ContourMeasure(std::vector<QPointF> vertices) : _vertices(std::move(vertices)) {
    _lengths.reserve(_vertices.size());
    double running = 0.0;
    for (std::size_t i = 0; i < _vertices.size(); ++i) {
        if (i > 0) running += distance(_vertices[i - 1], _vertices[i]);
        _lengths.push_back(running);
    }
}

QPointF ContourMeasure::_pointAt(double at, std::size_t& segment) const {
    const double start = _lengths[segment];
    const double t = (at - start) / (_lengths[segment + 1] - start);
    return _vertices[segment] + (_vertices[segment + 1] - _vertices[segment]) * t;
}

void ContourMeasure::appendSegment(double from, double to, QPainterPath& out) const {
    from = std::max(from, 0.0);
    to = std::min(to, length());
    if (!(from < to)) return;
    // Segments whose end lies beyond `from` (first) and at or beyond `to` (last);
    // both have a positive length because from < to <= length().
    std::size_t first =
        std::upper_bound(_lengths.begin(), _lengths.end(), from) - _lengths.begin() - 1;
    std::size_t last =
        std::lower_bound(_lengths.begin(), _lengths.end(), to) - _lengths.begin() - 1;
    out.moveTo(_pointAt(from, first));
    for (std::size_t vertex = first + 1; vertex <= last; ++vertex) out.lineTo(_vertices[vertex]);
    out.lineTo(_pointAt(to, last));
}

std::vector<ContourMeasure> measureContours(const QPainterPath& path) {
    std::vector<ContourMeasure> contours;
    std::vector<QPointF> vertices;
    const auto finishContour = [&] {
        if (!vertices.empty()) contours.emplace_back(std::exchange(vertices, {}));
    };
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element element = path.elementAt(i);
        switch (element.type) {
            case QPainterPath::MoveToElement:
                finishContour();
                vertices.push_back(element);
                break;
            case QPainterPath::LineToElement:
                vertices.push_back(element);
                break;
            case QPainterPath::CurveToElement:
                // Always followed by its second control point and its end point. The
                // start is copied: appending may move the vertices.
                appendCubic(vertices.back(), element, path.elementAt(i + 1), path.elementAt(i + 2),
                            vertices);
                i += 2;
                break;
            case QPainterPath::CurveToDataElement:
                break;
        }
    }
    finishContour();
    return contours;
}

QPainterPath dashPath(const QPainterPath& source, const CircularIntervalList& intervals) {
    QPainterPath dashes;
    const std::vector<double>& values = intervals.values();
    const double total = intervals.total();
    if (values.empty() || !std::isfinite(total) || !(total > 0)) return dashes;
    const double count = static_cast<double>(values.size());

    for (const ContourMeasure& contour : measureContours(source)) {
        const double length = contour.length();
        if (!std::isfinite(length) || !(length > 0)) continue;

        // Every value shrinks alike so that whole cycles span the contour.
        const double cycles = std::ceil(length / total);
        const double cycle = length / cycles;
        const double shrink = (total - cycle) / count;
        std::vector<double> adjusted;
        for (double value : values) adjusted.push_back(value - shrink);
        if (values.size() % 2 == 1)
            adjusted.insert(adjusted.end(), adjusted.begin(), adjusted.end());

        // The pattern starts before the contour; whole cycles that end before it
        // are skipped at once, which leaves every dash where it was.
        double at = length - std::ceil(length / total * count) * total;
        const double adjustedCycle = cycle * static_cast<double>(adjusted.size()) / count;
        at += std::floor(-at / adjustedCycle) * adjustedCycle;

        bool isDash = true;
        for (std::size_t i = 0; at < length; i = (i + 1) % adjusted.size()) {
            if (isDash) contour.appendSegment(at, at + adjusted[i], dashes);
            at += adjusted[i];
            isDash = !isDash;
        }
    }
    return dashes;
}

}  // namespace quorvel
