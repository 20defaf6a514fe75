/*
 * Paints and drives the recording indicator. A stateless painter sizes and draws a translucent
 * rounded box holding a fading red dot and the elapsed-time label, and the widget feeds it its
 * text and dot opacity. The constructor sizes the widget to its first text, starts the dot's
 * fade-in, whose values repaint the widget, and starts a one-second timer. Each tick recomputes
 * the elapsed time from the start time, resizes only when the text's size changes, and repaints.
 * Without a start time, the label stays at 00:00.
 */
#include "widgets/recording_indicator.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace quorvel {
namespace {

// Pads to at least two digits without cutting longer values: 5 gives "05", 123 stays "123".
QString twoDigits(std::int64_t value) {
    return QString::number(value).rightJustified(2, QLatin1Char('0'));
}

}  // namespace

QFont RecordingIndicatorPainter::font() {
    QFont font(QStringLiteral("monospace"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(14);
    font.setWeight(QFont::Medium);
    return font;
}

QSize RecordingIndicatorPainter::sizeFor(const QString& text) {
    const QFontMetricsF metrics(font());
    // The box must fit whichever is taller, the dot or a line of the font.
    const double contentHeight = std::max(kDotDiameter, metrics.height());
    const double width =
        2 * kHorizontalInset + kDotDiameter + kDotSpacing + metrics.horizontalAdvance(text);
    return QSize(static_cast<int>(std::ceil(width)),
                 static_cast<int>(std::ceil(2 * kVerticalInset + contentHeight)));
}

void RecordingIndicatorPainter::paint(QPainter& canvas, QSizeF size) const {
    // Saving and restoring keeps this method's pen, brush and font off the caller's painter.
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(QColor(0, 0, 0, static_cast<int>(std::lround(kBoxOpacity * 255))));
    canvas.drawRoundedRect(QRectF(QPointF(0, 0), size), kCornerRadius, kCornerRadius);

    const double middle = size.height() / 2;
    QColor dot = QColor::fromRgba(kDotColor);
    dot.setAlphaF(static_cast<float>(dotOpacity));
    canvas.setBrush(dot);
    canvas.drawEllipse(
        QRectF(kHorizontalInset, middle - kDotDiameter / 2, kDotDiameter, kDotDiameter));

    // With the current constants the text starts 12 + 12 + 8 = 32 pixels from the left.
    const double textLeft = kHorizontalInset + kDotDiameter + kDotSpacing;
    canvas.setPen(Qt::white);
    canvas.setFont(font());
    canvas.drawText(QRectF(textLeft, 0, size.width() - textLeft, size.height()),
                    Qt::AlignLeft | Qt::AlignVCenter, text);
    canvas.restore();
}

RecordingIndicator::RecordingIndicator(std::optional<QDateTime> startTime, QWidget* parent)
    : QWidget(parent), _startTime(std::move(startTime)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The elapsed time starts at zero, so the first size fits "00:00".
    resize(RecordingIndicatorPainter::sizeFor(text()));
    // The dot fades in once, when the indicator first appears, and then stays.
    _fadeIn.setStartValue(kFadeInFrom);
    _fadeIn.setEndValue(1.0);
    _fadeIn.setDuration(kFadeInMs);
    connect(&_fadeIn, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        _dotOpacity = value.toDouble();
        update();
    });
    _fadeIn.start();
    _startTimer();
}

void RecordingIndicator::_startTimer() {
    _timer.setInterval(kTickMs);
    connect(&_timer, &QTimer::timeout, this, [this] { _tick(); });
    _timer.start();
}

void RecordingIndicator::_tick() {
    if (!_startTime) return;
    // Reading the clock on each tick, instead of counting ticks, keeps timer lateness from adding
    // up.
    _elapsed = std::chrono::milliseconds(_startTime->msecsTo(QDateTime::currentDateTime()));
    const QSize size = RecordingIndicatorPainter::sizeFor(text());
    // The size changes when the text's width does, for example from "59:59" to "01:00:00".
    if (size != this->size()) resize(size);
    update();
}

QString RecordingIndicator::formatDuration(std::chrono::microseconds duration) {
    const std::int64_t micros = duration.count();
    // For 3,723,000,000 µs: hours = 1, minutes = 62 − 60 = 2, seconds = 3723 − 62·60 = 3, giving
    // "01:02:03".
    const std::int64_t hours = micros / 3'600'000'000;
    const std::int64_t minutes = micros / 60'000'000 - hours * 60;
    const std::int64_t seconds = micros / 1'000'000 - (micros / 60'000'000) * 60;
    const QString minutesAndSeconds = twoDigits(minutes) + ':' + twoDigits(seconds);
    if (hours == 0) return minutesAndSeconds;
    return twoDigits(hours) + ':' + minutesAndSeconds;
}

void RecordingIndicator::paintEvent(QPaintEvent*) {
    QPainter canvas(this);
    RecordingIndicatorPainter{.text = text(), .dotOpacity = _dotOpacity}.paint(canvas,
                                                                               QSizeF(size()));
}

}  // namespace quorvel
