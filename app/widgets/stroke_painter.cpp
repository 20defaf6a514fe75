#include "widgets/stroke_painter.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <type_traits>

#include "utils/dashed_path.h"
#include "utils/inkline/inkline.h"

namespace quorvel {

namespace {

// The system's pi and star constants: 2·3.14159/5 and 3.14159/2, not the exact
// values, so that stars keep the exact shape they have always had.
constexpr double kStarStep = 1.256636;
constexpr double kStarQuarterTurn = 1.570795;
constexpr double kStarInnerRatio = 0.4;

constexpr double kHeadLengthPerWidth = 4.0;
constexpr double kMinHeadLength = 15.0;
constexpr double kMaxHeadLength = 50.0;
constexpr double kHeadHalfAngle = std::numbers::pi / 5;

QPointF toQt(const Point& point) {
    return {point.x, point.y};
}
QPointF toQt(const PointVector& point) {
    return {point.x, point.y};
}
QColor toQt(Color color) {
    return QColor::fromRgba(color.argb);
}

const CircularIntervalList& dashIntervals() {
    static const CircularIntervalList intervals({5, 5});
    return intervals;
}

// Corners sharper than this ratio of miter length to width are bevelled.
constexpr double kMiterLimit = 4.0;

// The stroke's own paint: its colour, width (as a 32-bit float), butt caps, miter
// joins. Qt's plain miter join cuts a too-long spike off flat; the SVG one bevels
// it, as a miter join of the usual limit 4 does.
QPen edgePen(double width) {
    QPen pen;
    pen.setWidthF(static_cast<float>(width));
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::SvgMiterJoin);
    pen.setMiterLimit(kMiterLimit);
    return pen;
}

QPen strokePen(const Stroke& stroke) {
    QPen pen = edgePen(stroke.strokeWidth);
    pen.setColor(toQt(stroke.color));
    return pen;
}

// The pen's outline, filled: QPainter's own stroking takes other ways when a
// clip is set, which would make a repaint of part of the layer differ from a
// full one.
void addOutline(StrokeFigure& figure, const QPainterPath& path, const QPen& pen) {
    QPainterPathStroker stroker(pen);
    figure.fills.push_back({stroker.createStroke(path), pen.color()});
}

void addMaybeDashed(StrokeFigure& figure, const QPainterPath& path, const QPen& pen, bool dashed) {
    addOutline(figure, dashed ? dashPath(path, dashIntervals()) : path, pen);
}

QPainterPath shapePath(ShapeKind kind, const Rect& rect) {
    QPainterPath path;
    const QPointF center = toQt(rect.center());
    switch (kind) {
        case ShapeKind::square:
            path.addRect(QRectF(rect.left, rect.top, rect.width(), rect.height()));
            break;
        case ShapeKind::circle:
            path.addEllipse(QRectF(rect.left, rect.top, rect.width(), rect.height()));
            break;
        case ShapeKind::star:
            path = starPath(center, rect.width() / 2);
            break;
        case ShapeKind::diamond:
            path.moveTo(center.x(), rect.top);
            path.lineTo(rect.right, center.y());
            path.lineTo(center.x(), rect.bottom);
            path.lineTo(rect.left, center.y());
            path.closeSubpath();
            break;
    }
    return path;
}

// The rasterizer flattens curves anyway; flattening the outline's many short
// curves here, finer than it would, is the same picture at far less cost.
constexpr double kFlatteningTolerance = 0.05;
constexpr int kMaxQuadPieces = 64;

// A quadratic curve as lines that stay within the tolerance of it: n pieces
// stray at most |start − 2·control + end| / (4·n²). `lineTo` gets each line's end.
template <typename LineTo>
void flattenQuad(QPointF start, QPointF control, QPointF end, LineTo&& lineTo) {
    const QPointF bend = start - 2 * control + end;
    const double deviation = std::hypot(bend.x(), bend.y()) / 4;
    const double needed = std::ceil(std::sqrt(deviation / kFlatteningTolerance));
    const int pieces =
        std::isfinite(needed) ? std::clamp(static_cast<int>(needed), 1, kMaxQuadPieces) : 1;
    for (int i = 1; i < pieces; ++i) {
        const double t = static_cast<double>(i) / pieces;
        const double u = 1 - t;
        lineTo(u * u * start + 2 * u * t * control + t * t * end);
    }
    lineTo(end);
}

void appendFlatQuad(QPainterPath& path, QPointF start, QPointF control, QPointF end) {
    flattenQuad(start, control, end, [&path](const QPointF& point) { path.lineTo(point); });
}

// The pixels of an image canvas, two more on every side, in document pixels;
// none for other devices or mappings that are more than a scale.
std::optional<QRectF> reachOf(const QPainter& canvas) {
    const QPaintDevice* device = canvas.device();
    const QTransform toDevice = canvas.deviceTransform();
    if (!device || device->devType() != QInternal::Image || toDevice.type() > QTransform::TxScale ||
        !(toDevice.m11() > 0) || !(toDevice.m22() > 0)) {
        return std::nullopt;
    }
    const double ratio = std::max<qreal>(1.0, device->devicePixelRatioF());
    const QRectF pixels(-2, -2, device->width() * ratio + 4, device->height() * ratio + 4);
    return toDevice.inverted().mapRect(pixels);
}

// Lines and arrows run from the first to the last point; points between are ignored.
void addSegment(StrokeFigure& figure, const Stroke& stroke) {
    if (stroke.points.size() < 2) return;
    QPainterPath path(toQt(stroke.points.front()));
    path.lineTo(toQt(stroke.points.back()));
    addMaybeDashed(figure, path, strokePen(stroke), stroke.strokePattern == StrokePattern::dashed);
}

QPointF polar(QPointF center, double radius, double angle) {
    return center + QPointF(radius * std::cos(angle), radius * std::sin(angle));
}

}  // namespace

StrokeFallbacks StrokeFallbacks::from(const ToolOptions& options) {
    return {options.shapes().shape(), options.shapes().fillStyle(),
            options.shapes().borderPattern(), options.arrows().twoSidedArrow()};
}

StrokePainter::StrokePainter(const StrokeOptions& ends, StrokeFallbacks fallbacks)
    : _start(ends.start), _end(ends.end), _fallbacks(fallbacks) {}

void StrokePainter::paint(QPainter& canvas, const Stroke& stroke) const {
    figure(stroke).paint(canvas);
}

// A freehand outline is filled, or its dashes are, from what is kept of it, only
// the parts near a small canvas; everything else is painted as its figure.
void StrokePainter::paintActive(QPainter& canvas, const Stroke& stroke) const {
    const bool isHighlight = stroke.tool == Tools::hightlight;
    if (!isFreehand(stroke) || stroke.points.empty()) {
        paint(canvas, stroke);
        return;
    }
    StrokeOptions ends;
    ends.start = _start;
    ends.end = _end;
    ActiveStrokeOutline& active = ActiveStrokeOutline::following(stroke);
    if (active.outline(ends).size() < 2) {
        paint(canvas, stroke);
        return;
    }
    const auto reach = reachOf(canvas);
    if (!isHighlight && stroke.strokePattern == StrokePattern::dashed) {
        canvas.fillPath(active.dashes(ends).path(reach), toQt(stroke.color));
        return;
    }
    canvas.fillPath(reach ? active.curvePathWithin(isHighlight, *reach)
                          : outlineCurvePath(active.outline(ends), isHighlight),
                    toQt(stroke.color));
}

StrokeFigure StrokePainter::figure(const Stroke& stroke) const {
    StrokeFigure figure;
    if (stroke.hasShapeCorners()) {
        _addShape(figure, stroke);
        return figure;
    }
    if (stroke.points.empty()) return figure;
    switch (stroke.tool) {
        case Tools::line:
            addSegment(figure, stroke);
            break;
        case Tools::arrows:
            addSegment(figure, stroke);
            _addArrowHeads(figure, stroke);
            break;
        default:
            _addFreehand(figure, stroke);
            break;
    }
    return figure;
}

void StrokeFigure::paint(QPainter& canvas) const {
    forEachFill(canvas, [&canvas](const QPainterPath& path, const QColor& color) {
        canvas.fillPath(path, color);
    });
}

void StrokeFigure::forEachFill(
    const QPainter& canvas,
    const std::function<void(const QPainterPath&, const QColor&)>& fill) const {
    for (const Fill& each : fills) fill(each.path, each.color);
    if (!outline) return;
    // A long stroke painted on a small image needs only its pieces near it.
    const auto reach = reachOf(canvas);
    fill(reach ? outlineCurvePathWithin(*outline, outlineEndsWithLine, *reach)
               : outlineCurvePath(*outline, outlineEndsWithLine),
         outlineColor);
}

void StrokePainter::_addShape(StrokeFigure& figure, const Stroke& stroke) const {
    const QPainterPath path =
        shapePath(stroke.shapeKind.value_or(_fallbacks.shapeKind), stroke.shapeRect());
    if (stroke.fillStyle.value_or(_fallbacks.fillStyle) == ShapeFillStyle::fill) {
        figure.fills.push_back({path, toQt(stroke.color)});
        return;
    }
    const bool dashed =
        stroke.borderPattern.value_or(_fallbacks.borderPattern) == BorderPattern::dashed;
    addMaybeDashed(figure, path, strokePen(stroke), dashed);
}

void StrokePainter::_addArrowHeads(StrokeFigure& figure, const Stroke& stroke) const {
    if (stroke.points.size() < 2) return;
    const QPointF first = toQt(stroke.points.front());
    const QPointF last = toQt(stroke.points.back());
    const double length =
        std::clamp(stroke.strokeWidth * kHeadLengthPerWidth, kMinHeadLength, kMaxHeadLength);
    const double direction = std::atan2(last.y() - first.y(), last.x() - first.x());

    QPen pen = strokePen(stroke);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    addOutline(figure, arrowHeadPath(last, direction, length), pen);
    if (stroke.twoSidedArrow.value_or(_fallbacks.twoSidedArrow)) {
        addOutline(figure, arrowHeadPath(first, direction + std::numbers::pi, length), pen);
    }
}

// Draw strokes and highlights: the filled freehand outline. A dashed draw
// stroke shows the outline's edge in dashes instead.
void StrokePainter::_addFreehand(StrokeFigure& figure, const Stroke& stroke) const {
    StrokeOptions ends;
    ends.start = _start;
    ends.end = _end;
    const bool isHighlight = stroke.tool == Tools::hightlight;
    const bool dashed = !isHighlight && stroke.strokePattern == StrokePattern::dashed;
    std::optional<TurningOutline> turning;
    FreehandOutline shared;
    if (dashed) {
        StrokeOptions options = ends;
        options.size = stroke.strokeWidth;
        turning = getTurningStroke(stroke.pointVectors(), options);
    } else {
        shared = freehandOutline(stroke, ends);
    }
    const std::vector<PointVector>& outline = dashed ? turning->points : *shared;
    if (outline.empty()) return;
    if (outline.size() == 1) {
        QPainterPath dot;
        dot.addEllipse(toQt(outline.front()), stroke.strokeWidth / 2, stroke.strokeWidth / 2);
        figure.fills.push_back({dot, toQt(stroke.color)});
        return;
    }
    if (dashed) {
        DashedOutline dashes;
        dashes.update(OutlineView(outline, turning->turn), 0, 0, 0, stroke.strokeWidth);
        figure.fills.push_back({dashes.path(), toQt(stroke.color)});
        return;
    }
    figure.outline = shared;
    figure.outlineEndsWithLine = isHighlight;
    figure.outlineColor = toQt(stroke.color);
}

FreehandOutline freehandOutline(const Stroke& stroke, const StrokeOptions& ends) {
    // Within a frame the stroke being drawn is outlined for its repaint region and
    // for its painting, by every overlay: the last outline is kept for the same
    // points and options (compared in full, which costs far less than the outline).
    struct Last {
        std::vector<Point> points;
        std::vector<double> pressures;
        double width = 0.0;
        StrokeEndOptions start;
        StrokeEndOptions end;
        FreehandOutline outline;
    };
    thread_local Last last;
    if (last.outline && last.width == stroke.strokeWidth && last.start == ends.start &&
        last.end == ends.end && last.points == stroke.points &&
        last.pressures == stroke.pressures) {
        return last.outline;
    }
    StrokeOptions options;
    options.size = stroke.strokeWidth;
    options.start = ends.start;
    options.end = ends.end;
    last.outline =
        std::make_shared<const std::vector<PointVector>>(getStroke(stroke.pointVectors(), options));
    last.points = stroke.points;
    last.pressures = stroke.pressures;
    last.width = stroke.strokeWidth;
    last.start = ends.start;
    last.end = ends.end;
    return last.outline;
}

bool isFreehand(const Stroke& stroke) {
    return !stroke.hasShapeCorners() && !stroke.isSegment();
}

namespace {

// The reach of a freehand outline counts at least this pressure.
constexpr double kLowestReachPressure = 0.5;

// Beyond the geometry: half a pixel of antialiasing and the rounding of a
// repaint to whole pixels, with room to spare.
constexpr double kEdgeSlack = 2.0;
// Miter joins reach at most twice the width past their corner.
constexpr double kJoinReach = 2.0;

QRectF grown(const Rect& box, double margin) {
    return QRectF(QPointF(box.left, box.top), QPointF(box.right, box.bottom))
        .adjusted(-margin, -margin, margin, margin);
}

// The freehand outline lies within the stroke's radius at the highest
// pressure around the points (the smoothed points stay within their hull).
double freehandReach(double width, double highestPressure, Tools tool,
                     std::optional<StrokePattern> pattern) {
    const double radius = std::abs(width) * std::max(0.85, 0.15 + 0.7 * highestPressure);
    const bool dashed = tool == Tools::draw && pattern == StrokePattern::dashed;
    // A lone point gets a neighbour one pixel off.
    return radius + (dashed ? std::abs(width) / 2 : 0.0) + 1.0;
}

QRectF freehandBounds(const Rect& box, double width, double highestPressure, Tools tool,
                      std::optional<StrokePattern> pattern) {
    return grown(box, freehandReach(width, highestPressure, tool, pattern) + kEdgeSlack);
}

}  // namespace

QRectF paintedBounds(const Stroke& stroke) {
    const double width = std::abs(stroke.strokeWidth);
    if (stroke.hasShapeCorners()) {
        const Rect rect = stroke.shapeRect();
        // A star reaches half the width around the centre, also vertically.
        const double radius = std::abs(rect.width()) / 2;
        const Point center = rect.center();
        const Rect star{center.x - radius, center.y - radius, center.x + radius, center.y + radius};
        const Rect box{nanMin(rect.left, star.left), nanMin(rect.top, star.top),
                       nanMax(rect.right, star.right), nanMax(rect.bottom, star.bottom)};
        return grown(box, width * kJoinReach + kEdgeSlack);
    }
    if (stroke.points.empty()) return {};
    const Rect box = stroke.geometryBox();
    switch (stroke.tool) {
        case Tools::line:
            return grown(box, width / 2 + kEdgeSlack);
        case Tools::arrows: {
            const double head =
                std::clamp(width * kHeadLengthPerWidth, kMinHeadLength, kMaxHeadLength);
            return grown(box, head + width / 2 + kEdgeSlack);
        }
        default: {
            double pressure = kLowestReachPressure;
            for (const double p : stroke.pressures) pressure = std::max(pressure, p);
            return freehandBounds(box, width, pressure, stroke.tool, stroke.strokePattern);
        }
    }
}

QPainterPath starPath(QPointF center, double outerRadius) {
    QPainterPath path;
    for (int i = 0; i < 5; ++i) {
        const QPointF outer = polar(center, outerRadius, i * kStarStep - kStarQuarterTurn);
        if (i == 0) {
            path.moveTo(outer);
        } else {
            path.lineTo(outer);
        }
        path.lineTo(
            polar(center, outerRadius * kStarInnerRatio, (i + 0.5) * kStarStep - kStarQuarterTurn));
    }
    path.closeSubpath();
    return path;
}

QPainterPath arrowHeadPath(QPointF tip, double direction, double length) {
    QPainterPath path(tip - polar({}, length, direction - kHeadHalfAngle));
    path.lineTo(tip);
    path.lineTo(tip - polar({}, length, direction + kHeadHalfAngle));
    return path;
}

namespace {

// One piece of the closed outline: a curve between two midpoints, or a line of
// the closing.
struct OutlinePiece {
    QPointF start;
    QPointF control;
    QPointF end;
    bool curve = true;

    QRectF box() const {
        const double left = std::min({start.x(), control.x(), end.x()});
        const double top = std::min({start.y(), control.y(), end.y()});
        const double right = std::max({start.x(), control.x(), end.x()});
        const double bottom = std::max({start.y(), control.y(), end.y()});
        return QRectF(QPointF(left, top), QPointF(right, bottom));
    }
};

// The pieces of the outline path in drawing order: a curve around each point
// but the last, then a line to the last point if the outline ends with one,
// then the closing line. The midpoints are computed as outlineCurvePath
// computes them.
class OutlinePieces {
  public:
    OutlinePieces(const OutlineView& outline, bool endWithLine)
        : _outline(outline), _endWithLine(endWithLine) {}

    std::size_t count() const { return _outline.size() + (_endWithLine ? 1 : 0); }
    // The curves: piece k bends around outline point k.
    std::size_t curveCount() const { return _outline.size() - 1; }

    OutlinePiece operator[](std::size_t k) const {
        const std::size_t last = _outline.size() - 1;
        if (k < last) {
            const QPointF start = k == 0 ? toQt(_outline[0]) : _midpoint(k - 1);
            return {start, toQt(_outline[k]), _midpoint(k), true};
        }
        const QPointF lastMidpoint = _midpoint(last - 1);
        if (_endWithLine && k == last)
            return {lastMidpoint, lastMidpoint, toQt(_outline[last]), false};
        const QPointF from = _endWithLine ? toQt(_outline[last]) : lastMidpoint;
        return {from, from, toQt(_outline[0]), false};
    }

  private:
    QPointF _midpoint(std::size_t k) const {
        return (toQt(_outline[k]) + toQt(_outline[k + 1])) / 2;
    }

    const OutlineView& _outline;
    bool _endWithLine;
};

void appendPiece(QPainterPath& path, const OutlinePiece& piece) {
    if (piece.curve) {
        appendFlatQuad(path, piece.start, piece.control, piece.end);
    } else {
        path.lineTo(piece.end);
    }
}

// A run of pieces [first, end), maybe with a box holding all of them.
struct PieceRun {
    std::size_t first;
    std::size_t end;
    std::optional<Rect> box{};
};

// Holds every piece whose curve bends around one of the outline points
// [from, to): those points and one more on each side.
void growByNeighbours(Rect& box, const OutlineView& outline, std::size_t from, std::size_t to);

// Where a piece lies against the reach. A piece above, below or right of it
// adds nothing to its pixels. A piece wholly left of it adds only how far it
// climbs or falls within each row, as a straight line between its ends does;
// such a line crosses no more rows than the piece, while a piece left out is
// left out with none.
enum class Place { within, left, beyond };

// A not-a-number coordinate counts as within. `slack` grows the box.
Place placeOf(double left, double top, double right, double bottom, const QRectF& reach,
              double slack = 0.0) {
    if (left - slack > reach.right() || bottom + slack < reach.top() ||
        top - slack > reach.bottom()) {
        return Place::beyond;
    }
    if (right + slack < reach.left()) return Place::left;
    return Place::within;
}

Place placeOf(const OutlinePiece& piece, const QRectF& reach) {
    const QRectF box = piece.box();
    return placeOf(box.left(), box.top(), box.right(), box.bottom(), reach);
}

// A run's box is grown by far more than the rounding of a piece's box can add,
// so that a run found left of or beyond the reach holds no piece found within it.
constexpr double kRunBoxSlack = 1e-6;

Place placeOf(const PieceRun& run, const QRectF& reach) {
    if (!run.box) return Place::within;
    return placeOf(run.box->left, run.box->top, run.box->right, run.box->bottom, reach,
                   kRunBoxSlack);
}

// See outlineCurvePathWithin. `runs` cover the pieces in order; a boxed run
// wholly left of or beyond the reach is passed over without looking at its
// pieces.
QPainterPath pathOfRunsWithin(const OutlineView& outline, bool endWithLine, const QRectF& reach,
                              const std::vector<PieceRun>& runs) {
    const OutlinePieces pieces(outline, endWithLine);
    // The last piece left out: the walk starts after it, so that no run of kept
    // pieces is cut in two by the end of the list.
    std::size_t dropped = pieces.count();
    for (std::size_t r = runs.size(); r-- > 0 && dropped == pieces.count();) {
        const Place runPlace = placeOf(runs[r], reach);
        if (runPlace == Place::beyond) {
            dropped = runs[r].end - 1;
        } else if (runPlace == Place::within) {
            for (std::size_t k = runs[r].end; k-- > runs[r].first;) {
                if (placeOf(pieces[k], reach) == Place::beyond) {
                    dropped = k;
                    break;
                }
            }
        }
    }

    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    const double right = reach.right() + std::max(1.0, reach.width());
    // Pieces left of the reach go over to a vertical line just left of it and
    // back: the rasterizer then walks only the rows they cross, not their width.
    const double left = reach.left() - 1.0;
    bool inRun = false;
    QPointF runStart;
    // Where the pieces left of the reach just passed begin and end.
    std::optional<std::pair<QPointF, QPointF>> leftPassage;
    const auto passLeft = [&](const QPointF& start, const QPointF& end) {
        if (!inRun) {
            path.moveTo(start);
            runStart = start;
            inRun = true;
        }
        leftPassage = {leftPassage ? leftPassage->first : start, end};
    };
    const auto catchUp = [&] {
        if (!leftPassage) return;
        const auto [from, to] = *leftPassage;
        path.lineTo(left, from.y());
        path.lineTo(left, to.y());
        path.lineTo(to);
        leftPassage.reset();
    };
    const auto leaveRun = [&](std::size_t k) {
        catchUp();
        if (!inRun) return;
        const double y = pieces[k].start.y();
        path.lineTo(right, y);
        path.lineTo(right, runStart.y());
        path.closeSubpath();
        inRun = false;
    };
    const auto walk = [&](std::size_t from, std::size_t to) {
        for (const PieceRun& run : runs) {
            if (run.end <= from || run.first >= to) continue;
            std::size_t k = std::max(run.first, from);
            const std::size_t end = std::min(run.end, to);
            const Place runPlace = placeOf(run, reach);
            if (runPlace == Place::beyond) {
                leaveRun(k);
                continue;
            }
            if (runPlace == Place::left) {
                passLeft(pieces[k].start, pieces[end - 1].end);
                continue;
            }
            for (; k < end; ++k) {
                const OutlinePiece piece = pieces[k];
                const Place place = placeOf(piece, reach);
                if (place == Place::beyond) {
                    leaveRun(k);
                } else if (place == Place::left) {
                    passLeft(piece.start, piece.end);
                } else {
                    if (!inRun) {
                        path.moveTo(piece.start);
                        runStart = piece.start;
                        inRun = true;
                    }
                    catchUp();
                    appendPiece(path, piece);
                }
            }
        }
    };
    // Without a piece left out the walk goes round once and ends where it began.
    const std::size_t first = dropped == pieces.count() ? 0 : dropped + 1;
    walk(first, pieces.count());
    walk(0, first);
    catchUp();
    return path;
}

Rect pointBox(const OutlineView& outline, std::size_t from, std::size_t to) {
    Rect box{outline[from].x, outline[from].y, outline[from].x, outline[from].y};
    growByNeighbours(box, outline, from + 1, to - 1);
    return box;
}

void growBy(Rect& box, const PointVector& point) {
    box.left = nanMin(box.left, point.x);
    box.top = nanMin(box.top, point.y);
    box.right = nanMax(box.right, point.x);
    box.bottom = nanMax(box.bottom, point.y);
}

void growByNeighbours(Rect& box, const OutlineView& outline, std::size_t from, std::size_t to) {
    const std::size_t first = from > 0 ? from - 1 : 0;
    const std::size_t end = std::min(to + 1, outline.size());
    for (std::size_t k = first; k < end; ++k) growBy(box, outline[k]);
}

}  // namespace

QPainterPath outlineCurvePath(const OutlineView& outline, bool endWithLine) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    if (outline.empty()) return path;
    path.reserve(static_cast<int>(outline.size()) * 2);
    QPointF start = toQt(outline.front());
    path.moveTo(start);
    for (std::size_t j = 0; j + 1 < outline.size(); ++j) {
        const QPointF control = toQt(outline[j]);
        const QPointF end = (control + toQt(outline[j + 1])) / 2;
        appendFlatQuad(path, start, control, end);
        start = end;
    }
    if (endWithLine) path.lineTo(toQt(outline.back()));
    return path;
}

// A scanline rasterizer finds a pixel's coverage from the edges in its row at or
// left of it. Pieces wholly above, below or right of the reach add nothing
// there, so they are left out: each run of the pieces that are kept is closed
// by a horizontal line out to the right of the reach, a vertical line there
// and a horizontal line back, and horizontal lines add no coverage anywhere.
QPainterPath outlineCurvePathWithin(const OutlineView& outline, bool endWithLine,
                                    const QRectF& reach) {
    if (outline.size() < 2) return outlineCurvePath(outline, endWithLine);
    const OutlinePieces pieces(outline, endWithLine);
    return pathOfRunsWithin(outline, endWithLine, reach, {{0, pieces.count()}});
}

DashedOutline::DashedOutline() : _layout(dashIntervals()) {}

// The part to the turn runs from the first point through the curves before
// the turn; the part from the end runs from the last curve's end back through
// the curves after it. A curve stays as it is while its three points do.
void DashedOutline::_flatten(const OutlineView& outline, std::size_t settledFront,
                             std::size_t settledBack, bool continued) {
    const OutlinePieces pieces(outline, false);
    const std::size_t curves = pieces.curveCount();
    const std::size_t turn = std::min(outline.turn(), curves);

    ContourMeasure& toTurn = _layout.toTurn();
    const std::size_t keptToTurn = continued ? std::min(_settledToTurnCurves, turn) : 0;
    _toTurnEnds.resize(keptToTurn);
    toTurn.keep(keptToTurn > 0 ? _toTurnEnds.back() : 0);
    if (keptToTurn == 0) toTurn.append(toQt(outline[0]));
    for (std::size_t k = keptToTurn; k < turn; ++k) {
        const OutlinePiece piece = pieces[k];
        flattenQuad(piece.start, piece.control, piece.end,
                    [&toTurn](const QPointF& point) { toTurn.append(point); });
        _toTurnEnds.push_back(toTurn.vertexCount());
    }
    _settledToTurnCurves = std::min(settledFront > 0 ? settledFront - 1 : 0, turn);

    ContourMeasure& fromEnd = _layout.fromEnd();
    const std::size_t backCurves = curves - turn;
    const std::size_t keptFromEnd = continued ? std::min(_settledFromEndCurves, backCurves) : 0;
    _fromEndEnds.resize(keptFromEnd);
    fromEnd.keep(keptFromEnd > 0 ? _fromEndEnds.back() : 0);
    if (keptFromEnd == 0 && backCurves > 0) fromEnd.append(pieces[curves - 1].end);
    std::vector<QPointF> forwards;
    for (std::size_t m = keptFromEnd; m < backCurves; ++m) {
        const OutlinePiece piece = pieces[curves - 1 - m];
        forwards.assign(1, piece.start);
        flattenQuad(piece.start, piece.control, piece.end,
                    [&forwards](const QPointF& point) { forwards.push_back(point); });
        // Its end is already there, as the start of the curve after it.
        for (std::size_t i = forwards.size() - 1; i-- > 0;) fromEnd.append(forwards[i]);
        _fromEndEnds.push_back(fromEnd.vertexCount());
    }
    _settledFromEndCurves = std::min(settledBack > 1 ? settledBack - 2 : 0, backCurves);
}

void DashedOutline::_stroke(double width) {
    QPainterPathStroker stroker(edgePen(width));
    const auto strokeFrom = [&stroker](const std::vector<QPainterPath>& dashes, std::size_t from,
                                       std::vector<Stroked>& stroked) {
        stroked.resize(from);
        for (std::size_t i = from; i < dashes.size(); ++i) {
            QPainterPath path = stroker.createStroke(dashes[i]);
            const QRectF box = path.controlPointRect();
            stroked.push_back({std::move(path), box});
        }
    };
    strokeFrom(_layout.front(), _layout.keptFront(), _front);
    strokeFrom(_layout.middle(), 0, _middle);
    strokeFrom(_layout.back(), _layout.keptBack(), _back);
}

void DashedOutline::update(const OutlineView& outline, std::size_t settledFront,
                           std::size_t settledBack, std::uint64_t generation, double width) {
    const bool continued = _laidOut && generation == _outlineGeneration && width == _width;
    if (!continued) ++_generation;
    _flatten(outline, settledFront, settledBack, continued);
    const auto settledVertices = [](const std::vector<std::size_t>& ends, std::size_t curves) {
        return curves > 0 ? ends[curves - 1] : 0;
    };
    _layout.layOut(settledVertices(_toTurnEnds, _settledToTurnCurves),
                   settledVertices(_fromEndEnds, _settledFromEndCurves), continued);
    _outlineGeneration = generation;
    _width = width;
    _stroke(width);
    // Dashes that vanish at once (a coordinate not finite) do not count as settled.
    _laidOut = !(_front.empty() && _middle.empty() && _back.empty());
}

QPainterPath DashedOutline::path(const std::optional<QRectF>& reach) const {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    const auto add = [&](const Stroked& dash) {
        const QRectF& box = dash.box;
        if (!reach ||
            placeOf(box.left(), box.top(), box.right(), box.bottom(), *reach) == Place::within) {
            path.addPath(dash.path);
        }
    };
    for (const Stroked& dash : _front) add(dash);
    for (const Stroked& dash : _middle) add(dash);
    for (auto dash = _back.rbegin(); dash != _back.rend(); ++dash) add(*dash);
    return path;
}

QRectF DashedOutline::boxBeyond(std::size_t front, std::size_t back) const {
    QRectF box;
    const auto add = [&box](const std::vector<Stroked>& dashes, std::size_t from) {
        for (std::size_t i = from; i < dashes.size(); ++i) box |= dashes[i].box;
    };
    add(_front, front);
    add(_middle, 0);
    add(_back, back);
    return box;
}

ActiveStrokeOutline& ActiveStrokeOutline::following(const Stroke& stroke) {
    thread_local ActiveStrokeOutline kept;
    kept._follow(stroke);
    return kept;
}

namespace {

// How many elements at the start of `kept` and `now` are the same, bit for bit.
template <typename T>
std::size_t sharedPrefix(const std::vector<T>& kept, const std::vector<T>& now) {
    static_assert(std::is_trivially_copyable_v<T>);
    const std::size_t count = std::min(kept.size(), now.size());
    if (count == 0 || std::memcmp(kept.data(), now.data(), count * sizeof(T)) == 0) return count;
    std::size_t same = 0;
    while (std::memcmp(&kept[same], &now[same], sizeof(T)) == 0) ++same;
    return same;
}

// `kept` made equal to `now`, whose first `same` elements it already holds.
template <typename T>
void takeFrom(std::vector<T>& kept, const std::vector<T>& now, std::size_t same) {
    kept.resize(same);
    kept.insert(kept.end(), now.begin() + static_cast<std::ptrdiff_t>(same), now.end());
}

}  // namespace

void ActiveStrokeOutline::_follow(const Stroke& stroke) {
    static_assert(sizeof(Point) == 2 * sizeof(double));
    _tool = stroke.tool;
    _width = stroke.strokeWidth;
    _pattern = stroke.strokePattern;
    const std::size_t samePoints = sharedPrefix(_points, stroke.points);
    const std::size_t samePressures = sharedPrefix(_pressures, stroke.pressures);
    if (samePoints == stroke.points.size() && samePoints == _points.size() &&
        samePressures == stroke.pressures.size() && samePressures == _pressures.size()) {
        return;
    }
    ++_changes;
    takeFrom(_points, stroke.points, samePoints);
    takeFrom(_pressures, stroke.pressures, samePressures);
    // A point beyond the pressures has pressure 0, as Stroke::pointVectors gives it.
    const std::size_t changedFrom = std::min(samePoints, samePressures);
    _outliner.truncate(changedFrom);
    for (std::size_t i = changedFrom; i < _points.size(); ++i) _outliner.append(_pointVector(i));

    if (samePoints < _boxedPoints) _boxedPoints = 0;
    if (_boxedPoints == 0 && !_points.empty()) {
        _box = {_points[0].x, _points[0].y, _points[0].x, _points[0].y};
    }
    for (; _boxedPoints < _points.size(); ++_boxedPoints) {
        const Point& point = _points[_boxedPoints];
        _box = {nanMin(_box.left, point.x), nanMin(_box.top, point.y), nanMax(_box.right, point.x),
                nanMax(_box.bottom, point.y)};
    }
    if (samePressures < _weighedPressures) {
        _weighedPressures = 0;
        _highestPressure = kLowestReachPressure;
    }
    for (; _weighedPressures < _pressures.size(); ++_weighedPressures) {
        _highestPressure = std::max(_highestPressure, _pressures[_weighedPressures]);
    }
}

PointVector ActiveStrokeOutline::_pointVector(std::size_t index) const {
    return {_points[index].x, _points[index].y,
            index < _pressures.size() ? _pressures[index] : 0.0};
}

QRectF ActiveStrokeOutline::paintedBounds() const {
    if (_points.empty()) return {};
    return freehandBounds(_box, _width, _highestPressure, _tool, _pattern);
}

OutlineView ActiveStrokeOutline::outline(const StrokeOptions& ends) {
    StrokeOptions options;
    options.size = _width;
    options.start = ends.start;
    options.end = ends.end;
    if (!(options == _outliner.options())) {
        ++_changes;
        _outliner.reset(options);
        for (std::size_t i = 0; i < _points.size(); ++i) _outliner.append(_pointVector(i));
    }
    return _outliner.outline();
}

std::size_t SettledBoxes::span(std::size_t level) {
    std::size_t points = chunkPoints;
    for (std::size_t l = 0; l < level; ++l) points *= fanOut;
    return points;
}

void SettledBoxes::extend(const OutlineView& outline, std::size_t settled, bool fromEnd) {
    for (std::size_t level = 0;; ++level) {
        if (_levels.size() == level) _levels.emplace_back();
        std::vector<Rect>& boxes = _levels[level];
        const std::size_t size = span(level);
        while ((boxes.size() + 1) * size <= settled) {
            const std::size_t index = boxes.size();
            if (level > 0) {
                Rect box = _levels[level - 1][index * fanOut];
                for (std::size_t c = 1; c < fanOut; ++c) {
                    const Rect& part = _levels[level - 1][index * fanOut + c];
                    box = {nanMin(box.left, part.left), nanMin(box.top, part.top),
                           nanMax(box.right, part.right), nanMax(box.bottom, part.bottom)};
                }
                boxes.push_back(box);
            } else {
                const std::size_t from =
                    fromEnd ? outline.size() - (index + 1) * size : index * size;
                boxes.push_back(pointBox(outline, from, from + size));
            }
        }
        if (boxes.size() < fanOut) return;
    }
}

namespace {

// The runs of pieces of an outline's settled points, in drawing order: a box
// wholly beyond or left of the reach is one run, any other is split into the
// boxes under it, down to single chunks.
class SettledRuns {
  public:
    SettledRuns(const OutlineView& outline, std::size_t curves, const QRectF& reach,
                std::vector<PieceRun>& runs)
        : _outline(outline), _curves(curves), _reach(reach), _runs(runs) {}

    void addFront(const SettledBoxes& boxes) {
        for (std::size_t level = boxes.levels(); level-- > 0;) {
            const std::size_t first =
                level + 1 < boxes.levels() ? boxes.count(level + 1) * SettledBoxes::fanOut : 0;
            for (std::size_t i = first; i < boxes.count(level); ++i) _add(boxes, false, level, i);
        }
    }
    // The boxes at the end, nearest to the middle first.
    void addBack(const SettledBoxes& boxes) {
        for (std::size_t level = 0; level < boxes.levels(); ++level) {
            const std::size_t first =
                level + 1 < boxes.levels() ? boxes.count(level + 1) * SettledBoxes::fanOut : 0;
            for (std::size_t i = boxes.count(level); i-- > first;) _add(boxes, true, level, i);
        }
    }

  private:
    void _add(const SettledBoxes& boxes, bool fromEnd, std::size_t level, std::size_t index) {
        const std::size_t size = SettledBoxes::span(level);
        const std::size_t from = fromEnd ? _outline.size() - (index + 1) * size : index * size;
        const std::size_t to = from + size;
        // Curves around points [from, to) reach one point further each way.
        Rect box = boxes.box(level, index);
        growByNeighbours(box, _outline, from, from + 1);
        growByNeighbours(box, _outline, to - 1, to);
        const PieceRun run{from, std::min(to, _curves), box};
        if (level > 0 && placeOf(run, _reach) == Place::within) {
            for (std::size_t c = 0; c < SettledBoxes::fanOut; ++c) {
                const std::size_t child = fromEnd ? SettledBoxes::fanOut - 1 - c : c;
                _add(boxes, fromEnd, level - 1, index * SettledBoxes::fanOut + child);
            }
            return;
        }
        if (run.first < run.end) _runs.push_back(run);
    }

    const OutlineView& _outline;
    std::size_t _curves;
    const QRectF& _reach;
    std::vector<PieceRun>& _runs;
};

}  // namespace

// The pieces in runs: the settled points' come from the boxes kept of them,
// the rest are looked at piece by piece. The front and back boxes never meet:
// the points settled at both ends are fewer than the outline has.
QPainterPath ActiveStrokeOutline::curvePathWithin(bool endWithLine, const QRectF& reach) {
    const OutlineView view = _outliner.outline();
    if (view.size() < 2) return outlineCurvePath(view, endWithLine);
    if (_boxedGeneration != _outliner.generation()) {
        _boxedGeneration = _outliner.generation();
        _front.clear();
        _back.clear();
    }
    _front.extend(view, _outliner.settledFront(), false);
    _back.extend(view, _outliner.settledBack(), true);

    const OutlinePieces pieces(view, endWithLine);
    const std::size_t curves = pieces.curveCount();
    std::vector<PieceRun> runs;
    SettledRuns settled(view, curves, reach, runs);
    settled.addFront(_front);
    const std::size_t frontEnd = runs.empty() ? 0 : runs.back().end;
    const std::size_t backStart = view.size() - _back.count(0) * SettledBoxes::chunkPoints;
    if (frontEnd < std::min(backStart, curves))
        runs.push_back({frontEnd, std::min(backStart, curves)});
    settled.addBack(_back);
    // The line to the last point and the closing line are looked at one by one.
    runs.push_back({std::min(curves, runs.empty() ? 0 : runs.back().end), pieces.count()});
    return pathOfRunsWithin(view, endWithLine, reach, runs);
}

const DashedOutline& ActiveStrokeOutline::dashes(const StrokeOptions& ends) {
    const OutlineView view = outline(ends);
    if (_dashedAt != _changes) {
        _dashes.update(view, _outliner.settledFront(), _outliner.settledBack(),
                       _outliner.generation(), _width);
        _dashedAt = _changes;
    }
    return _dashes;
}

QRectF activePaintedBounds(const Stroke& stroke) {
    if (!isFreehand(stroke)) return paintedBounds(stroke);
    return ActiveStrokeOutline::following(stroke).paintedBounds();
}

}  // namespace quorvel
