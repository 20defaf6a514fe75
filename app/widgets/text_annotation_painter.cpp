#include "widgets/text_annotation_painter.h"

#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <cmath>

namespace quorvel {

QFont textAnnotationFont(double pixelSize, bool isBold) {
    QFont font;
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    font.setWeight(isBold ? QFont::Bold : QFont::Normal);
    return font;
}

Size measureTextExtent(const std::string& text, double fontSize, bool isBold) {
    const QFontMetricsF metrics(textAnnotationFont(fontSize, isBold));
    return {metrics.horizontalAdvance(QString::fromStdString(text)), metrics.height()};
}

void TextAnnotationPainter::paint(QPainter& canvas) const {
    for (const TextAnnotation& text : _texts) {
        if (_meetsDisplay(text) && _inPaintedArea(canvas, text)) _paintText(canvas, text);
    }
}

// Laying a text out costs more than a test, so a partial repaint (a cursor move, a
// stroke's dirty area) skips the texts it does not reach.
bool TextAnnotationPainter::_inPaintedArea(const QPainter& canvas,
                                           const TextAnnotation& text) const {
    // The stored size holds 8 for the margins; the box shows them in logical pixels.
    const double margins = 2 * kTextBoxMargin * _scale - 8;
    const QRectF box = QRectF(text.position.x, text.position.y, text.size.width + margins,
                              text.size.height + margins)
                           .adjusted(-1, -1, 1, 1);
    if (canvas.hasClipping() && !canvas.clipBoundingRect().intersects(box)) return false;
    const QPaintEngine* engine = canvas.paintEngine();
    if (!engine || engine->systemClip().isEmpty()) return true;
    return engine->systemClip().boundingRect().intersects(
        canvas.deviceTransform().mapRect(box).toAlignedRect());
}

// Strict on every edge, as the strokes are tested.
bool TextAnnotationPainter::_meetsDisplay(const TextAnnotation& text) const {
    const Rect bounds = text.bounds();
    return bounds.right > _displayBounds.left && bounds.left < _displayBounds.right &&
           bounds.bottom > _displayBounds.top && bounds.top < _displayBounds.bottom;
}

void TextAnnotationPainter::_paintText(QPainter& canvas, const TextAnnotation& text) const {
    // The canvas counts physical pixels: the font size as it is, the box's margin
    // and corners scaled from logical pixels.
    const double margin = kTextBoxMargin * _scale;
    const Size extent = measureTextExtent(text.text, text.fontSize, text.isBold);
    const QRectF box(text.position.x, text.position.y, extent.width + 2 * margin,
                     extent.height + 2 * margin);
    canvas.save();
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(QColor::fromRgba(text.backgroundColor.argb));
    canvas.drawRoundedRect(box, margin, margin);
    const QFont font = textAnnotationFont(text.fontSize, text.isBold);
    canvas.setFont(font);
    canvas.setPen(QColor::fromRgba(text.textColor.argb));
    const QPointF baseline(box.left() + margin, box.top() + margin + QFontMetricsF(font).ascent());
    canvas.drawText(baseline, QString::fromStdString(text.text));
    canvas.restore();
}

}  // namespace quorvel
