#include "widgets/stroke_painter.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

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
QPen strokePen(const Stroke& stroke) {
    QPen pen(toQt(stroke.color));
    pen.setWidthF(static_cast<float>(stroke.strokeWidth));
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::SvgMiterJoin);
    pen.setMiterLimit(kMiterLimit);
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
// stray at most |start − 2·control + end| / (4·n²).
void appendFlatQuad(QPainterPath& path, QPointF start, QPointF control, QPointF end) {
    const QPointF bend = start - 2 * control + end;
    const double deviation = std::hypot(bend.x(), bend.y()) / 4;
    const double needed = std::ceil(std::sqrt(deviation / kFlatteningTolerance));
    const int pieces =
        std::isfinite(needed) ? std::clamp(static_cast<int>(needed), 1, kMaxQuadPieces) : 1;
    for (int i = 1; i < pieces; ++i) {
        const double t = static_cast<double>(i) / pieces;
        const double u = 1 - t;
        path.lineTo(u * u * start + 2 * u * t * control + t * t * end);
    }
    path.lineTo(end);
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
    const FreehandOutline shared = freehandOutline(stroke, ends);
    const std::vector<PointVector>& outline = *shared;
    if (outline.empty()) return;
    if (outline.size() == 1) {
        QPainterPath dot;
        dot.addEllipse(toQt(outline.front()), stroke.strokeWidth / 2, stroke.strokeWidth / 2);
        figure.fills.push_back({dot, toQt(stroke.color)});
        return;
    }
    const bool isHighlight = stroke.tool == Tools::hightlight;
    if (!isHighlight && stroke.strokePattern == StrokePattern::dashed) {
        addOutline(figure, dashPath(outlineCurvePath(outline, false), dashIntervals()),
                   strokePen(stroke));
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

namespace {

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
double freehandReach(const Stroke& stroke) {
    double pressure = 0.5;
    for (const double p : stroke.pressures) pressure = std::max(pressure, p);
    const double radius = std::abs(stroke.strokeWidth) * std::max(0.85, 0.15 + 0.7 * pressure);
    const bool dashed = stroke.tool == Tools::draw && stroke.strokePattern == StrokePattern::dashed;
    // A lone point gets a neighbour one pixel off.
    return radius + (dashed ? std::abs(stroke.strokeWidth) / 2 : 0.0) + 1.0;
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
        default:
            return grown(box, freehandReach(stroke) + kEdgeSlack);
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

// The pieces of the outline path in drawing order, closing included; the
// midpoints are computed as outlineCurvePath computes them.
std::vector<OutlinePiece> outlinePieces(const std::vector<PointVector>& outline, bool endWithLine) {
    std::vector<OutlinePiece> pieces;
    pieces.reserve(outline.size() + 1);
    const QPointF first = toQt(outline.front());
    QPointF start = first;
    for (std::size_t j = 0; j + 1 < outline.size(); ++j) {
        const QPointF control = toQt(outline[j]);
        const QPointF end = (control + toQt(outline[j + 1])) / 2;
        pieces.push_back({start, control, end, true});
        start = end;
    }
    if (endWithLine) {
        const QPointF last = toQt(outline.back());
        pieces.push_back({start, start, last, false});
        start = last;
    }
    pieces.push_back({start, start, first, false});
    return pieces;
}

void appendPiece(QPainterPath& path, const OutlinePiece& piece) {
    if (piece.curve) {
        appendFlatQuad(path, piece.start, piece.control, piece.end);
    } else {
        path.lineTo(piece.end);
    }
}

}  // namespace

QPainterPath outlineCurvePath(const std::vector<PointVector>& outline, bool endWithLine) {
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
QPainterPath outlineCurvePathWithin(const std::vector<PointVector>& outline, bool endWithLine,
                                    const QRectF& reach) {
    if (outline.size() < 2) return outlineCurvePath(outline, endWithLine);
    const std::vector<OutlinePiece> pieces = outlinePieces(outline, endWithLine);
    std::vector<bool> kept(pieces.size());
    std::size_t dropped = pieces.size();
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        const QRectF box = pieces[k].box();
        kept[k] = !(box.left() > reach.right() || box.bottom() < reach.top() ||
                    box.top() > reach.bottom());
        if (!kept[k]) dropped = k;
    }
    if (dropped == pieces.size()) return outlineCurvePath(outline, endWithLine);

    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    const double beyond = reach.right() + std::max(1.0, reach.width());
    bool inRun = false;
    QPointF runStart;
    for (std::size_t step = 1; step <= pieces.size(); ++step) {
        const std::size_t k = (dropped + step) % pieces.size();
        const OutlinePiece& piece = pieces[k];
        if (kept[k]) {
            if (!inRun) {
                path.moveTo(piece.start);
                runStart = piece.start;
                inRun = true;
            }
            appendPiece(path, piece);
        } else if (inRun) {
            path.lineTo(beyond, piece.start.y());
            path.lineTo(beyond, runStart.y());
            path.closeSubpath();
            inRun = false;
        }
    }
    return path;
}

}  // namespace quorvel
