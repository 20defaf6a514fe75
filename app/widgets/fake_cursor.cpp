#include "widgets/fake_cursor.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <array>
#include <cmath>

#include "base/hash_combine.h"
#include "widgets/icon_font.h"

namespace quorvel {
namespace {

constexpr Color kWhite{0xFFFFFFFF};
constexpr Color kBlack{0xFF000000};
// The glyph of the move tool in the icon font.
constexpr char16_t kMoveGlyph = 0xF8E5;

// The 32-bit value is read as non-premultiplied 0xAARRGGBB.
QColor qColor(Color color) {
    return QColor::fromRgba(color.argb);
}

// Replaces the colour's alpha rather than scaling it, so a half-transparent colour given 0.1 ends
// at alpha 0.1.
QColor withOpacity(Color color, double opacity) {
    QColor result = qColor(color);
    result.setAlphaF(static_cast<float>(opacity));
    return result;
}

// With the default square cap, line ends stick out half the pen width past their end points.
QPen linePen(const QColor& color, double width, Qt::PenCapStyle cap = Qt::SquareCap) {
    QPen pen(color, width);
    pen.setCapStyle(cap);
    return pen;
}

// Outline and body joined round, as the pointer and the highlighter draw them.
QPen outlinePen(Color color) {
    QPen pen(qColor(color), 1.5);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

void fillPolygon(QPainter& canvas, const QPolygonF& polygon, const QColor& color) {
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(color);
    canvas.drawPolygon(polygon);
}

void strokePolygon(QPainter& canvas, const QPolygonF& polygon, const QPen& pen) {
    canvas.setPen(pen);
    canvas.setBrush(Qt::NoBrush);
    canvas.drawPolygon(polygon);
}

// A shape that casts a soft shadow one pixel down and right.
void paintShadow(QPainter& canvas, const QPolygonF& polygon) {
    // Drawn before the shape itself, so only the one-pixel rim at the bottom and right stays
    // visible as a 30% black shadow.
    fillPolygon(canvas, polygon.translated(1, 1), withOpacity(kBlack, 0.3));
}

// Turns an 8-bit sRGB channel into linear light, as relative luminance needs; for example, 128
// gives 0.502, then ((0.502 + 0.055) / 1.055)^2.4 ≈ 0.216.
double linearChannel(int value) {
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}  // namespace

// Tools that draw in a colour get that colour with a contrasting secondary. The eraser gets a
// fixed 40-pixel circle, and the highlighter keeps the default secondary colour. The cursor tool
// and no tool both get the default config.
FakeCursorConfig FakeCursorHelper::getCursorForTool(std::optional<Tools> tool,
                                                    const ToolOptions& options) {
    const auto contrasted = [](FakeCursorType type, Color color) {
        return FakeCursorConfig{
            .type = type, .primaryColor = color, .secondaryColor = getContrastColor(color)};
    };
    if (!tool) return {};
    switch (*tool) {
        case Tools::draw:
            return contrasted(FakeCursorType::crosshair, options.draw().color());
        case Tools::line:
            return contrasted(FakeCursorType::crosshair, options.line().color());
        case Tools::shapes:
            return contrasted(FakeCursorType::crosshair, options.shapes().color());
        case Tools::arrows:
            return contrasted(FakeCursorType::crosshair, options.arrows().color());
        case Tools::erase:
            return {.type = FakeCursorType::eraser, .size = 40.0};
        case Tools::move:
            return {.type = FakeCursorType::moveIcon};
        case Tools::text:
            return contrasted(FakeCursorType::text, options.text().textColor());
        case Tools::hightlight:
            return {.type = FakeCursorType::highlighter,
                    .primaryColor = options.highlight().color()};
        case Tools::images:
            return {.type = FakeCursorType::image};
        case Tools::screenshot:
            return {.type = FakeCursorType::move};
        case Tools::cursor:
            return {};
    }
    // Reached only when `tool` holds a value that matches none of the listed enumerators.
    return {};
}

// The pointer's tip sits at the box's top-left corner; the text beam is grabbed at its top middle;
// every other shape at its centre. For a 32-pixel crosshair that is (16, 16).
Point FakeCursorHelper::getHotspotOffset(FakeCursorType type, double size) {
    switch (type) {
        case FakeCursorType::pointer:
        case FakeCursorType::none:
            return {0, 0};
        case FakeCursorType::text:
            return {size / 2, 0};
        default:
            return {size / 2, size / 2};
    }
}

// Luminance above 0.5 picks black, otherwise white. Pure red gives 0.2126 and so white; mid-grey
// 128 gives about 0.216 and so white; yellow gives 0.2126 + 0.7152 = 0.9278 and so black.
Color FakeCursorHelper::getContrastColor(Color color) {
    const double luminance = 0.2126 * linearChannel(color.red()) +
                             0.7152 * linearChannel(color.green()) +
                             0.0722 * linearChannel(color.blue());
    return luminance > 0.5 ? kBlack : kWhite;
}

// save/restore keeps the antialiasing and the pens and brushes set below off the caller's painter.
// The size argument is not used, because every shape is laid out from `_config.size`.
void FakeCursorPainter::paint(QPainter& canvas, QSizeF) const {
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    switch (_config.type) {
        case FakeCursorType::pointer:
            _paintPointer(canvas);
            break;
        case FakeCursorType::crosshair:
            _paintCrosshair(canvas);
            break;
        case FakeCursorType::eraser:
            _paintEraser(canvas);
            break;
        case FakeCursorType::move:
            _paintMove(canvas);
            break;
        case FakeCursorType::moveIcon:
            _paintIcon(canvas);
            break;
        case FakeCursorType::text:
            _paintText(canvas);
            break;
        case FakeCursorType::image:
            _paintImage(canvas);
            break;
        case FakeCursorType::highlighter:
            _paintHighlighter(canvas);
            break;
        case FakeCursorType::none:
            break;
    }
    canvas.restore();
}

void FakeCursorPainter::_paintPointer(QPainter& canvas) const {
    // The arrow fills 80% of the box with its tip at the origin, where the pointer's hotspot is.
    const double a = 0.8 * _config.size;
    const QPolygonF arrow{{0, 0},
                          {0, 0.85 * a},
                          {0.25 * a, 0.65 * a},
                          {0.35 * a, a},
                          {0.55 * a, 0.75 * a},
                          {0.45 * a, 0.55 * a},
                          {0.65 * a, 0.55 * a}};
    paintShadow(canvas, arrow);
    fillPolygon(canvas, arrow, qColor(_config.primaryColor));
    strokePolygon(canvas, arrow, outlinePen(_config.secondaryColor));
}

// `r` leaves a 2-pixel margin. The arms run from 0.4r to 0.8r off the centre, and the ring has
// radius 0.3r; with s = 32, r = 14, the arms span 5.6 to 11.2 and the ring is 4.2. Each part is
// stroked 3 wide in the secondary colour and then 2 wide in the primary, leaving a half-pixel
// contrasting edge on each side.
void FakeCursorPainter::_paintCrosshair(QPainter& canvas) const {
    const double s = _config.size;
    const QPointF c(s / 2, s / 2);
    const double r = s / 2 - 2;
    const std::array<QLineF, 4> arms{QLineF(c.x() - 0.8 * r, c.y(), c.x() - 0.4 * r, c.y()),
                                     QLineF(c.x() + 0.4 * r, c.y(), c.x() + 0.8 * r, c.y()),
                                     QLineF(c.x(), c.y() - 0.8 * r, c.x(), c.y() - 0.4 * r),
                                     QLineF(c.x(), c.y() + 0.4 * r, c.x(), c.y() + 0.8 * r)};
    canvas.setBrush(Qt::NoBrush);
    for (const auto& [color, width] :
         {std::pair{_config.secondaryColor, 3.0}, std::pair{_config.primaryColor, 2.0}}) {
        canvas.setPen(linePen(qColor(color), width));
        canvas.drawEllipse(c, 0.3 * r, 0.3 * r);
        for (const QLineF& arm : arms) canvas.drawLine(arm);
    }
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(qColor(_config.primaryColor));
    canvas.drawEllipse(c, 2.0, 2.0);
}

// The circle shows the eraser's reach, at radius s/2 − 1 with a 10% tint. Its cross arms are
// capped at 6 pixels; at size 40, r = 19 and 0.3r = 5.7.
void FakeCursorPainter::_paintEraser(QPainter& canvas) const {
    const double s = _config.size;
    const QPointF c(s / 2, s / 2);
    const double r = s / 2 - 1;
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(withOpacity(_config.primaryColor, 0.1));
    canvas.drawEllipse(c, r, r);
    canvas.setBrush(Qt::NoBrush);
    canvas.setPen(linePen(qColor(_config.secondaryColor), 3));
    canvas.drawEllipse(c, r, r);
    canvas.setPen(linePen(qColor(_config.primaryColor), 2));
    canvas.drawEllipse(c, r, r);
    const double arm = std::min(0.3 * r, 6.0);
    canvas.drawLine(QLineF(c.x() - arm, c.y(), c.x() + arm, c.y()));
    canvas.drawLine(QLineF(c.x(), c.y() - arm, c.x(), c.y() + arm));
}

// Four arrows from the centre, each 0.35s long. Each head is 0.12s deep with a base half as wide
// on each side; `normal` is the direction turned a quarter turn. With s = 32 that is 11.2 and
// 3.84.
void FakeCursorPainter::_paintMove(QPainter& canvas) const {
    const double s = _config.size;
    const QPointF c(s / 2, s / 2);
    const double length = 0.35 * s, head = 0.12 * s;
    const std::array<QPointF, 4> directions{QPointF(0, -1), QPointF(0, 1), QPointF(-1, 0),
                                            QPointF(1, 0)};
    for (const QPointF& d : directions) {
        const QPointF tip = c + d * length;
        canvas.setBrush(Qt::NoBrush);
        canvas.setPen(linePen(qColor(_config.secondaryColor), 3.5, Qt::RoundCap));
        canvas.drawLine(c, tip);
        canvas.setPen(linePen(qColor(_config.primaryColor), 2, Qt::RoundCap));
        canvas.drawLine(c, tip);
        const QPointF base = tip - d * head;
        const QPointF normal(-d.y(), d.x());
        const QPolygonF triangle{tip, base + normal * head / 2, base - normal * head / 2};
        // The outline goes down before the fill, so the fill hides its inner half and only a thin
        // outer edge shows.
        strokePolygon(canvas, triangle, linePen(qColor(_config.secondaryColor), 1.5));
        fillPolygon(canvas, triangle, qColor(_config.primaryColor));
    }
}

void FakeCursorPainter::_paintIcon(QPainter& canvas) const {
    const double s = _config.size;
    QFont font(kIconFontFamily);
    // The glyph is 70% of the box, rounded, and never below 1 pixel, since a pixel size under 1
    // would not be a usable font size.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(0.7 * s))));
    canvas.setFont(font);
    canvas.setPen(qColor(_config.primaryColor));
    canvas.drawText(QRectF(0, 0, s, s), Qt::AlignCenter, QString(QChar(kMoveGlyph)));
}

void FakeCursorPainter::_paintText(QPainter& canvas) const {
    const double s = _config.size;
    // An I-beam from 10% to 90% of the height, with serifs reaching a quarter of the box to each
    // side.
    const double x = s / 2, top = 0.1 * s, bottom = 0.9 * s, serif = 0.25 * s;
    const std::array<QLineF, 3> beam{QLineF(x, top, x, bottom),
                                     QLineF(x - serif, top, x + serif, top),
                                     QLineF(x - serif, bottom, x + serif, bottom)};
    for (const auto& [color, width] :
         {std::pair{_config.secondaryColor, 3.0}, std::pair{_config.primaryColor, 2.0}}) {
        canvas.setPen(linePen(qColor(color), width, Qt::RoundCap));
        for (const QLineF& line : beam) canvas.drawLine(line);
    }
}

void FakeCursorPainter::_paintImage(QPainter& canvas) const {
    const double s = _config.size;
    const double a = 0.7 * s;
    // A 4:3 frame 70% of the box wide, centred; with s = 32, a = 22.4 and the frame is (4.8, 7.6,
    // 22.4, 16.8).
    const QRectF frame((s - a) / 2, (s - 0.75 * a) / 2, a, 0.75 * a);
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(withOpacity(_config.primaryColor, 0.1));
    canvas.drawRoundedRect(frame, 2, 2);
    canvas.setBrush(Qt::NoBrush);
    canvas.setPen(linePen(qColor(_config.secondaryColor), 3));
    canvas.drawRoundedRect(frame, 2, 2);
    canvas.setPen(linePen(qColor(_config.primaryColor), 2));
    canvas.drawRoundedRect(frame, 2, 2);

    const double left = frame.left(), top = frame.top();
    const double right = frame.right(), bottom = frame.bottom();
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(qColor(_config.primaryColor));
    canvas.drawEllipse(QPointF(left + 0.25 * a, top + 0.2 * a), 0.08 * a, 0.08 * a);
    // A mountain outline whose ends sit 4 pixels inside the frame's bottom corners.
    fillPolygon(canvas,
                QPolygonF{{left + 0.1 * a, bottom - 4},
                          {left + 0.4 * a, top + 0.35 * a},
                          {left + 0.55 * a, top + 0.5 * a},
                          {left + 0.7 * a, top + 0.3 * a},
                          {right - 4, bottom - 4}},
                qColor(_config.primaryColor));

    // A plus sign centred 2 pixels inside the frame's bottom-right corner, drawn last so it lies
    // over the frame.
    const double arm = 0.15 * s;
    const QPointF plus(right - 2, bottom - 2);
    canvas.setPen(linePen(qColor(_config.primaryColor), 2));
    canvas.drawLine(QLineF(plus.x() - arm, plus.y(), plus.x() + arm, plus.y()));
    canvas.drawLine(QLineF(plus.x(), plus.y() - arm, plus.x(), plus.y() + arm));
}

void FakeCursorPainter::_paintHighlighter(QPainter& canvas) const {
    const double a = 0.8 * _config.size, o = 0.1 * _config.size;
    // Maps unit coordinates into the middle 80% of the box, leaving a 10% margin on each side.
    const auto at = [&](double x, double y) { return QPointF(o + x * a, o + y * a); };
    const QPolygonF body{at(0.1, 0.3), at(0.3, 0.1), at(0.9, 0.5), at(0.7, 0.7)};
    const QPolygonF tip{at(0.1, 0.3), at(0, 0.4), at(0.1, 0.5), at(0.2, 0.4)};
    paintShadow(canvas, body);
    fillPolygon(canvas, body, withOpacity(_config.primaryColor, 0.8));
    strokePolygon(canvas, body, outlinePen(_config.secondaryColor));
    // The tip is drawn after the body, so it covers the body's corner at (0.1, 0.3).
    fillPolygon(canvas, tip, qColor(_config.primaryColor));
    strokePolygon(canvas, tip, outlinePen(_config.secondaryColor));
}

FakeCursorOverlay::FakeCursorOverlay(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _fitBox();
}

void FakeCursorOverlay::setConfig(const FakeCursorConfig& config) {
    // An equal config keeps the cached picture and skips the repaint.
    if (config == _config) return;
    _config = config;
    _kept = QImage();
    _fitBox();
    update();
}

// A move alone does not repaint: _fitBox only moves the widget, and asks for a repaint only when
// the sub-pixel fraction changes.
void FakeCursorOverlay::placeAt(const Point& position) {
    if (position == _position) return;
    _position = position;
    _fitBox();
}

// For position (10.3, 20.7) and a 24-pixel crosshair: the hotspot is (12, 12), the top-left (−1.7,
// 8.7), the widget placed at (−2, 8) with fraction (0.3, 0.7), and its side is 25.
void FakeCursorOverlay::_fitBox() {
    const Point hotspot = FakeCursorHelper::getHotspotOffset(_config.type, _config.size);
    const Point topLeft = _position - hotspot;
    const QPoint whole(static_cast<int>(std::floor(topLeft.x)),
                       static_cast<int>(std::floor(topLeft.y)));
    const Point subpixel{topLeft.x - whole.x(), topLeft.y - whole.y()};
    // One pixel more than the box, for the fraction of the top-left.
    const int side = static_cast<int>(std::ceil(_config.size)) + 1;
    if (subpixel != _subpixel) {
        _subpixel = subpixel;
        update();
    }
    setGeometry(QRect(whole, QSize(side, side)));
}

const QImage& FakeCursorOverlay::_picture() {
    const qreal ratio = devicePixelRatioF();
    // The picture is reused only while it was drawn at the same fraction and for the same device
    // pixel ratio, for example after a move by whole pixels.
    if (!_kept.isNull() && _keptSubpixel == _subpixel && _kept.devicePixelRatio() == ratio) {
        return _kept;
    }
    // Sized in device pixels and tagged with the ratio, so the drawImage below covers the widget
    // at its logical size.
    _kept = QImage(QSizeF(size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    _kept.setDevicePixelRatio(ratio);
    _kept.fill(Qt::transparent);
    _keptSubpixel = _subpixel;
    QPainter canvas(&_kept);
    // The fraction shifts the shape inside the whole-pixel widget, so it lands on the exact
    // fractional position.
    canvas.translate(_subpixel.x, _subpixel.y);
    FakeCursorPainter(_config).paint(canvas, QSizeF(_config.size, _config.size));
    return _kept;
}

void FakeCursorOverlay::paintEvent(QPaintEvent*) {
    QPainter canvas(this);
    canvas.drawImage(QPointF(0, 0), _picture());
}

}  // namespace quorvel

// Combines the shape, both colours as raw ARGB values, and the size, which is hashed as a double.
std::size_t std::hash<quorvel::FakeCursorConfig>::operator()(
    const quorvel::FakeCursorConfig& config) const noexcept {
    std::size_t seed = 0;
    quorvel::hashCombine(seed, static_cast<int>(config.type));
    quorvel::hashCombine(seed, config.primaryColor.argb);
    quorvel::hashCombine(seed, config.size);
    quorvel::hashCombine(seed, config.secondaryColor.argb);
    return seed;
}
