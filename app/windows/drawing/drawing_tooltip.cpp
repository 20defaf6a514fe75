#include "windows/drawing/drawing_tooltip.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "services/annotation_state.h"
#include "theme.h"

namespace quorvel {

namespace {

constexpr std::chrono::milliseconds kScaleDuration{200};
constexpr int kFontSize = 12;
constexpr double kPaddingX = 12.0;
constexpr double kPaddingY = 4.0;
constexpr double kCornerRadius = 8.0;

}  // namespace

TooltipLayer::TooltipLayer(AnnotationState& annotationState,
                           std::function<std::optional<std::string>()> registeredDisplayId,
                           QWidget* overlay)
    : QWidget(overlay),
      _annotationState(annotationState),
      _registeredDisplayId(std::move(registeredDisplayId)),
      _controller(kScaleDuration, [this] { update(); }) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
    _listen(_annotationState.tooltipText, [this] { _onText(); });
    _listen(_annotationState.tooltipPosition, [this] { _onPosition(); });
    _listen(_annotationState.tooltipSide, [this] { _onSide(); });
    _listen(_annotationState.tooltipDisplayId, [this] { buildTooltipOverlay(); });
}

TooltipLayer::~TooltipLayer() {
    for (const auto& [notifier, token] : _listeners) notifier->removeListener(token);
}

void TooltipLayer::_listen(ChangeNotifier& notifier, std::function<void()> reaction) {
    _listeners.emplace_back(&notifier, notifier.addListener(std::move(reaction)));
}

double TooltipLayer::scale() const {
    return _controller.curved(QEasingCurve(QEasingCurve::OutCubic));
}

void TooltipLayer::_onText() {
    if (const auto& text = _annotationState.tooltipText()) {
        _controller.stop();
        _tooltipHiding = false;
        _shownTooltipText = text;
        buildTooltipOverlay();
        _controller.forward();
        return;
    }
    if (!_shownTooltipText) return;
    _tooltipHiding = true;
    _controller.reverse([this] {
        if (_annotationState.tooltipText()) return;
        _shownTooltipText.reset();
        _shownTooltipPosition.reset();
        _shownTooltipSide.reset();
        _lastTooltipPosition.reset();
        _lastTooltipSide.reset();
        _tooltipHiding = false;
        buildTooltipOverlay();
        _controller.reset();
    });
}

void TooltipLayer::_onPosition() {
    if (const auto& position = _annotationState.tooltipPosition()) {
        _shownTooltipPosition = _lastTooltipPosition = position;
    } else if (_tooltipHiding && _lastTooltipPosition) {
        _shownTooltipPosition = _lastTooltipPosition;
    } else {
        _shownTooltipPosition.reset();
        _lastTooltipPosition.reset();
    }
    buildTooltipOverlay();
}

void TooltipLayer::_onSide() {
    if (const auto& side = _annotationState.tooltipSide()) {
        _shownTooltipSide = _lastTooltipSide = side;
    } else if (_tooltipHiding && _lastTooltipSide) {
        _shownTooltipSide = _lastTooltipSide;
    } else {
        _shownTooltipSide.reset();
        _lastTooltipSide.reset();
    }
    buildTooltipOverlay();
}

QFont TooltipLayer::_font() const {
    QFont textFont = font();
    textFont.setPixelSize(kFontSize);
    return textFont;
}

void TooltipLayer::buildTooltipOverlay() {
    const auto& displayId = _annotationState.tooltipDisplayId();
    const auto own = _registeredDisplayId();
    if (!_shownTooltipText || !_shownTooltipPosition || !displayId || (own && *own != *displayId)) {
        hide();
        return;
    }
    const QFontMetricsF metrics(_font());
    const QString text = QString::fromStdString(*_shownTooltipText);
    const QSizeF box(std::ceil(metrics.horizontalAdvance(text) + 2 * kPaddingX),
                     std::ceil(metrics.height() + 2 * kPaddingY));
    setGeometry(static_cast<int>(std::lround(_shownTooltipPosition->x)),
                static_cast<int>(std::lround(_shownTooltipPosition->y)),
                static_cast<int>(box.width()), static_cast<int>(box.height()));
    show();
    raise();
    update();
}

void TooltipLayer::paintEvent(QPaintEvent*) {
    if (!_shownTooltipText) return;
    const MyTheme& theme = ThemeProvider::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = scale();
    const std::string side = _shownTooltipSide.value_or("below");
    const double w = width(), h = height();
    // Grows out of the toolbar's side.
    QPointF pivot(0.0, h / 2);
    double sx = s, sy = 1.0;
    if (side == "above" || side == "below") {
        sx = 1.0;
        sy = s;
        pivot = {w / 2, side == "above" ? h : 0.0};
    } else if (side == "left") {
        pivot = {w, h / 2};
    }
    painter.translate(pivot);
    painter.scale(sx, sy);
    painter.translate(-pivot);
    painter.setPen(QPen(theme.border, 1.0));
    painter.setBrush(theme.background);
    painter.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), kCornerRadius, kCornerRadius);
    painter.setPen(theme.text);
    painter.setFont(_font());
    painter.drawText(QRectF(kPaddingX, kPaddingY, w - 2 * kPaddingX, h - 2 * kPaddingY),
                     Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(*_shownTooltipText));
}

}  // namespace quorvel
