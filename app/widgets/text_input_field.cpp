/*
 * Builds the text tool's one-line field: a widget that paints its own rounded border and
 * background, around a frameless QLineEdit placed inside the border. applyOptions sets the line
 * edit's style, placeholder colour and font, then sizes both widgets from that font, so it should
 * run before the field is shown. Pressing Return in the line edit re-emits as submitted.
 */
#include "widgets/text_input_field.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPalette>

#include "widgets/css_color.h"
#include "widgets/text_annotation_painter.h"

namespace quorvel {
namespace {

const QColor kBorderBlue(0xFF2196F3);

}  // namespace

TextInputField::TextInputField(QWidget* parent) : QWidget(parent), _lineEdit(new QLineEdit(this)) {
    _lineEdit->setFrame(false);
    _lineEdit->setPlaceholderText(kHint);
    // The inner margin is the painted box's margin, 4 logical pixels once truncated to int.
    const int inset = static_cast<int>(kTextBoxMargin);
    _lineEdit->setTextMargins(inset, inset, inset, inset);
    connect(_lineEdit, &QLineEdit::returnPressed, this, &TextInputField::submitted);
}

void TextInputField::applyOptions(const TextToolOptions& options) {
    const QColor textColor = QColor::fromRgba(options.textColor().argb);
    _background = QColor::fromRgba(options.backgroundColor().argb);
    // The overlay's style sheet reaches every child; the field's own rule wins.
    _lineEdit->setStyleSheet(
        QStringLiteral(
            "QLineEdit { color: %1; background: transparent; border: none; padding: 0; }")
            .arg(cssColor(textColor)));
    QPalette palette = _lineEdit->palette();
    QColor hint = textColor;
    // The placeholder uses the text colour at alpha 0.5.
    hint.setAlphaF(0.5F);
    palette.setColor(QPalette::PlaceholderText, hint);
    _lineEdit->setPalette(palette);
    const QFont font = textAnnotationFont(options.fontSize(), options.isBold());
    _lineEdit->setFont(font);

    // E.g. a font height of 20 gives a line edit 28 high at (2, 2) and 296 wide, inside a widget
    // of 300 by 32.
    const int lineHeight = QFontMetrics(font).height() + 2 * static_cast<int>(kTextBoxMargin);
    _lineEdit->setGeometry(kBorderWidth, kBorderWidth, kMaxWidth - 2 * kBorderWidth, lineHeight);
    resize(kMaxWidth, lineHeight + 2 * kBorderWidth);
    update();
}

void TextInputField::paintEvent(QPaintEvent*) {
    QPainter canvas(this);
    canvas.setRenderHint(QPainter::Antialiasing);
    // The pen straddles the path, so insetting by half the border width keeps the whole 2-pixel
    // stroke inside the widget.
    const double half = kBorderWidth / 2.0;
    const QRectF box = QRectF(rect()).adjusted(half, half, -half, -half);
    canvas.setPen(QPen(kBorderBlue, kBorderWidth));
    canvas.setBrush(_background);
    canvas.drawRoundedRect(box, kTextBoxMargin, kTextBoxMargin);
}

}  // namespace quorvel
