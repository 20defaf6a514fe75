/*
 * Places, shows and animates one overlay's tool-options card beside the toolbar.
 * calculateDialogPosition() is a pure function that picks the side of the toolbar with room and
 * the card's top-left there. DialogLayer hosts the live card at full scale and, while the scale is
 * below 1, paints a grabbed snapshot of it scaled from the toolbar side. DrawingDialog listens to
 * the state's visibility, display id and anchor and to toolbar window moves, measures the card
 * after painted frames, caches the overlay's frame and the screen height from the window service
 * asynchronously, and funnels every change into buildDialogOverlay(), which creates or drops the
 * card, springs it to its position and animates its height.
 */
#include "windows/drawing/drawing_dialog.h"

#include <QLayout>
#include <QPainter>
#include <algorithm>
#include <exception>
#include <vector>

#include "base/log.h"
#include "base/number_text.h"
#include "engine/host_contract.h"
#include "services/annotation_state.h"
#include "services/window_manager_service.h"
#include "utils/detached_task.h"
#include "widgets/tool_options_dialog.h"
#include "windows/drawing/overlay_coordinates.h"
#include "windows/drawing/overlay_surface.h"
#include "windows/drawing/side_scale.h"

namespace quorvel {

namespace {

// Logical pixels kept between the card and the screen's edges, and between the card and the
// toolbar.
constexpr double kScreenMargin = 16.0;
constexpr double kToolbarGap = 8.0;
// The scale animation's length; the spring and height durations are milliseconds for
// QVariantAnimation.
constexpr std::chrono::milliseconds kScaleDuration{250};
constexpr int kSpringDuration = 500;
constexpr int kHeightDuration = 200;

const LogTag log("[DrawingWindow]");

// Text for the log only; "null" when there is no anchor.
std::string offsetText(const std::optional<Point>& point) {
    if (!point) return "null";
    return "Offset(" + formatDouble(point->x) + ", " + formatDouble(point->y) + ")";
}

// Only these tools have options to show; any other tool, or none, hides the card.
bool showsCard(std::optional<Tools> tool) {
    if (!tool) return false;
    switch (*tool) {
        case Tools::draw:
        case Tools::line:
        case Tools::shapes:
        case Tools::arrows:
        case Tools::text:
        case Tools::hightlight:
            return true;
        default:
            return false;
    }
}

QEasingCurve easeOut() {
    return QEasingCurve(QEasingCurve::OutCubic);
}

// The room beside the toolbar on one side, and where the card stands there.
struct SideRoom {
    // Passed on to DialogLayer, which scales the card out of that side.
    const char* side;
    // Room left on that side after the margin and the gap; negative when the toolbar reaches into
    // the margin.
    double space;
    // The card's left (beside) or top (above, below) on that side.
    double offset;
    // True for left and right, where the card's width must fit; above and below need its height.
    bool acrossX;
};

}  // namespace

std::optional<DialogPlacement> calculateDialogPosition(const DialogPlacementInput& input) {
    const double width = input.screenWidth, height = input.screenHeight;
    const double cardWidth = input.card.width, cardHeight = input.card.height;
    // The toolbar moves into the overlay's own coordinates by subtracting the overlay's origin.
    const Rect toolbar =
        Rect::fromLTWH(input.toolbar.left - input.origin.x, input.toolbar.top - input.origin.y,
                       input.toolbar.width(), input.toolbar.height());
    // A toolbar taller than wide is vertical, so the card goes beside it first.
    const bool vertical = toolbar.height() > toolbar.width();
    // E.g. a 1080-high screen and a toolbar bottom at 100 leave 1080 - 100 - 16 - 8 = 956 of room,
    // with the card's top at 108.
    const SideRoom below{"below", height - toolbar.bottom - kScreenMargin - kToolbarGap,
                         toolbar.bottom + kToolbarGap, false};
    const SideRoom above{"above", toolbar.top - kScreenMargin - kToolbarGap,
                         toolbar.top - cardHeight - kToolbarGap, false};
    const SideRoom right{"right", width - toolbar.right - kScreenMargin - kToolbarGap,
                         toolbar.right + kToolbarGap, true};
    // Left and above subtract the card's own size so its far edge ends one gap short of the
    // toolbar.
    const SideRoom left{"left", toolbar.left - kScreenMargin - kToolbarGap,
                        toolbar.left - cardWidth - kToolbarGap, true};
    // The sides along the toolbar first, then the ends; the first where the card
    // fits wins. Where it fits nowhere it takes the side with the most room and
    // runs off the screen there rather than lie under the toolbar.
    const std::vector<SideRoom> order =
        vertical ? std::vector{right, left, below, above} : std::vector{below, above, right, left};
    const auto fits = [&](const SideRoom& room) {
        return room.space >= (room.acrossX ? cardWidth : cardHeight);
    };
    // The first side in the order whose room holds the card.
    auto chosen = std::find_if(order.begin(), order.end(), fits);
    if (chosen == order.end()) {
        // On a tie std::max_element keeps the earlier side in the order.
        chosen = std::max_element(
            order.begin(), order.end(),
            [](const SideRoom& a, const SideRoom& b) { return a.space < b.space; });
    }
    const double maxX = width - DrawingDialog::kCardWidth - kScreenMargin;
    const double maxY = height - cardHeight - kScreenMargin;
    // A screen too small to hold the card within its margins gives no placement, and the caller
    // falls back.
    if (maxX < kScreenMargin || maxY < kScreenMargin) return std::nullopt;
    // Across the chosen side the card stands beside the toolbar as it is; along it,
    // it centres on the pressed button (or the toolbar) 16 inside the screen.
    double x = chosen->offset, y = chosen->offset;
    if (chosen->acrossX) {
        // The anchor is used only when it lies along the toolbar; e.g. an anchor y of 400 and a
        // card 300 high give y = 250, then clamped into [16, maxY].
        const double centre =
            vertical && input.anchor ? input.anchor->y : toolbar.top + toolbar.height() / 2;
        y = std::clamp(centre - cardHeight / 2, kScreenMargin, maxY);
    } else {
        const double centre =
            !vertical && input.anchor ? input.anchor->x : toolbar.left + toolbar.width() / 2;
        x = std::clamp(centre - cardWidth / 2, kScreenMargin, maxX);
    }
    return DialogPlacement{{x, y}, chosen->side};
}

// --- The layer ---

DialogLayer::DialogLayer(QWidget* parent) : QWidget(parent) {
    // Hidden until DrawingDialog shows it.
    hide();
}

void DialogLayer::setCard(ToolOptionsDialog* card) {
    // The layer owns its card: the old one is deleted, and its snapshot no longer matches.
    delete _card;
    _card = card;
    _snapshot = QPixmap();
    if (!card) return;
    card->setParent(this);
    card->move(0, 0);
    // Sized to its content at the fixed card width.
    card->resize(ToolOptionsDialog::kWidth, card->contentHeight());
    // Only a full-scale card is live; below that its snapshot is painted instead.
    card->setVisible(_scale >= 1.0);
}

void DialogLayer::setScale(double scale, const std::string& side) {
    // The side is kept even when the scale is unchanged, so the next frame scales from it.
    _side = side;
    if (scale == _scale) return;
    _scale = scale;
    if (!_card) return;
    if (scale < 1.0) {
        // A live card cannot be scaled by a transform: its picture is.
        if (_snapshot.isNull()) {
            // Activating the layout first makes the grab show the laid-out content; the snapshot
            // is taken once and reused for every frame below full scale.
            _card->layout()->activate();
            _snapshot = _card->grab();
        }
        _card->hide();
    } else {
        // Back at full scale the live card shows and the snapshot is dropped, so a later shrink
        // grabs its current look.
        _snapshot = QPixmap();
        _card->show();
    }
    update();
}

void DialogLayer::paintEvent(QPaintEvent*) {
    // At full scale the live card paints itself.
    if (_snapshot.isNull() || _scale >= 1.0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Sets the painter's transform so the snapshot grows out of the toolbar's side.
    scaleFromToolbarSide(painter, _snapshot.deviceIndependentSize(), _side, _scale);
    painter.drawPixmap(QPointF(0, 0), _snapshot);
}

// --- The overlay's card ---

DrawingDialog::DrawingDialog(QWidget* overlay, AnnotationState& annotationState,
                             WindowManagerService& windowService,
                             const OverlayCoordinates& coordinates, OverlaySurface& surface,
                             int displayIndex)
    : QObject(overlay),
      _overlay(overlay),
      _annotationState(annotationState),
      _windowService(windowService),
      _coordinates(coordinates),
      _surface(surface),
      _displayIndex(displayIndex),
      _layer(new DialogLayer(overlay)),
      _scale(kScaleDuration, [this] {
          // Each animation step applies the eased scale; until a placement picks a side the card
          // scales from the right.
          _layer->setScale(_scale.curved(easeOut()), _dialogSide.value_or("right"));
      }) {
    // Starts at zero scale, invisible, until the first show runs the scale forward.
    _layer->setScale(0.0, "right");
    _springAnimation.setDuration(kSpringDuration);
    // A spring of bounce 0.3: it overshoots a little and settles.
    QEasingCurve spring(QEasingCurve::OutBack);
    // An overshoot of 1.0 on OutBack gives the small bounce the spring comment describes.
    spring.setOvershoot(1.0);
    _springAnimation.setEasingCurve(spring);
    connect(&_springAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        // The shown position follows the spring, so a new target starts from where the card is
        // drawn now.
        _shownPosition = v.toPointF();
        _layer->move(_shownPosition->toPoint());
    });
    _heightAnimation.setDuration(kHeightDuration);
    _heightAnimation.setEasingCurve(QEasingCurve::InOutCubic);
    // Only the height animates; the width stays the card's.
    connect(&_heightAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { _layer->resize(_layer->width(), v.toInt()); });

    // Each listener token is removed in the destructor, so the state never calls back into a
    // destroyed dialog.
    _visibleToken =
        _annotationState.toolOptionsVisible.addListener([this] { _onVisibleChanged(); });
    // A new display id may move the card to another overlay or away from this one.
    _displayToken =
        _annotationState.toolOptionsDisplayId.addListener([this] { buildDialogOverlay(); });
    // The anchor comes from the toolbar after the card has been placed: the card
    // moves to the pressed button as soon as it arrives.
    _anchorToken = _annotationState.toolOptionsAnchor.addListener([this] {
        if (_dialogShown && _annotationState.toolOptionsAnchor()) updateDialogPositionFast();
    });
    _windowEvents = _windowService.windowEvents().listen(
        [this](const WindowInfo& window) { _onWindowEvent(window); });
}

// Removes the three state listeners registered in the constructor.
DrawingDialog::~DrawingDialog() {
    _annotationState.toolOptionsVisible.removeListener(_visibleToken);
    _annotationState.toolOptionsDisplayId.removeListener(_displayToken);
    _annotationState.toolOptionsAnchor.removeListener(_anchorToken);
}

std::optional<WindowInfo> DrawingDialog::_overlayWindow() const {
    // This overlay's own window: the card is placed within it.
    return _windowService.getDrawingWindowByDisplayIndex(_displayIndex);
}

// Physical to logical pixels by the overlay's device pixel ratio; e.g. an x of 3840 at ratio 2
// becomes 1920.
WindowFrame DrawingDialog::_logical(const WindowFrame& frame) const {
    const double r = _overlay->devicePixelRatioF();
    return WindowFrame{frame.x / r, frame.y / r, frame.width / r, frame.height / r};
}

void DrawingDialog::_onVisibleChanged() {
    // Showing: measuring is booked, the position worked out, any running hide stopped, and the
    // card built before the scale runs forward.
    if (_annotationState.toolOptionsVisible() && showsCard(_annotationState.currentTool())) {
        _bookMeasuring();
        updateDialogPositionFast();
        _scale.stop();
        _dialogShown = true;
        buildDialogOverlay();
        _scale.forward();
        return;
    }
    if (!_dialogShown) return;
    // Hiding: the card shrinks first, and at the end the visibility is checked again, since it may
    // have turned back on while the scale reversed.
    _scale.reverse([this] {
        if (_annotationState.toolOptionsVisible()) return;
        _dialogShown = false;
        buildDialogOverlay();
        _scale.reset();
        // The button anchor is cleared so the next show does not use a stale one.
        _annotationState.toolOptionsAnchor = std::nullopt;
    });
}

void DrawingDialog::_onWindowEvent(const WindowInfo& window) {
    // Only moves and resizes of the toolbar's window matter to the card's place.
    if (window.eventType != "moved" && window.eventType != "resized") return;
    if (window.title.find(contract::kToolbarTitle) == std::string::npos) return;
    // Once the toolbar has moved, the pressed button's position is no longer where it was.
    _annotationState.toolOptionsAnchor = std::nullopt;
    if (_dialogShown) updateDialogPositionFast();
}

void DrawingDialog::handleDpiChange() {
    // The caches hold logical pixels of the old ratio, so they are dropped before being fetched
    // again.
    _cachedScreenHeight.reset();
    _cachedDrawingWidth.reset();
    _cachedDrawingFrame.reset();
    detachTask(cacheWindowInfo(), "DrawingWindow", "caching the window info");
    if (_dialogShown) detachTask(updateDialogPosition(), "DrawingWindow", "placing the card");
}

QCoro::Task<> DrawingDialog::cacheWindowInfo() {
    // The guard tells whether the dialog was destroyed while a call awaited; it is checked after
    // every co_await before any member is touched.
    QPointer<DrawingDialog> self(this);
    WindowManagerService& service = _windowService;
    try {
        const double screenHeight = co_await service.getScreenHeight();
        if (!self) co_return;
        // Stored in logical pixels, like every other cached measurement.
        _cachedScreenHeight = screenHeight / _overlay->devicePixelRatioF();
        const auto overlay = _overlayWindow();
        if (!overlay) co_return;
        const auto frame = co_await service.getWindowFrameTopLeft(overlay->hwnd);
        if (!self) co_return;
        // A missing frame clears both the frame and the width.
        _cachedDrawingFrame = frame ? std::optional(_logical(*frame)) : std::nullopt;
        _cachedDrawingWidth =
            _cachedDrawingFrame ? std::optional(_cachedDrawingFrame->width) : std::nullopt;
    } catch (const std::exception& error) {
        log.line(std::string("Failed to cache window info: ") + error.what());
    }
}

// Places the card at once from the caches; while they are incomplete the asynchronous path fetches
// what is missing.
void DrawingDialog::updateDialogPositionFast() {
    const auto& toolbar = _windowService.cachedToolbarFrame();
    // Without a toolbar frame there is nothing to place the card beside.
    if (!toolbar) return;
    if (!_cachedScreenHeight || !_cachedDrawingFrame) {
        detachTask(updateDialogPosition(), "DrawingWindow", "placing the card");
        return;
    }
    _placeFrom(*toolbar);
}

QCoro::Task<> DrawingDialog::updateDialogPosition() {
    QPointer<DrawingDialog> self(this);
    WindowManagerService& service = _windowService;
    try {
        if (!service.cachedToolbarFrame()) {
            log.line("Toolbar frame cache is null, using fallback position");
            _setFallbackDialogPosition();
            co_return;
        }
        const auto overlay = _overlayWindow();
        if (!overlay) {
            log.line("Drawing window is null, using fallback position");
            _setFallbackDialogPosition();
            co_return;
        }
        // The overlay's frame is fetched only when it is not cached yet.
        if (!_cachedDrawingFrame) {
            const auto frame = co_await service.getWindowFrameTopLeft(overlay->hwnd);
            if (!self) co_return;
            if (frame) _cachedDrawingFrame = _logical(*frame);
        }
        if (!_cachedDrawingFrame) {
            log.line("Drawing window frame is null, using fallback position");
            _setFallbackDialogPosition();
            co_return;
        }
        // The toolbar may have gone while the host answered.
        if (const auto& toolbar = service.cachedToolbarFrame()) _placeFrom(*toolbar);
    } catch (const std::exception& error) {
        if (!self) co_return;
        log.line(std::string("Failed to update dialog position: ") + error.what());
        _setFallbackDialogPosition();
    }
}

void DrawingDialog::_placeFrom(const WindowFrame& physicalToolbar) {
    // The host reports the toolbar in physical pixels; placement works in logical ones.
    _setDialogPosition(_calculateDialogPosition(_logical(physicalToolbar)));
}

std::optional<Point> DrawingDialog::_calculateDialogPosition(const WindowFrame& toolbar) {
    // Every placement books a measurement, so a card whose height changes after being laid out is
    // placed again.
    _bookMeasuring();
    DialogPlacementInput input;
    input.toolbar = toolbar.toRect();
    input.anchor = _annotationState.toolOptionsAnchor();
    // Every measurement is of this overlay, which need not be of the primary
    // screen's size; the host's screen height serves only while its frame is unknown.
    input.screenWidth = _cachedDrawingWidth.value_or(
        _cachedDrawingFrame ? _cachedDrawingFrame->width : input.screenWidth);
    // The overlay's own frame height wins over the host's screen height, which may belong to
    // another display.
    input.screenHeight = _cachedDrawingFrame ? _cachedDrawingFrame->height
                                             : _cachedScreenHeight.value_or(input.screenHeight);
    // Without a frame the origin keeps its default, and the toolbar is taken as already local.
    if (_cachedDrawingFrame) input.origin = {_cachedDrawingFrame->x, _cachedDrawingFrame->y};
    // The live card's height when it exists, else the last measured size.
    input.card =
        _layer->card() ? Size{kCardWidth, double(_layer->card()->contentHeight())} : _dialogSize;
    log.line("Button position: " + offsetText(input.anchor));
    const auto placement = calculateDialogPosition(input);
    // No placement: the fallback position is used, and the side from the last placement stays.
    if (!placement) return getFallbackOffset();
    _dialogSide = placement->side;
    return placement->position;
}

void DrawingDialog::_setDialogPosition(std::optional<Point> position) {
    // An unchanged position does not rebuild the card.
    if (position == _dialogPosition) return;
    _dialogPosition = position;
    buildDialogOverlay();
}

void DrawingDialog::_setFallbackDialogPosition() {
    _setDialogPosition(getFallbackOffset());
}

// Beside the button when there is an anchor, e.g. an anchor at (40, 500) and a 300-high card give
// (56, 350); otherwise 80 from the left, centred on the overlay's height.
Point DrawingDialog::getFallbackOffset() const {
    const double height = _dialogSize.height;
    if (const auto& anchor = _annotationState.toolOptionsAnchor()) {
        log.line("Using button position fallback: " + offsetText(anchor));
        return {anchor->x + 16.0, anchor->y - height / 2};
    }
    log.line("Using ultimate fallback position (left side)");
    return {80.0, (_overlay->height() - height) / 2};
}

void DrawingDialog::_bookMeasuring() {
    _surface.afterNextFrame([self = QPointer<DrawingDialog>(this)] {
        if (self) self->_measureDialogContent();
    });
}

void DrawingDialog::_measureDialogContent() {
    ToolOptionsDialog* card = _layer->card();
    if (!card) {
        // Not laid out yet: the next frame may have it, as long as it is wanted.
        if (_dialogShown && _showsOnThisOverlay()) _bookMeasuring();
        return;
    }
    const double height = card->contentHeight();
    // An unlaid card or an unchanged height stops the measuring here, which ends the
    // rebuild-and-measure cycle.
    if (height <= 0 || height == _dialogSize.height) return;
    log.line("Measured dialog height: " + formatDouble(height));
    _dialogSize = {kCardWidth, height};
    buildDialogOverlay();
    // Placed again after the frame that lays out the new height, so the fit and clamping use it.
    _surface.afterNextFrame([self = QPointer<DrawingDialog>(this)] {
        if (self) self->updateDialogPositionFast();
    });
}

bool DrawingDialog::_showsOnThisOverlay() const {
    const auto& wanted = _annotationState.toolOptionsDisplayId();
    const auto own = _coordinates.registeredDisplayId();
    // Until the overlay knows its display, the card may be meant for another one.
    return own && (!wanted || *wanted == *own);
}

void DrawingDialog::_animateTo(const Point& target) {
    const QPointF end(target.x, target.y);
    // A spring already running to the same target keeps going instead of restarting.
    if (_springAnimation.state() == QAbstractAnimation::Running &&
        _springAnimation.endValue().toPointF() == end) {
        return;
    }
    _springAnimation.stop();
    // Only reached when _shownPosition is set: buildDialogOverlay() sets it whenever the layer was
    // not visible.
    _springAnimation.setStartValue(*_shownPosition);
    _springAnimation.setEndValue(end);
    _springAnimation.start();
}

void DrawingDialog::buildDialogOverlay() {
    const std::optional<Tools> tool = _surface.overlayTool();
    // Hidden, meant for another display, or without a tool: every animation stops and the card is
    // dropped, so the next show starts fresh.
    if (!_dialogShown || !_showsOnThisOverlay() || !tool) {
        _springAnimation.stop();
        _heightAnimation.stop();
        _shownPosition.reset();
        _layer->setCard(nullptr);
        _cardTool.reset();
        _layer->hide();
        return;
    }
    // A new card for a new tool; the same tool keeps its card.
    if (!_layer->card() || _cardTool != tool) {
        _layer->setCard(new ToolOptionsDialog(*tool, _annotationState));
        _cardTool = tool;
    }
    const Point target = _dialogPosition ? *_dialogPosition : getFallbackOffset();
    // A layer that was hidden jumps to its target; a visible one springs there.
    if (!_shownPosition || !_layer->isVisible()) {
        // A newly shown layer starts at its target.
        _shownPosition = QPointF(target.x, target.y);
        _layer->move(_shownPosition->toPoint());
    } else {
        _animateTo(target);
    }
    const int height = _layer->card()->contentHeight();
    // A hidden layer takes its height at once; a visible one animates to it.
    if (!_layer->isVisible()) {
        _layer->resize(static_cast<int>(kCardWidth), height);
    } else if (_layer->height() != height && _heightAnimation.endValue().toInt() != height) {
        _heightAnimation.stop();
        _heightAnimation.setStartValue(_layer->height());
        _heightAnimation.setEndValue(height);
        _heightAnimation.start();
    }
    // The layer takes the current scale, whatever point of its animation it is at.
    _layer->setScale(_scale.curved(easeOut()), _dialogSide.value_or("right"));
    _layer->show();
}

}  // namespace quorvel
