/*
 * Builds the small widgets of the tool option panels: an uppercased section heading, choice chips
 * with an optional outline shape glyph, round colour swatches, and the painter for the swatch of
 * the transparent colour. Each widget reads its colours from ThemeProvider::of(this) when
 * painting, and a selection change repaints only when the flag actually changes. Chips and
 * swatches share the check mark and luminance helpers, so a selected swatch marks itself in black
 * or white depending on how light its colour is.
 */
#include "widgets/option_controls.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <cmath>

#include "theme.h"

namespace quorvel {

namespace {

constexpr double kChipRadius = 16.0;
constexpr int kChipInsetX = 12;
constexpr int kChipInsetY = 6;
constexpr double kGlyphSize = 16.0;
constexpr double kGlyphGap = 4.0;
constexpr double kLabelFontSize = 12.0;
// Pen colour of the diagonal line that marks the transparent colour.
constexpr QRgb kTransparentStroke = 0xFFF44336;

QColor toQColor(Color color) {
    return QColor::fromRgba(color.argb);
}

// The outline glyphs of the shape chips: a rounded square, a circle, a rounded
// five-pointed star and a rounded diamond, drawn within `box`.
QPainterPath glyphPath(ChipGlyph glyph, const QRectF& box) {
    QPainterPath path;
    // The 2-pixel inset keeps the 1.5-wide outline inside the box; r assumes a square box, so a
    // 16-pixel box gives r = 6.
    const QRectF inner = box.adjusted(2, 2, -2, -2);
    const QPointF c = inner.center();
    const double r = inner.width() / 2;
    switch (glyph) {
        case ChipGlyph::none:
            break;
        case ChipGlyph::square:
            path.addRoundedRect(inner, 2.5, 2.5);
            break;
        case ChipGlyph::circle:
            path.addEllipse(inner);
            break;
        case ChipGlyph::star:
            // Ten vertices alternate between the outer radius and 0.45 of it, 36 degrees apart,
            // starting straight up; with r = 6 the inner points sit 2.7 from the centre.
            for (int i = 0; i < 10; ++i) {
                const double radius = i % 2 == 0 ? r : r * 0.45;
                const double angle = -M_PI / 2 + i * M_PI / 5;
                const QPointF point(c.x() + radius * std::cos(angle),
                                    c.y() + radius * std::sin(angle));
                if (i == 0) {
                    path.moveTo(point);
                } else {
                    path.lineTo(point);
                }
            }
            path.closeSubpath();
            break;
        case ChipGlyph::diamond:
            path.moveTo(c.x(), c.y() - r);
            path.lineTo(c.x() + r, c.y());
            path.lineTo(c.x(), c.y() + r);
            path.lineTo(c.x() - r, c.y());
            path.closeSubpath();
            break;
    }
    return path;
}

// Turns an 8-bit sRGB channel into linear light: 0 gives 0 and 255 gives 1, with a straight
// segment below the small threshold and a power curve above it.
double linearChannel(int value) {
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

void drawCheckMark(QPainter& painter, const QPointF& c, double size, const QColor& color,
                   double width) {
    // The three points of the mark, scaled from a 12-pixel design.
    const double k = size / 12.0;
    const QPointF points[] = {
        {c.x() - 3 * k, c.y()}, {c.x() - 1 * k, c.y() + 3 * k}, {c.x() + 4 * k, c.y() - 3 * k}};
    painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(points, 3);
}

}  // namespace

// The text is uppercased only here; a later setText is drawn as given.
SectionLabel::SectionLabel(const QString& text, QWidget* parent) : QLabel(text.toUpper(), parent) {
    QFont labelFont = font();
    labelFont.setPixelSize(static_cast<int>(kLabelFontSize));
    labelFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
    setFont(labelFont);
}

void SectionLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(ThemeProvider::of(this).secondaryText);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
}

ChipGlyph glyphOf(ShapeKind shape) {
    switch (shape) {
        case ShapeKind::square:
            return ChipGlyph::square;
        case ShapeKind::circle:
            return ChipGlyph::circle;
        case ShapeKind::star:
            return ChipGlyph::star;
        case ShapeKind::diamond:
            return ChipGlyph::diamond;
    }
    // Reached only for a value outside the listed shapes.
    return ChipGlyph::none;
}

ChoiceChip::ChoiceChip(const QString& label, bool selected, QWidget* parent, ChipGlyph glyph)
    : QAbstractButton(parent), _selected(selected), _glyph(glyph) {
    setText(label);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ChoiceChip::setSelected(bool selected) {
    if (selected == _selected) return;
    _selected = selected;
    update();
}

QFont ChoiceChip::_labelFont() const {
    QFont labelFont = font();
    labelFont.setPixelSize(static_cast<int>(kLabelFontSize));
    // Bold only for a selected chip without a glyph; sizeHint and paintEvent both use this font,
    // so the measured width matches what is drawn.
    labelFont.setWeight(_selected && _glyph == ChipGlyph::none ? QFont::Bold : QFont::Normal);
    return labelFont;
}

QSize ChoiceChip::sizeHint() const {
    const QFontMetricsF metrics(_labelFont());
    // Example: a 40-pixel label without a glyph is 64 wide, and a 15-pixel line height gives 15 +
    // 12 = 27 tall; a glyph adds 20 to the width and raises the height to at least 16.
    double width = metrics.horizontalAdvance(text()) + 2 * kChipInsetX;
    double height = metrics.height();
    if (_glyph != ChipGlyph::none) {
        width += kGlyphSize + kGlyphGap;
        height = std::max(height, kGlyphSize);
    }
    return {static_cast<int>(std::ceil(width)),
            static_cast<int>(std::ceil(height)) + 2 * kChipInsetY};
}

void ChoiceChip::paintEvent(QPaintEvent*) {
    const MyTheme& theme = ThemeProvider::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-pixel border on pixel centres so it stays sharp.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(_selected ? theme.accent : theme.border, 1.0));
    painter.setBrush(_selected ? QBrush(theme.accent) : QBrush(Qt::transparent));
    // Capping the radius at half the height turns a short chip into a pill.
    const double radius = std::min(kChipRadius, box.height() / 2);
    painter.drawRoundedRect(box, radius, radius);

    const QColor labelColor = _selected ? QColor(Qt::white) : theme.secondaryText;
    const QFont labelFont = _labelFont();
    const QFontMetricsF metrics(labelFont);
    const double labelWidth = metrics.horizontalAdvance(text());
    const double glyphWidth = _glyph == ChipGlyph::none ? 0.0 : kGlyphSize + kGlyphGap;
    // Glyph and label are centred together as one group.
    double x = (width() - labelWidth - glyphWidth) / 2;
    if (_glyph != ChipGlyph::none) {
        const QRectF glyphBox(x, (height() - kGlyphSize) / 2, kGlyphSize, kGlyphSize);
        painter.setPen(QPen(labelColor, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(glyphPath(_glyph, glyphBox));
        x += glyphWidth;
    }
    painter.setPen(labelColor);
    painter.setFont(labelFont);
    // The extra pixel keeps rounding of the measured width from clipping the last glyph.
    painter.drawText(QRectF(x, 0, labelWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     text());
}

// Weighted sum of the linear channels: white gives 1 and black gives 0.
double relativeLuminance(Color color) {
    return 0.2126 * linearChannel(color.red()) + 0.7152 * linearChannel(color.green()) +
           0.0722 * linearChannel(color.blue());
}

ColorSwatch::ColorSwatch(Color color, PaletteKind palette, bool selected, QWidget* parent)
    : QAbstractButton(parent), _color(color), _palette(palette), _selected(selected) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(kSize, kSize);
}

void ColorSwatch::setSelected(bool selected) {
    if (selected == _selected) return;
    _selected = selected;
    update();
}

QColor ColorSwatch::checkColor() const {
    // Highlight colours are taken as light, so their mark is always black.
    if (_palette == PaletteKind::highlight) return Qt::black;
    return relativeLuminance(_color) > 0.5 ? Qt::black : Qt::white;
}

void ColorSwatch::paintEvent(QPaintEvent*) {
    const MyTheme& theme = ThemeProvider::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, kSize, kSize);
    // A colour with zero alpha is shown as white with a diagonal line, clipped to the circle.
    const bool transparent = _color.alpha() == 0;

    QPainterPath circle;
    circle.addEllipse(box);
    painter.fillPath(circle, transparent ? QColor(Qt::white) : toQColor(_color));
    if (transparent) {
        painter.save();
        painter.setClipPath(circle);
        TransparentColorPainter(_selected).paint(painter, box.size());
        painter.restore();
    }

    // The ring lies inside the swatch.
    QColor ring = theme.border;
    double ringWidth = 1.0;
    if (_selected) {
        ring = theme.accent;
        ringWidth = 3.0;
    } else if (_palette == PaletteKind::stroke) {
        ring = QColor::fromRgba(0xFF9E9E9E);
        ring.setAlphaF(0.3);
    }
    painter.setPen(QPen(ring, ringWidth));
    painter.setBrush(Qt::NoBrush);
    // Insetting by half the pen width keeps the whole ring inside the swatch.
    const double inset = ringWidth / 2;
    painter.drawEllipse(box.adjusted(inset, inset, -inset, -inset));

    // The transparent swatch gets no mark here because TransparentColorPainter draws its own black
    // one when selected.
    if (_selected && !transparent) drawCheckMark(painter, box.center(), 12.0, checkColor(), 2.0);
}

void TransparentColorPainter::paint(QPainter& painter, QSizeF size) const {
    // A selected swatch has a thicker ring, so the line keeps further from the edge.
    const double a = _isSelected ? 6.0 : 4.0;
    painter.setPen(QPen(QColor::fromRgba(kTransparentStroke), 2.0, Qt::SolidLine, Qt::RoundCap));
    // The line runs from the top-right corner to the bottom-left.
    painter.drawLine(QPointF(size.width() - a, a), QPointF(a, size.height() - a));
    if (_isSelected) {
        drawCheckMark(painter, QPointF(size.width() / 2, size.height() / 2), 12.0, Qt::black, 1.5);
    }
}

}  // namespace quorvel
