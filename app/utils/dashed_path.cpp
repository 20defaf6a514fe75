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

ContourMeasure::ContourMeasure(std::vector<QPointF> vertices) {
    _vertices.reserve(vertices.size());
    _lengths.reserve(vertices.size());
    for (const QPointF& vertex : vertices) append(vertex);
}

void ContourMeasure::keep(std::size_t count) {
    if (count >= _vertices.size()) return;
    _vertices.resize(count);
    _lengths.resize(count);
}

void ContourMeasure::append(const QPointF& vertex) {
    _lengths.push_back(_vertices.empty() ? 0.0 : length() + distance(_vertices.back(), vertex));
    _vertices.push_back(vertex);
}

QPointF ContourMeasure::_pointAt(double at, std::size_t& segment) const {
    const double start = _lengths[segment];
    const double t = (at - start) / (_lengths[segment + 1] - start);
    return _vertices[segment] + (_vertices[segment + 1] - _vertices[segment]) * t;
}

template <typename Sink>
void ContourMeasure::_walkSegment(double from, double to, Sink&& sink) const {
    from = std::max(from, 0.0);
    to = std::min(to, length());
    if (!(from < to)) return;
    // Segments whose end lies beyond `from` (first) and at or beyond `to` (last);
    // both have a positive length because from < to <= length().
    std::size_t first =
        std::upper_bound(_lengths.begin(), _lengths.end(), from) - _lengths.begin() - 1;
    std::size_t last =
        std::lower_bound(_lengths.begin(), _lengths.end(), to) - _lengths.begin() - 1;
    sink(_pointAt(from, first));
    for (std::size_t vertex = first + 1; vertex <= last; ++vertex) sink(_vertices[vertex]);
    sink(_pointAt(to, last));
}

void ContourMeasure::appendSegment(double from, double to, QPainterPath& out) const {
    bool first = true;
    _walkSegment(from, to, [&](const QPointF& point) {
        if (first) {
            out.moveTo(point);
            first = false;
        } else {
            out.lineTo(point);
        }
    });
}

void ContourMeasure::appendPoints(double from, double to, std::vector<QPointF>& out) const {
    _walkSegment(from, to, [&](const QPointF& point) { out.push_back(point); });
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

TurningContourDashes::TurningContourDashes(const CircularIntervalList& intervals)
    : _cycle(intervals.values()) {
    if (_cycle.size() % 2 == 1) _cycle.insert(_cycle.end(), _cycle.begin(), _cycle.end());
    _cycleLength = std::accumulate(_cycle.begin(), _cycle.end(), 0.0);
}

// The whole cycles laid out exactly from the part's anchor: all but the last
// that fits, so that the stretch around the turn is at least one cycle long.
// `settled` becomes how many of them lie within the settled vertices.
std::size_t TurningContourDashes::_wholeCycles(const ContourMeasure& part,
                                               std::size_t settledVertices,
                                               std::size_t& settled) const {
    const auto cyclesWithin = [this](double length) -> std::size_t {
        const double cycles = std::floor(length / _cycleLength) - 1;
        return cycles > 0 ? static_cast<std::size_t>(cycles) : 0;
    };
    const std::size_t cycles = cyclesWithin(part.length());
    settledVertices = std::min(settledVertices, part.vertexCount());
    settled = settledVertices > 0
                  ? std::min(cycles, cyclesWithin(part.lengthAt(settledVertices - 1)))
                  : 0;
    return cycles;
}

// Cycles [from, to) of `part` counted from its anchor. Along a part read
// backwards each cycle is mirrored, so that the pattern runs the contour's way.
void TurningContourDashes::_layAnchored(const ContourMeasure& part, std::size_t from,
                                        std::size_t to, bool backwards,
                                        std::vector<QPainterPath>& dashes) const {
    for (std::size_t cycle = from; cycle < to; ++cycle) {
        const double cycleStart = static_cast<double>(cycle) * _cycleLength;
        double at = 0.0;
        for (std::size_t i = 0; i < _cycle.size(); at += _cycle[i], ++i) {
            if (i % 2 == 1) continue;
            QPainterPath dash;
            if (backwards) {
                const double end = cycleStart + _cycleLength - at;
                part.appendSegment(end - _cycle[i], end, dash);
                dash = dash.toReversed();
            } else {
                part.appendSegment(cycleStart + at, cycleStart + at + _cycle[i], dash);
            }
            dashes.push_back(std::move(dash));
        }
    }
}

// The stretch between the exact cycles of both parts, fitted with whole cycles
// whose values are all shortened alike (as dashPath fits a contour).
void TurningContourDashes::_layMiddle(double frontEnd, double backEnd) {
    std::vector<QPointF> points;
    _toTurn.appendPoints(frontEnd, _toTurn.length(), points);
    std::vector<QPointF> back;
    _fromEnd.appendPoints(backEnd, _fromEnd.length(), back);
    // The turn ends one part and begins the other.
    if (!points.empty() && !back.empty()) back.pop_back();
    points.insert(points.end(), back.rbegin(), back.rend());
    const ContourMeasure middle(std::move(points));
    const double length = middle.length();
    if (!(length > 0)) return;
    const double cycles = std::ceil(length / _cycleLength);
    const double shrink = (_cycleLength - length / cycles) / static_cast<double>(_cycle.size());
    double at = 0.0;
    for (double cycle = 0; cycle < cycles; ++cycle) {
        for (std::size_t i = 0; i < _cycle.size(); ++i) {
            const double value = _cycle[i] - shrink;
            if (i % 2 == 0) {
                _middle.emplace_back();
                middle.appendSegment(at, at + value, _middle.back());
                if (_middle.back().isEmpty()) _middle.pop_back();
            }
            at += value;
        }
    }
}

void TurningContourDashes::layOut(std::size_t settledToTurn, std::size_t settledFromEnd,
                                  bool continued) {
    _keptFront = continued ? _settledFront : 0;
    _keptBack = continued ? _settledBack : 0;
    const double length = _toTurn.length() + _fromEnd.length();
    if (_cycle.empty() || !std::isfinite(_cycleLength) || !(_cycleLength > 0) ||
        !std::isfinite(length) || !(length > 0)) {
        _front.clear();
        _middle.clear();
        _back.clear();
        _keptFront = _keptBack = _settledFront = _settledBack = 0;
        return;
    }
    const std::size_t dashesPerCycle = _cycle.size() / 2;
    std::size_t settledFrontCycles = 0;
    std::size_t settledBackCycles = 0;
    const std::size_t frontCycles = _wholeCycles(_toTurn, settledToTurn, settledFrontCycles);
    const std::size_t backCycles = _wholeCycles(_fromEnd, settledFromEnd, settledBackCycles);
    // Whatever settled before stays settled: its vertices never change again.
    _settledFront = std::max(_keptFront, settledFrontCycles * dashesPerCycle);
    _settledBack = std::max(_keptBack, settledBackCycles * dashesPerCycle);

    _front.resize(std::min(_keptFront, _front.size()));
    _layAnchored(_toTurn, _keptFront / dashesPerCycle, frontCycles, false, _front);
    _back.resize(std::min(_keptBack, _back.size()));
    _layAnchored(_fromEnd, _keptBack / dashesPerCycle, backCycles, true, _back);
    _middle.clear();
    _layMiddle(static_cast<double>(frontCycles) * _cycleLength,
               static_cast<double>(backCycles) * _cycleLength);
}

}  // namespace quorvel
