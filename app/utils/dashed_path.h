#pragma once

#include <QPainterPath>
#include <QPointF>
#include <utility>
#include <vector>

namespace quorvel {

// Dash and gap lengths, alternating and starting with a dash.
class CircularIntervalList {
  public:
    explicit CircularIntervalList(std::vector<double> values);

    const std::vector<double>& values() const { return _values; }
    // The length of one whole cycle.
    double total() const { return _total; }

  private:
    std::vector<double> _values;
    double _total;
};

// One contour of a path as a polyline (curves flattened finely) with the
// running length at each vertex.
class ContourMeasure {
  public:
    explicit ContourMeasure(std::vector<QPointF> vertices);

    // Not finite when a coordinate is not finite.
    double length() const { return _lengths.empty() ? 0.0 : _lengths.back(); }
    // Appends the part from distance `from` to `to`, clipped to the contour, as a
    // new subpath of `out`; appends nothing when the clipped part is empty.
    void appendSegment(double from, double to, QPainterPath& out) const;

  private:
    QPointF _pointAt(double distance, std::size_t& segment) const;

    std::vector<QPointF> _vertices;
    std::vector<double> _lengths;
};

// The contours of a path, each begun by a move.
std::vector<ContourMeasure> measureContours(const QPainterPath& path);

// The dashes of every contour of `source`, the intervals stretched or shrunk so
// that whole cycles fit each contour.
QPainterPath dashPath(const QPainterPath& source, const CircularIntervalList& intervals);

}  // namespace quorvel
