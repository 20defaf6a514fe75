/*
 * Places toolbar tooltips and publishes them into the annotation state for the overlay to draw.
 * TooltipHover watches entries: Enter calls showTooltip and Leave calls hideTooltip, and showing
 * stops the pending hide timer. showTooltip detaches updateTooltipPosition. That method measures
 * the text, asks the window service for the toolbar and overlay frames, converts them to the
 * overlay's logical pixels and runs placeTooltip. placeTooltip is pure geometry: it tries the
 * preferred side, then the other sides, then ranks sides by free space. As a last resort it
 * centres the tooltip, nudges it off the toolbar and clamps it inside the overlay.
 */
#include "windows/toolbar/toolbar_tooltip.h"

#include <QEvent>
#include <QFont>
#include <QFontMetricsF>
#include <QPointer>
#include <algorithm>
#include <array>
#include <exception>

#include "services/annotation_state.h"
#include "services/coordinate_service.h"
#include "services/window_manager_service.h"
#include "utils/detached_task.h"
#include "windows/toolbar/toolbar_buttons.h"
#include "windows/toolbar/toolbar_window.h"

namespace quorvel {

namespace {

// Sides place the tooltip kGap from the toolbar, right at the guard edge. With the toolbar top at
// 100 and a height of 30, y is 62, so the bottom at 92 touches the guard top of 92 without
// overlapping.
constexpr double kGap = 8.0;
constexpr double kGuard = 8.0;
constexpr double kEdge = 8.0;
constexpr double kSpaceMargin = 24.0;
// The fallback nudge puts the tooltip 16 off the toolbar edge, which is 8 beyond the guard.
constexpr double kGuardStep = 16.0;
constexpr std::chrono::milliseconds kHideDelay{120};
// The toolbar theme's medium body text, which sizes the box.
constexpr int kMeasureFontSize = 14;

struct Range {
    double low;
    double high;
    // Equal bounds leave exactly one position, which still counts as usable.
    bool empty() const { return high < low; }
};

// The inequalities are strict, so rectangles that only touch do not overlap.
bool overlapsStrictly(const Rect& guard, double x, double y, const Size& size) {
    return guard.left < x + size.width && x < guard.right && guard.top < y + size.height &&
           y < guard.bottom;
}

class Placer {
  public:
    explicit Placer(const TooltipGeometry& g)
        : _g(g),
          _guard{g.toolbar.left - kGuard, g.toolbar.top - kGuard, g.toolbar.right + kGuard,
                 g.toolbar.bottom + kGuard} {}

    const Rect& guard() const { return _guard; }

    // Room left on a side after the tooltip and a 24 margin; a negative value means it does not
    // fit comfortably. Any side other than left, right or above is treated as below.
    double freeSpace(const std::string& side) const {
        const Size& t = _g.tooltip;
        if (side == "left") return _g.toolbar.left - t.width - kSpaceMargin;
        if (side == "right") return _g.overlay.width - _g.toolbar.right - t.width - kSpaceMargin;
        if (side == "above") return _g.toolbar.top - t.height - kSpaceMargin;
        return _g.overlay.height - _g.toolbar.bottom - t.height - kSpaceMargin;
    }

    // The allowed top-left x keeps the tooltip kEdge inside the overlay. With an overlay 1920 wide
    // and a tooltip 100 wide, the range is [8, 1812].
    Range xRange() const { return {kEdge, _g.overlay.width - _g.tooltip.width - kEdge}; }
    Range yRange() const { return {kEdge, _g.overlay.height - _g.tooltip.height - kEdge}; }

    std::optional<Point> place(const std::string& side) const {
        const Size& t = _g.tooltip;
        const Rect& bar = _g.toolbar;
        Point p;
        Range xs = xRange(), ys = yRange();
        if (side == "above") {
            // Above and below centre the tooltip on the button horizontally, and left and right
            // centre it vertically. Each side also bounds the range so the tooltip stays off the
            // toolbar.
            p = {_g.buttonCentre.x - t.width / 2, bar.top - t.height - kGap};
            ys.high = std::min(ys.high, bar.top - t.height - kGap);
        } else if (side == "below") {
            p = {_g.buttonCentre.x - t.width / 2, _g.buttonBottom + kGap};
            ys.low = std::max(bar.bottom + kGap, kEdge);
        } else if (side == "left") {
            p = {bar.left - t.width - kGap, _g.buttonCentre.y - t.height / 2};
            xs.high = std::min(xs.high, bar.left - t.width - kGap);
        } else {
            p = {bar.right + kGap, _g.buttonCentre.y - t.height / 2};
            xs.low = std::max(bar.right + kGap, kEdge);
        }
        // For example, with the toolbar top at 20 and a tooltip 30 high, "above" caps y at -18,
        // below the low bound of 8, so that side has no position.
        if (xs.empty() || ys.empty()) return std::nullopt;
        p = {std::clamp(p.x, xs.low, xs.high), std::clamp(p.y, ys.low, ys.high)};
        if (overlapsStrictly(_guard, p.x, p.y, t)) return std::nullopt;
        return p;
    }

  private:
    const TooltipGeometry& _g;
    Rect _guard;
};

}  // namespace

std::optional<TooltipPlacement> placeTooltip(const TooltipGeometry& g) {
    const Placer placer(g);
    // When the tooltip cannot fit kEdge inside the overlay at all, there is no placement.
    if (placer.xRange().empty() || placer.yRange().empty()) return std::nullopt;
    const Rect& bar = g.toolbar;
    // A vertical toolbar prefers right when its left edge is more than 12 from the overlay's left.
    // A horizontal one prefers below when more than 12 remains under it.
    const std::string first = g.vertical ? (bar.left > 12 ? "right" : "left")
                                         : (g.overlay.height - bar.bottom > 12 ? "below" : "above");
    std::optional<TooltipPlacement> result;
    // Stops at the first side that places the tooltip. With skipNegative, sides whose free space
    // is negative are passed over.
    const auto tryIn = [&](const std::vector<std::string>& sides, bool skipNegative) {
        for (const std::string& side : sides) {
            if (result) return;
            if (skipNegative && placer.freeSpace(side) < 0) continue;
            if (const auto p = placer.place(side)) result = TooltipPlacement{*p, side};
        }
    };
    tryIn({first}, false);
    // A vertical toolbar tries only the opposite side; a horizontal one tries all four in a fixed
    // order.
    if (g.vertical) {
        tryIn({first == "left" ? "right" : "left"}, false);
    } else {
        tryIn({"below", "above", "right", "left"}, false);
    }
    if (!result) {
        // By free space, largest first; stable, so ties keep left before right and
        // above before below.
        const auto byFreeSpace = [&placer](std::vector<std::string> sides) {
            std::stable_sort(sides.begin(), sides.end(),
                             [&placer](const std::string& a, const std::string& b) {
                                 return placer.freeSpace(a) > placer.freeSpace(b);
                             });
            return sides;
        };
        // For example, free space of -5 on the left and 300 on the right ranks right first.
        std::vector<std::string> ranked = byFreeSpace({"left", "right"});
        std::vector<std::string> across = byFreeSpace({"above", "below"});
        // A vertical toolbar tries its sides before above and below, and a horizontal one does the
        // reverse.
        if (g.vertical) {
            ranked.insert(ranked.end(), across.begin(), across.end());
        } else {
            across.insert(across.end(), ranked.begin(), ranked.end());
            ranked = across;
        }
        // This round skips sides with negative free space.
        tryIn(ranked, true);
    }
    if (!result) {
        // The centred fallback still reports the preferred side.
        result = TooltipPlacement{
            {(g.overlay.width - g.tooltip.width) / 2, (g.overlay.height - g.tooltip.height) / 2},
            first};
    }
    Point& p = result->position;
    const Rect& guard = placer.guard();
    // Only the fallback can reach here overlapping the guard. It moves to the first side in order
    // with non-negative space, centred on the guard along the other axis, and stays put when no
    // side qualifies.
    if (overlapsStrictly(guard, p.x, p.y, g.tooltip)) {
        const std::array<const char*, 4> order =
            g.vertical ? std::array<const char*, 4>{"right", "left", "above", "below"}
                       : std::array<const char*, 4>{"above", "below", "right", "left"};
        for (const std::string side : order) {
            if (placer.freeSpace(side) < 0) continue;
            const Range xs = placer.xRange(), ys = placer.yRange();
            if (side == "right" || side == "left") {
                p.x = side == "right" ? bar.right + kGuardStep
                                      : bar.left - kGuardStep - g.tooltip.width;
                p.y = std::clamp((guard.top + guard.bottom) / 2 - g.tooltip.height / 2, ys.low,
                                 ys.high);
            } else {
                p.y = side == "above" ? bar.top - kGuardStep - g.tooltip.height
                                      : bar.bottom + kGuardStep;
                p.x = std::clamp((guard.left + guard.right) / 2 - g.tooltip.width / 2, xs.low,
                                 xs.high);
            }
            break;
        }
    }
    const Range xs = placer.xRange(), ys = placer.yRange();
    // The final clamp keeps the tooltip kEdge inside the overlay, even over the nudge.
    p = {std::clamp(p.x, xs.low, xs.high), std::clamp(p.y, ys.low, ys.high)};
    return result;
}

bool TooltipHover::eventFilter(QObject* watched, QEvent* event) {
    // Returning false lets the watched entry still receive the event.
    if (event->type() == QEvent::Enter) {
        if (auto* entry = qobject_cast<QWidget*>(watched)) {
            if (auto* button = dynamic_cast<ToolbarEntry*>(entry)) {
                _toolbar.showTooltip(button->tooltipText(), button);
            }
        }
    } else if (event->type() == QEvent::Leave) {
        // Any Leave starts the delayed hide, even from a widget that showed no tooltip.
        _toolbar.hideTooltip();
    }
    return false;
}

// --- The toolbar's tooltip methods ---

void ToolbarWindow::showTooltip(const QString& text, QWidget* button) {
    // Stopping the pending hide keeps a quick move between buttons from hiding the new tooltip.
    _tooltipHideTimer.stop();
    detachTask(updateTooltipPosition(text, button), "ToolbarWindow", "placing the tooltip");
}

void ToolbarWindow::hideTooltip() {
    // The hide waits 120 ms, and a showTooltip in that time cancels it.
    _tooltipHideTimer.start(kHideDelay);
}

void ToolbarWindow::_clearTooltip() {
    _annotationState.tooltipText = std::nullopt;
    _annotationState.tooltipPosition = std::nullopt;
    _annotationState.tooltipSide = std::nullopt;
    _annotationState.tooltipDisplayId = std::nullopt;
}

// Finds the overlay on the toolbar's display. It first looks for the display holding the toolbar
// frame's centre, with half-open bounds, so a centre at x 1920 belongs to a display starting
// there, not to one ending there. Next it tries the last remembered display id, and finally the
// default drawing window.
QCoro::Task<std::optional<WindowInfo>> ToolbarWindow::_getDrawingWindowForCurrentDisplay() {
    QPointer<ToolbarWindow> self(this);
    WindowManagerService& service = _windowService;
    if (_toolbarHwnd) {
        co_await _updateToolbarDisplay(*_toolbarHwnd);
        if (!self) co_return std::nullopt;
    }
    if (const auto toolbar = co_await service.getToolbarWindowFrame()) {
        if (!self) co_return std::nullopt;
        const double cx = toolbar->x + toolbar->width / 2, cy = toolbar->y + toolbar->height / 2;
        for (const DisplayCoordinateSystem& display : _coordinateService.displays()) {
            const Rect& b = display.bounds();
            if (!(b.left <= cx && cx < b.right && b.top <= cy && cy < b.bottom)) continue;
            // The display found is remembered for later placements and for the tooltip's display
            // id.
            _toolbarDisplayId = display.id();
            co_return service.getDrawingWindowByDisplayIndex(display.index());
        }
    }
    if (!self) co_return std::nullopt;
    if (_toolbarDisplayId) {
        if (const auto system = _coordinateService.getSystem(*_toolbarDisplayId)) {
            co_return service.getDrawingWindowByDisplayIndex(system->index());
        }
    }
    co_return service.getDrawingWindow();
}

QCoro::Task<> ToolbarWindow::updateTooltipPosition(QString text, QPointer<QWidget> button) {
    QPointer<ToolbarWindow> self(this);
    WindowManagerService& service = _windowService;
    try {
        if (!_coordinateService.isInitialized()) {
            co_await _coordinateService.initialize(service);
            if (!self) co_return;
        }
        // Without any display, nothing is placed.
        if (_coordinateService.displayCount() == 0) co_return;
        QFont font = this->font();
        font.setPixelSize(kMeasureFontSize);
        const QFontMetricsF metrics(font);
        // The box is the text's advance plus 24 by the line height plus 12; an advance of 60 and a
        // height of 17 give 84 by 29.
        const Size tooltip{metrics.horizontalAdvance(text) + 24, metrics.height() + 12};
        // The button may have been destroyed while the coordinate service was initialising.
        if (!button) co_return;
        const QRect box(button->mapTo(window(), QPoint(0, 0)), button->size());
        const auto toolbar = co_await service.getToolbarWindowFrame();
        if (!self || !toolbar) co_return;
        const auto overlay = co_await _getDrawingWindowForCurrentDisplay();
        if (!self || !overlay) co_return;
        const auto overlayFrame = co_await service.getWindowFrameTopLeft(overlay->hwnd);
        if (!self || !overlayFrame) co_return;
        std::optional<DisplayCoordinateSystem> system;
        if (_toolbarDisplayId) system = _coordinateService.getSystem(*_toolbarDisplayId);
        // Frames are divided by the display's pixel ratio to get logical pixels. A toolbar at x
        // 3000 over an overlay at 2560 with a ratio of 2 gives a left of 220.
        const double r = system ? system->pixelRatio() : _viewDevicePixelRatio();
        const double tl = (toolbar->x - overlayFrame->x) / r;
        const double tt = (toolbar->y - overlayFrame->y) / r;
        const TooltipGeometry geometry{
            .tooltip = tooltip,
            .toolbar = Rect::fromLTWH(tl, tt, toolbar->width / r, toolbar->height / r),
            .buttonCentre = {box.left() + tl + box.width() / 2.0,
                             box.top() + tt + box.height() / 2.0},
            .buttonBottom = box.bottom() + 1 + tt,
            .overlay = {overlayFrame->width / r, overlayFrame->height / r},
            .vertical = _isVertical};
        const auto placement = placeTooltip(geometry);
        if (!placement) co_return;
        // The text, position and side are only published once a placement exists.
        _annotationState.tooltipDisplayId = _toolbarDisplayId;
        _annotationState.tooltipText = text.toStdString();
        _annotationState.tooltipPosition = placement->position;
        _annotationState.tooltipSide = placement->side;
    } catch (const std::exception&) {
        // Nothing is published; a tooltip shown before stays until its hide.
    }
}

}  // namespace quorvel
