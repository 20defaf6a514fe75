#pragma once

#include <QDateTime>
#include <QFont>
#include <QString>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>
#include <chrono>
#include <optional>

class QPainter;

namespace quorvel {

// Paints the indicator's look: a translucent black rounded box holding a red dot
// and the elapsed time in white.
struct RecordingIndicatorPainter {
    static constexpr double kCornerRadius = 8;
    static constexpr double kHorizontalInset = 12;
    static constexpr double kVerticalInset = 8;
    static constexpr double kDotDiameter = 12;
    static constexpr double kDotSpacing = 8;
    static constexpr QRgb kDotColor = 0xFFF44336;
    static constexpr double kBoxOpacity = 0.7;

    QString text;
    // 0.3 when the indicator appears, 1.0 once it has faded in.
    double dotOpacity = 1.0;

    static QFont font();
    // The box's size around the dot and `text`.
    static QSize sizeFor(const QString& text);
    void paint(QPainter& canvas, QSizeF size) const;
};

// The overlay's sign that a recording runs: a red dot that fades in and the time
// since `startTime`, updated every second. It lets the pointer through and sizes
// itself to its text.
class RecordingIndicator : public QWidget {
  public:
    static constexpr int kTickMs = 1000;
    static constexpr int kFadeInMs = 500;
    static constexpr double kFadeInFrom = 0.3;

    RecordingIndicator(std::optional<QDateTime> startTime, QWidget* parent = nullptr);

    // "MM:SS" below one hour, "HH:MM:SS" from one hour on (more hour digits when
    // needed); every field at least two digits.
    static QString formatDuration(std::chrono::microseconds duration);

    QString text() const { return formatDuration(_elapsed); }
    double dotOpacity() const { return _dotOpacity; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void _startTimer();
    void _tick();

    const std::optional<QDateTime> _startTime;
    QTimer _timer;
    QVariantAnimation _fadeIn;
    std::chrono::microseconds _elapsed{0};
    double _dotOpacity = kFadeInFrom;
};

}  // namespace quorvel
