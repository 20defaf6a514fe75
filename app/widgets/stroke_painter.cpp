#include "widgets/stroke_painter.h"

#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <numbers>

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

void strokeMaybeDashed(QPainter& canvas, const QPainterPath& path, const QPen& pen, bool dashed) {
    canvas.strokePath(dashed ? dashPath(path, dashIntervals()) : path, pen);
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
    if (stroke.hasShapeCorners()) {
        _paintShape(canvas, stroke);
        return;
    }
    if (stroke.points.empty()) return;
    switch (stroke.tool) {
        case Tools::line:
            _paintSegment(canvas, stroke);
            break;
        case Tools::arrows:
            _paintSegment(canvas, stroke);
            _paintArrowHeads(canvas, stroke);
            break;
        default:
            _paintFreehand(canvas, stroke);
            break;
    }
}

void StrokePainter::_paintShape(QPainter& canvas, const Stroke& stroke) const {
    const QPainterPath path =
        shapePath(stroke.shapeKind.value_or(_fallbacks.shapeKind), stroke.shapeRect());
    if (stroke.fillStyle.value_or(_fallbacks.fillStyle) == ShapeFillStyle::fill) {
        canvas.fillPath(path, toQt(stroke.color));
        return;
    }
    const bool dashed =
        stroke.borderPattern.value_or(_fallbacks.borderPattern) == BorderPattern::dashed;
    strokeMaybeDashed(canvas, path, strokePen(stroke), dashed);
}

// Lines and arrows run from the first to the last point; points between are ignored.
void StrokePainter::_paintSegment(QPainter& canvas, const Stroke& stroke) const {
    if (stroke.points.size() < 2) return;
    QPainterPath path(toQt(stroke.points.front()));
    path.lineTo(toQt(stroke.points.back()));
    strokeMaybeDashed(canvas, path, strokePen(stroke),
                      stroke.strokePattern == StrokePattern::dashed);
}

void StrokePainter::_paintArrowHeads(QPainter& canvas, const Stroke& stroke) const {
    if (stroke.points.size() < 2) return;
    const QPointF first = toQt(stroke.points.front());
    const QPointF last = toQt(stroke.points.back());
    const double length =
        std::clamp(stroke.strokeWidth * kHeadLengthPerWidth, kMinHeadLength, kMaxHeadLength);
    const double direction = std::atan2(last.y() - first.y(), last.x() - first.x());

    QPen pen = strokePen(stroke);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    canvas.strokePath(arrowHeadPath(last, direction, length), pen);
    if (stroke.twoSidedArrow.value_or(_fallbacks.twoSidedArrow)) {
        canvas.strokePath(arrowHeadPath(first, direction + std::numbers::pi, length), pen);
    }
}

// Draw strokes and highlights: the filled freehand outline. A dashed draw
// stroke shows the outline's edge in dashes instead.
void StrokePainter::_paintFreehand(QPainter& canvas, const Stroke& stroke) const {
    StrokeOptions options;
    options.size = stroke.strokeWidth;
    options.start = _start;
    options.end = _end;
    const std::vector<PointVector> outline = getStroke(stroke.pointVectors(), options);
    if (outline.empty()) return;
    if (outline.size() == 1) {
        QPainterPath dot;
        dot.addEllipse(toQt(outline.front()), options.size / 2, options.size / 2);
        canvas.fillPath(dot, toQt(stroke.color));
        return;
    }
    const bool isHighlight = stroke.tool == Tools::hightlight;
    const QPainterPath path = outlineCurvePath(outline, isHighlight);
    if (!isHighlight && stroke.strokePattern == StrokePattern::dashed) {
        canvas.strokePath(dashPath(path, dashIntervals()), strokePen(stroke));
    } else {
        canvas.fillPath(path, toQt(stroke.color));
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

}  // namespace quorvel
