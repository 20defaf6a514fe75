/*
 * Builds one overlay's capture-mode painters from the annotation state and the selection, keeps
 * the last ones, and repaints only where the new ones paint differently. rebuild() makes the
 * screenshot variant and the optional recording painter, compares each with its stored predecessor
 * through shouldRepaint, and turns the differences into a damage region, where an absent region
 * stands for the whole layer. It then stores the new painters and either flips the layer's
 * visibility, repaints it fully, or repaints just the damage. paintEvent draws the screenshot
 * painter first and the recording painter over it. setBlended feeds the blend flag into the
 * painters through rebuild() and then repaints everything.
 */
#include "windows/drawing/capture_overlay_layer.h"

#include <QPainter>

#include "base/errors.h"
#include "services/annotation_state.h"
#include "services/coordinate_service.h"
#include "windows/drawing/drawing_screenshot.h"
#include "windows/drawing/overlay_coordinates.h"

namespace quorvel {
namespace {

// Whether `next` paints differently from `last`: painters of different kinds always do.
template <typename Variant>
bool paintsDifferently(const Variant& next, const Variant& last) {
    // Alternatives of different kinds repaint whatever their contents, e.g. monostate giving way
    // to a ScreenshotModeOverlayPainter.
    if (next.index() != last.index()) return true;
    return std::visit(
        [&last](const auto& painter) {
            using Painter = std::decay_t<decltype(painter)>;
            // Two monostates both paint nothing, so they never differ.
            if constexpr (std::is_same_v<Painter, std::monostate>) {
                return false;
            } else {
                // The index check above guarantees `last` holds the same alternative, so std::get
                // cannot fail here.
                return painter.shouldRepaint(std::get<Painter>(last));
            }
        },
        next);
}

bool paintsDifferently(const std::optional<RecordingOverlayPainter>& next,
                       const std::optional<RecordingOverlayPainter>& last) {
    // A recording that starts or stops always counts as a change.
    if (next.has_value() != last.has_value()) return true;
    // Both empty gives false; both present defers to the painter's own test.
    return next && next->shouldRepaint(*last);
}

// An empty region means nothing to repaint; std::nullopt means the whole layer must repaint.
std::optional<QRegion> changedBetween(const Dimming& last, const Dimming& next) {
    if (last == next) return QRegion();
    // Dimming that switches on or off changes the entire display, so no smaller region is given.
    if (last.kind == Dimming::Kind::none || next.kind == Dimming::Kind::none) return std::nullopt;
    QRegion region;
    // Only the `around` kind contributes its area, for both the old and the new dimming, so the
    // old cut-out is cleared and the new one drawn.
    for (const Dimming& dimming : {last, next}) {
        if (dimming.kind != Dimming::Kind::around) continue;
        // toAlignedRect rounds outwards, so fractional edges of the frame are still covered by the
        // repaint.
        const Rect reach = dimming.area.inflate(Dimming::kFrameReach);
        region += QRectF(QPointF(reach.left, reach.top), QPointF(reach.right, reach.bottom))
                      .toAlignedRect();
    }
    return region;
}

// A recording's region that moved repaints only where it was and where it is.
std::optional<QRegion> changedBetween(const std::optional<RecordingOverlayPainter>& last,
                                      const std::optional<RecordingOverlayPainter>& next) {
    // A recording appearing or vanishing repaints the whole layer.
    if (!last || !next) return std::nullopt;
    QRegion region;
    // The frames, where they are drawn, reach out of the region.
    for (const Rect& area : {last->region, next->region}) {
        const Rect reach = area.inflate(Dimming::kFrameReach);
        region += QRectF(QPointF(reach.left, reach.top), QPointF(reach.right, reach.bottom))
                      .toAlignedRect();
    }
    return region;
}

}  // namespace

std::optional<QRegion> CaptureOverlayLayer::changedRegion(const ScreenshotOverlay& last,
                                                          const ScreenshotOverlay& next,
                                                          const QSizeF& size) {
    // A switch between overlay kinds repaints everywhere.
    if (last.index() != next.index()) return std::nullopt;
    return std::visit(
        [&](const auto& painter) -> std::optional<QRegion> {
            using Painter = std::decay_t<decltype(painter)>;
            if constexpr (std::is_same_v<Painter, std::monostate>) {
                // Nothing painted before or after: nothing to repaint.
                return QRegion();
            } else {
                const Painter& before = std::get<Painter>(last);
                if constexpr (std::is_same_v<Painter, ImmediateCaptureOverlayPainter>) {
                    // A different frozen desktop behind the immediate capture changes every pixel,
                    // not just the cut-out.
                    if (!painter.sameBackground(before)) return std::nullopt;
                }
                // Otherwise only the dimming and its cut-out move, so the difference of the two
                // dimmings at this size is enough.
                return changedBetween(before.dimming(size), painter.dimming(size));
            }
        },
        next);
}

CaptureOverlayLayer::CaptureOverlayLayer(AnnotationState& state, const DrawingScreenshot& selection,
                                         const OverlayCoordinates& coordinates,
                                         const CoordinateService& coordinateService,
                                         QWidget* parent)
    : QWidget(parent),
      _state(state),
      _selection(selection),
      _coordinates(coordinates),
      _coordinateService(coordinateService) {
    // The layer never takes the pointer; presses reach the layers beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Starts hidden; rebuild() shows it once there is a painter.
    hide();
}

Rect CaptureOverlayLayer::_virtualScreenBoundsOrEmpty() const {
    try {
        return _coordinateService.virtualScreenBounds();
    } catch (const StateError&) {
        // "No displays available": the layer still shows the mode.
        return Rect{};
    }
}

CaptureOverlayLayer::ScreenshotOverlay CaptureOverlayLayer::_buildScreenshotOverlays() const {
    // The modes are tried in order and the first that applies wins: immediate capture, then the
    // screenshot or video tool, then a global selection.
    if (_state.immediateCaptureMode()) {
        const Rect display = _coordinates.displayBounds();
        // Without known desktop bounds the immediate capture treats this display as the whole
        // desktop.
        return ImmediateCaptureOverlayPainter{
            .selectionStart = _state.globalSelectionStart(),
            .selectionEnd = _state.globalSelectionEnd(),
            .displayBounds = display,
            .fullDesktopBounds = _state.fullDesktopBounds.value_or(display),
            .displayOrigin = _coordinates.globalOffset(),
            .scale = _coordinates.displayScaleFactor(),
            .desktopImage = _state.fullDesktopImage,
            .hoveredRect = _selection.hoveredWindowLocalRect(),
        };
    }
    // This painter takes the selection in the overlay's local coordinates, unlike the other two,
    // which take global points plus the display's origin and scale.
    if (_state.screenshotToolMode() || _state.videoRecordingToolMode()) {
        return ScreenshotModeOverlayPainter{
            .selectionStart = _selection.localSelectionStart(),
            .selectionEnd = _selection.localSelectionEnd(),
            .hoveredRect = _selection.hoveredWindowLocalRect(),
            .isDragging = _selection.selectionDragging(),
            .selectionImage = _state.selectionImage,
            .displayBounds = _coordinates.displayBounds(),
            .virtualScreenBounds = _virtualScreenBoundsOrEmpty(),
            .blended = _blended,
        };
    }
    if (_state.globalSelectionActive()) {
        return GlobalSelectionOverlayPainter{
            .selectionStart = _state.globalSelectionStart(),
            .selectionEnd = _state.globalSelectionEnd(),
            .displayBounds = _coordinates.displayBounds(),
            .displayOrigin = _coordinates.globalOffset(),
            .scale = _coordinates.displayScaleFactor(),
            .virtualScreenBounds = _virtualScreenBoundsOrEmpty(),
        };
    }
    // No mode applies: nothing to show from this painter.
    return std::monostate{};
}

std::optional<RecordingOverlayPainter> CaptureOverlayLayer::_buildRecordingOverlay() const {
    const auto& recording = _state.captureModes.recording();
    // No running recording, no recording painter.
    if (!recording) return std::nullopt;
    // Each overlay places the screen region with its own conversions, so a region
    // across displays stays clear on every one of them.
    return RecordingOverlayPainter{
        .region = Rect::fromPoints(_coordinates.globalToLocal(recording->region.topLeft()),
                                   _coordinates.globalToLocal(recording->region.bottomRight())),
        .blended = _blended};
}

void CaptureOverlayLayer::setBlended(bool blended) {
    // An unchanged flag changes nothing, so no rebuild or repaint follows.
    if (blended == _blended) return;
    _blended = blended;
    // Rebuilding first puts the new flag into the painters; its region-limited repaint is then
    // widened by the full update below.
    rebuild();
    // Everything it shows is painted differently.
    if (isVisible()) update();
}

void CaptureOverlayLayer::rebuild() {
    ScreenshotOverlay screenshotOverlay = _buildScreenshotOverlays();
    std::optional<RecordingOverlayPainter> recordingOverlay = _buildRecordingOverlay();
    const bool recordingChanged = paintsDifferently(recordingOverlay, _recordingOverlay);
    const bool screenshotChanged = paintsDifferently(screenshotOverlay, _screenshotOverlay);
    // Damage starts empty; each change can only add to it or widen it to the whole layer
    // (nullopt).
    std::optional<QRegion> damage = QRegion();
    if (recordingChanged) damage = changedBetween(_recordingOverlay, recordingOverlay);
    // Once the damage is already the whole layer there is no point in measuring the screenshot's
    // part.
    if (damage && screenshotChanged) {
        const auto screenshotDamage =
            changedRegion(_screenshotOverlay, screenshotOverlay, QSizeF(size()));
        // E.g. a recording region moving from A to B gives A and B inflated by the frame reach,
        // and a cut-out that moved adds its old and new dimming areas; either side giving nullopt
        // makes the sum nullopt.
        damage = screenshotDamage ? std::optional(*damage + *screenshotDamage) : std::nullopt;
    }
    _screenshotOverlay = std::move(screenshotOverlay);
    _recordingOverlay = std::move(recordingOverlay);
    // The layer is needed while either painter paints something.
    const bool showing =
        !std::holds_alternative<std::monostate>(_screenshotOverlay) || _recordingOverlay;
    // Visibility must flip: showing paints the whole layer anyway, and hiding needs no paint.
    if (showing == isHidden()) {
        setVisible(showing);
    } else if (showing && !damage) {
        update();
    } else if (showing && !damage->isEmpty()) {
        update(*damage);
    }
}

void CaptureOverlayLayer::paintEvent(QPaintEvent*) {
    QPainter canvas(this);
    const QSizeF area(size());
    std::visit(
        [&](const auto& painter) {
            // Monostate has no paint method and nothing to draw.
            if constexpr (!std::is_same_v<std::decay_t<decltype(painter)>, std::monostate>) {
                painter.paint(canvas, area);
            }
        },
        _screenshotOverlay);
    // The recording's dimming is drawn last, over any screenshot painter.
    if (_recordingOverlay) _recordingOverlay->paint(canvas, area);
}

}  // namespace quorvel
