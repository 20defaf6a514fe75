#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "models/annotation.h"
#include "models/tool_options.h"
#include "utils/dashed_path.h"
#include "utils/inkline/incremental_stroke.h"
#include "utils/inkline/outline_view.h"
#include "utils/inkline/stroke_options.h"

class QPainter;

namespace quorvel {

// What a stroke falls back on where it holds no value of its own: the current
// shape and arrow options.
struct StrokeFallbacks {
    ShapeKind shapeKind = ShapeKind::square;
    ShapeFillStyle fillStyle = ShapeFillStyle::stroke;
    BorderPattern borderPattern = BorderPattern::solid;
    bool twoSidedArrow = false;

    static StrokeFallbacks from(const ToolOptions& options);
    bool operator==(const StrokeFallbacks&) const = default;
};

// The freehand outline of a draw stroke or highlight, as it is painted.
using FreehandOutline = std::shared_ptr<const std::vector<PointVector>>;

// What one stroke paints, built from it once: the areas it fills, in the
// stroke's coordinates. A filed stroke never changes, so its figure can be kept
// and painted again as long as the options it was built with hold.
struct StrokeFigure {
    struct Fill {
        QPainterPath path;
        QColor color;
    };
    std::vector<Fill> fills;
    // A solid freehand outline, filled as a curve path made for each canvas (a
    // small canvas needs only the pieces near it).
    FreehandOutline outline;
    bool outlineEndsWithLine = false;
    QColor outlineColor;

    void paint(QPainter& canvas) const;
    // Each area the figure fills, with its colour, in painting order, as far as
    // it shows on `canvas`.
    void forEachFill(const QPainter& canvas,
                     const std::function<void(const QPainterPath&, const QColor&)>& fill) const;
};

// Paints one stroke of any tool in the canvas's current coordinates (the
// document's virtual-desktop pixels once the annotation painter has mapped them).
class StrokePainter {
  public:
    // `ends` lends its start and end options to the freehand outline.
    StrokePainter(const StrokeOptions& ends, StrokeFallbacks fallbacks);

    void paint(QPainter& canvas, const Stroke& stroke) const;
    // The same for the stroke being drawn: its outline is kept from frame to
    // frame (see ActiveStrokeOutline) instead of being made anew.
    void paintActive(QPainter& canvas, const Stroke& stroke) const;
    StrokeFigure figure(const Stroke& stroke) const;

  private:
    void _addShape(StrokeFigure& figure, const Stroke& stroke) const;
    void _addArrowHeads(StrokeFigure& figure, const Stroke& stroke) const;
    void _addFreehand(StrokeFigure& figure, const Stroke& stroke) const;

    StrokeEndOptions _start;
    StrokeEndOptions _end;
    StrokeFallbacks _fallbacks;
};

FreehandOutline freehandOutline(const Stroke& stroke, const StrokeOptions& ends);

// A stroke the freehand outline paints: not a shape, line or arrow.
bool isFreehand(const Stroke& stroke);

// Boxes of settled outline points counted from one end of the outline: of
// chunks of points, of runs of chunks, and so on, so that the parts of a long
// outline far from a repaint are passed over in a few steps.
class SettledBoxes {
  public:
    static constexpr std::size_t chunkPoints = 64;
    static constexpr std::size_t fanOut = 16;

    // How many points a box of `level` holds.
    static std::size_t span(std::size_t level);
    void clear() { _levels.clear(); }
    // Boxes the whole chunks of the first `settled` points of `outline` from
    // this end (its last ones when `fromEnd`).
    void extend(const OutlineView& outline, std::size_t settled, bool fromEnd);
    std::size_t levels() const { return _levels.size(); }
    std::size_t count(std::size_t level) const { return _levels[level].size(); }
    // Box `index` of `level` holds points [index, index + 1) · span(level) from this end.
    const Rect& box(std::size_t level, std::size_t index) const { return _levels[level][index]; }

  private:
    std::vector<std::vector<Rect>> _levels;
};

// The dashed edge of a freehand outline: its curve path (without the line to
// the last point) dashed from both ends towards the outline's turn at the
// stroke's end (see TurningContourDashes), each dash stroked on its own with
// the stroke's pen. Kept for the stroke being drawn, a new outline is taken in
// by flattening, dashing and stroking again only what its unsettled points
// reach; a filed stroke is taken in once. Either way the dashes are the same.
class DashedOutline {
  public:
    DashedOutline();

    // Takes in `outline` (two points or more), whose first `settledFront` and
    // last `settledBack` points stay as they are in later outlines of its
    // `generation` (see IncrementalStroke), dashed for a pen of `width`.
    void update(const OutlineView& outline, std::size_t settledFront, std::size_t settledBack,
                std::uint64_t generation, double width);
    // The stroked dashes in contour order, as one path to fill; with a reach,
    // those wholly outside it are left out (which changes no pixel within it).
    QPainterPath path(const std::optional<QRectF>& reach = std::nullopt) const;
    // Changes whenever the dashes are laid out from scratch; the settled
    // dashes of one generation say nothing about the next.
    std::uint64_t generation() const { return _generation; }
    // How many dashes from the contour's start and end stay as they are in
    // later updates of this generation.
    std::size_t settledFront() const { return _layout.settledFront(); }
    std::size_t settledBack() const { return _layout.settledBack(); }
    // The box of every stroked dash but the first `front` and the last `back`.
    QRectF boxBeyond(std::size_t front, std::size_t back) const;

  private:
    struct Stroked {
        QPainterPath path;
        QRectF box;
    };
    void _flatten(const OutlineView& outline, std::size_t settledFront, std::size_t settledBack,
                  bool continued);
    void _stroke(double width);

    TurningContourDashes _layout;
    // The vertex counts of the part to the turn after each of its curves, and of
    // the part from the end after each of its curves counted from the end.
    std::vector<std::size_t> _toTurnEnds;
    std::vector<std::size_t> _fromEndEnds;
    // How many curves of each part stay as they are in later outlines.
    std::size_t _settledToTurnCurves = 0;
    std::size_t _settledFromEndCurves = 0;
    std::vector<Stroked> _front;
    std::vector<Stroked> _middle;
    std::vector<Stroked> _back;
    bool _laidOut = false;
    std::uint64_t _outlineGeneration = 0;
    double _width = 0.0;
    std::uint64_t _generation = 0;
};

// The stroke being drawn, followed from frame to frame on this thread. Each
// time it is asked for, the stroke is compared with the copy kept of it (a
// plain comparison of its points, far cheaper than outlining them), and only
// the points from the first that differs are taken in: its box grows by the new
// points, and its outline is worked out again only where it can still change.
// What it gives is what the same functions give for the whole stroke.
class ActiveStrokeOutline {
  public:
    // The one kept on this thread, brought up to `stroke` as it is now.
    static ActiveStrokeOutline& following(const Stroke& stroke);

    // paintedBounds() of the stroke.
    QRectF paintedBounds() const;
    // freehandOutline() of the stroke with `ends`, as one view.
    OutlineView outline(const StrokeOptions& ends);
    // Which outline points stay as the stroke grows (see IncrementalStroke).
    const IncrementalStroke& outliner() const { return _outliner; }
    // outlineCurvePathWithin() of the last outline, skipping whole runs of
    // pieces far from `reach` by the boxes it keeps of the settled ones.
    QPainterPath curvePathWithin(bool endWithLine, const QRectF& reach);
    // The dashed edge of outline(ends) for the stroke's pen, taken in anew only
    // where the outline changed.
    const DashedOutline& dashes(const StrokeOptions& ends);

  private:
    ActiveStrokeOutline() = default;
    void _follow(const Stroke& stroke);
    PointVector _pointVector(std::size_t index) const;

    // What is kept of the stroke.
    Tools _tool = Tools::draw;
    double _width = 0.0;
    std::optional<StrokePattern> _pattern;
    std::vector<Point> _points;
    std::vector<double> _pressures;
    // The box of _points[0, _boxedPoints) and the highest of the pressures
    // [0, _weighedPressures), folded as Stroke::geometryBox and paintedBounds fold them.
    Rect _box;
    std::size_t _boxedPoints = 0;
    double _highestPressure = 0.5;
    std::size_t _weighedPressures = 0;
    IncrementalStroke _outliner;
    // Boxes of settled outline points at the start and at the end, kept
    // while the outline's generation lasts.
    SettledBoxes _front;
    SettledBoxes _back;
    std::uint64_t _boxedGeneration = 0;
    DashedOutline _dashes;
    // Counts the changes of the outline; the dashes were taken in at `_dashedAt`.
    std::uint64_t _changes = 1;
    std::uint64_t _dashedAt = 0;
};

// paintedBounds() of the stroke being drawn, its freehand box kept from frame to frame.
QRectF activePaintedBounds(const Stroke& stroke);

// A box in document pixels that holds every pixel the stroke paints, antialiased
// edges and miter joins included; empty for a stroke that paints nothing.
QRectF paintedBounds(const Stroke& stroke);

// A five-pointed star, first point straight up, inner radius 0.4 of the outer.
QPainterPath starPath(QPointF center, double outerRadius);
// The open "V" of an arrowhead whose tip points along `direction` (radians).
QPainterPath arrowHeadPath(QPointF tip, double direction, double length);
// Quadratic curves through the midpoints of the outline (flattened into lines
// finer than the rasterizer would), optionally ending with a line to its last
// point; filled with the non-zero rule.
QPainterPath outlineCurvePath(const OutlineView& outline, bool endWithLine);
// The same path as far as a fill of it shows within `reach` (a rectangle, or
// the part of it right of any x): the parts wholly above, below or right of it
// are left out, which changes no pixel inside it.
QPainterPath outlineCurvePathWithin(const OutlineView& outline, bool endWithLine,
                                    const QRectF& reach);

}  // namespace quorvel
