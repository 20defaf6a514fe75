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
// running length at each vertex. A contour can be cut back to its first
// vertices and grown again; the lengths of those it keeps stay as they were.
class ContourMeasure {
  public:
    ContourMeasure() = default;
    explicit ContourMeasure(std::vector<QPointF> vertices);

    std::size_t vertexCount() const { return _vertices.size(); }
    const QPointF& vertex(std::size_t index) const { return _vertices[index]; }
    // The running length at a vertex; not finite after a coordinate that is not finite.
    double lengthAt(std::size_t vertex) const { return _lengths[vertex]; }
    double length() const { return _lengths.empty() ? 0.0 : _lengths.back(); }
    // Keeps the first `count` vertices.
    void keep(std::size_t count);
    void append(const QPointF& vertex);
    // Appends the part from distance `from` to `to`, clipped to the contour, as a
    // new subpath of `out`; appends nothing when the clipped part is empty.
    void appendSegment(double from, double to, QPainterPath& out) const;
    // The same part's points, appended to `out`.
    void appendPoints(double from, double to, std::vector<QPointF>& out) const;

  private:
    QPointF _pointAt(double distance, std::size_t& segment) const;
    template <typename Sink>
    void _walkSegment(double from, double to, Sink&& sink) const;

    std::vector<QPointF> _vertices;
    std::vector<double> _lengths;
};

// The dashes of a contour that changes only around one place on it, its turn
// (the end of a growing freehand outline, where it turns back): whole cycles
// of the intervals, exactly as given, are laid out from the contour's start
// towards the turn and from its end back towards it, and only the stretch
// around the turn is fitted with whole cycles shortened to its length, as
// dashPath fits a contour. The contour is given as its part up to the turn
// and its part after it, read from the contour's end backwards. Dashes far
// from the turn stay where they are while the contour grows there, so they
// are kept from one layout to the next instead of being laid out again.
class TurningContourDashes {
  public:
    explicit TurningContourDashes(const CircularIntervalList& intervals);

    // The contour's parts: fill them (keeping the vertices that stayed), then lay out.
    ContourMeasure& toTurn() { return _toTurn; }
    ContourMeasure& fromEnd() { return _fromEnd; }
    // Lays the dashes out. `continued`: the vertices settled at the last layout
    // are still there as they were. `settledToTurn` and `settledFromEnd`: how
    // many first vertices of each part stay so in later layouts.
    void layOut(std::size_t settledToTurn, std::size_t settledFromEnd, bool continued);

    // The dashes, each a path of its own, in contour order: front(), middle(),
    // then back() read backwards (it runs from the contour's end). None for a
    // contour of length zero or not finite.
    const std::vector<QPainterPath>& front() const { return _front; }
    const std::vector<QPainterPath>& middle() const { return _middle; }
    const std::vector<QPainterPath>& back() const { return _back; }
    // How many of front() and back() the last layout kept as they were, and
    // how many stay so in later continued layouts.
    std::size_t keptFront() const { return _keptFront; }
    std::size_t keptBack() const { return _keptBack; }
    std::size_t settledFront() const { return _settledFront; }
    std::size_t settledBack() const { return _settledBack; }

  private:
    std::size_t _wholeCycles(const ContourMeasure& part, std::size_t settledVertices,
                             std::size_t& settled) const;
    void _layAnchored(const ContourMeasure& part, std::size_t from, std::size_t to, bool backwards,
                      std::vector<QPainterPath>& dashes) const;
    void _layMiddle(double frontEnd, double backEnd);

    // One cycle of dashes and gaps, doubled when odd, starting with a dash.
    std::vector<double> _cycle;
    double _cycleLength = 0.0;
    ContourMeasure _toTurn;
    ContourMeasure _fromEnd;
    std::vector<QPainterPath> _front;
    std::vector<QPainterPath> _middle;
    // From the contour's end backwards, each drawn forwards.
    std::vector<QPainterPath> _back;
    std::size_t _keptFront = 0;
    std::size_t _keptBack = 0;
    std::size_t _settledFront = 0;
    std::size_t _settledBack = 0;
};

// The contours of a path, each begun by a move.
std::vector<ContourMeasure> measureContours(const QPainterPath& path);

// The dashes of every contour of `source`, the intervals stretched or shrunk so
// that whole cycles fit each contour.
QPainterPath dashPath(const QPainterPath& source, const CircularIntervalList& intervals);

}  // namespace quorvel
