/*
 * Draws the toolbar's tooltip on the overlay whose registered display matches the published one.
 * Listeners on the state's tooltip text, position, side and display copy published values into
 * shown fields and rebuild the box. The animation controller scales the box in when text appears.
 * When the text is cleared it scales the box out while keeping the last position and side, then
 * clears everything. buildTooltipOverlay sizes and places the child widget from text metrics, and
 * paintEvent draws a rounded box scaled from the toolbar's side by the eased controller value.
 */
#include "windows/drawing/drawing_tooltip.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "services/annotation_state.h"
#include "theme.h"
#include "windows/drawing/overlay_coordinates.h"
#include "windows/drawing/side_scale.h"

namespace quorvel {

namespace {

constexpr std::chrono::milliseconds kScaleDuration{200};
constexpr int kFontSize = 12;
constexpr double kPaddingX = 12.0;
constexpr double kPaddingY = 4.0;
constexpr double kCornerRadius = 8.0;

}  // namespace

TooltipLayer::TooltipLayer(AnnotationState& annotationState, const OverlayCoordinates& coordinates,
                           QWidget* overlay)
    : QWidget(overlay),
      _annotationState(annotationState),
      _coordinates(coordinates),
      _controller(kScaleDuration, [this] { update(); }) {
    // The tooltip never takes the pointer, so clicks reach the overlay below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
    _listen(_annotationState.tooltipText, [this] { _onText(); });
    _listen(_annotationState.tooltipPosition, [this] {
        _follow(_annotationState.tooltipPosition(), _shownTooltipPosition, _lastTooltipPosition);
    });
    _listen(_annotationState.tooltipSide, [this] {
        _follow(_annotationState.tooltipSide(), _shownTooltipSide, _lastTooltipSide);
    });
    _listen(_annotationState.tooltipDisplayId, [this] { buildTooltipOverlay(); });
}

TooltipLayer::~TooltipLayer() {
    // Removing every listener keeps the notifiers from calling into a destroyed widget.
    for (const auto& [notifier, token] : _listeners) notifier->removeListener(token);
}

void TooltipLayer::_listen(ChangeNotifier& notifier, std::function<void()> reaction) {
    _listeners.emplace_back(&notifier, notifier.addListener(std::move(reaction)));
}

double TooltipLayer::scale() const {
    // The controller's progress eased with OutCubic: a fast start that slows toward full size.
    return _controller.curved(QEasingCurve(QEasingCurve::OutCubic));
}

void TooltipLayer::_onText() {
    if (const auto& text = _annotationState.tooltipText()) {
        // New text stops any scale-out in progress and clears the hiding flag, so later position
        // and side changes are followed normally.
        _controller.stop();
        _tooltipHiding = false;
        _shownTooltipText = text;
        buildTooltipOverlay();
        _controller.forward();
        return;
    }
    // With nothing shown there is nothing to scale out.
    if (!_shownTooltipText) return;
    _tooltipHiding = true;
    _controller.reverse([this] {
        // If text was published again before the scale-out ended, the completion leaves the new
        // tooltip alone.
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

// A published value is shown and remembered; its clearing keeps the remembered one
// shown while the tooltip scales out.
template <typename T>
void TooltipLayer::_follow(const std::optional<T>& published, std::optional<T>& shown,
                           std::optional<T>& last) {
    // Example: a position cleared during the scale-out keeps the box at its last position; one
    // cleared while not hiding resets both values and the box hides.
    if (published) {
        shown = last = published;
    } else if (_tooltipHiding && last) {
        shown = last;
    } else {
        shown.reset();
        last.reset();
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
    const auto own = _coordinates.registeredDisplayId();
    // Until the overlay knows its display, the tooltip may be meant for another one.
    if (!_shownTooltipText || !_shownTooltipPosition || !displayId || !own || *own != *displayId) {
        hide();
        return;
    }
    const QFontMetricsF metrics(_font());
    const QString text = QString::fromStdString(*_shownTooltipText);
    // Width and height are rounded up so the text fits: an advance of 60 with padding 12 gives 84,
    // and a height of 15 with padding 4 gives 23.
    const QSizeF box(std::ceil(metrics.horizontalAdvance(text) + 2 * kPaddingX),
                     std::ceil(metrics.height() + 2 * kPaddingY));
    setGeometry(static_cast<int>(std::lround(_shownTooltipPosition->x)),
                static_cast<int>(std::lround(_shownTooltipPosition->y)),
                static_cast<int>(box.width()), static_cast<int>(box.height()));
    show();
    update();
}

void TooltipLayer::paintEvent(QPaintEvent*) {
    if (!_shownTooltipText) return;
    const MyTheme& theme = ThemeProvider::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width(), h = height();
    // Grows out of the toolbar's side.
    scaleFromToolbarSide(painter, QSizeF(w, h), _shownTooltipSide.value_or("below"), scale());
    painter.setPen(QPen(theme.border, 1.0));
    painter.setBrush(theme.background);
    // The half-pixel inset keeps the 1-pixel antialiased border on pixel centres inside the
    // widget.
    painter.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), kCornerRadius, kCornerRadius);
    painter.setPen(theme.text);
    painter.setFont(_font());
    // The text area is the box minus the padding, left-aligned and vertically centred.
    painter.drawText(QRectF(kPaddingX, kPaddingY, w - 2 * kPaddingX, h - 2 * kPaddingY),
                     Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(*_shownTooltipText));
}

}  // namespace quorvel
