/*
 * Draws the active tool's cursor as a child widget of the overlay and decides, from the pointer's
 * place and the tool, whether the system cursor is shown. Pointer events only record the position
 * and ask the repaint scheduler for one frame, and placeForFrame then moves and shows the child.
 * The show and hide requests to the window service are recomputed from _tool, _pointerInside and
 * _drawnBySystem each time. When the system draws the cursor, systemCursor paints the same
 * configuration into a QCursor, and pending moves are dropped.
 */
#include "windows/drawing/software_cursor.h"

#include <QCoroTask>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <QtMath>
#include <exception>
#include <utility>

#include "services/window_manager_service.h"
#include "windows/drawing/repaint_scheduler.h"

namespace quorvel {
namespace {

// Started without waiting; a failed request leaves the cursor as it was. Only the
// service, which outlives every overlay, is used after the start.
QCoro::Task<> requestSystemCursor(WindowManagerService& service, bool visible) {
    try {
        if (visible) {
            co_await service.showSystemCursor();
        } else {
            co_await service.hideSystemCursor();
        }
    } catch (const std::exception&) {
    }
}

}  // namespace

SoftwareCursor::SoftwareCursor(WindowManagerService& windowService, QWidget& overlay,
                               RepaintScheduler& repaint, std::optional<Tools> tool,
                               const ToolOptions& options)
    : _windowService(windowService),
      _overlay(new FakeCursorOverlay(&overlay)),
      _repaint(repaint),
      _tool(tool) {
    // Kept hidden until the first frame places it, which matches _visible starting false.
    _overlay->hide();
    _overlay->setConfig(FakeCursorHelper::getCursorForTool(tool, options));
}

SoftwareCursor::~SoftwareCursor() {
    ensureSystemCursorShownBestEffort();
}

bool SoftwareCursor::enabled() const {
    // No tool (nullopt) and the cursor tool both give false.
    return _tool && *_tool != Tools::cursor;
}

void SoftwareCursor::pointerEntered(const Point& local) {
    _pointerInside = true;
    // The hide request below goes out even when disabled; it then asks for the system cursor to
    // show.
    if (enabled()) updatePosition(local);
    enforceSystemCursorHiddenIfNeeded();
}

void SoftwareCursor::pointerLeft() {
    _pointerInside = false;
    _movePending = false;
    // Clearing the pending move keeps a frame that was already requested from showing the cursor
    // again after the leave.
    _setVisible(false);
    ensureSystemCursorShownBestEffort();
}

void SoftwareCursor::pointerOnOtherDisplay() {
    // Unlike pointerLeft, _pointerInside stays true and the system cursor is left alone.
    _movePending = false;
    _setVisible(false);
}

void SoftwareCursor::updatePosition(const Point& local) {
    if (!enabled()) return;
    _position = local;
    // While the system draws, only the position is kept; setDrawnBySystem(false) replays it.
    if (_drawnBySystem) return;
    // At most one frame is requested per frame, and a move onto the spot where the visible cursor
    // already stands requests none.
    if (_movePending || (_visible && _overlay->position() == local)) return;
    _movePending = true;
    _repaint.request();
}

void SoftwareCursor::placeForFrame() {
    // Both tests and clears the flag, so a frame without a move leaves the cursor where it is.
    if (!std::exchange(_movePending, false)) return;
    _overlay->placeAt(_position);
    _setVisible(true);
}

void SoftwareCursor::setDrawnBySystem(bool bySystem) {
    if (bySystem == _drawnBySystem) return;
    _drawnBySystem = bySystem;
    if (bySystem) {
        _movePending = false;
        _setVisible(false);
    } else if (_pointerInside) {
        // _visible is false here, so the replay always queues a frame.
        updatePosition(_position);
    }
    if (_pointerInside) enforceSystemCursorHiddenIfNeeded();
}

std::optional<QCursor> SoftwareCursor::systemCursor() const {
    if (!_drawnBySystem || !enabled()) return std::nullopt;
    const FakeCursorConfig& config = _overlay->config();
    const qreal ratio = _overlay->devicePixelRatioF();
    // Sized in device pixels: a size of 24 at ratio 1.5 gives a 36×36 image, and the painter still
    // works in 24 logical pixels.
    QImage picture(QSize(qCeil(config.size * ratio), qCeil(config.size * ratio)),
                   QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    FakeCursorPainter(config).paint(painter, QSizeF(config.size, config.size));
    painter.end();
    const Point hotSpot = FakeCursorHelper::getHotspotOffset(config.type, config.size);
    return QCursor(QPixmap::fromImage(picture), qRound(hotSpot.x), qRound(hotSpot.y));
}

void SoftwareCursor::toolChanged(std::optional<Tools> tool, const ToolOptions& options) {
    _tool = tool;
    _overlay->setConfig(FakeCursorHelper::getCursorForTool(tool, options));
    if (!enabled()) {
        _movePending = false;
        _setVisible(false);
        if (_pointerInside) ensureSystemCursorShownBestEffort();
    } else if (_pointerInside) {
        enforceSystemCursorHiddenIfNeeded();
    }
}

void SoftwareCursor::optionsChanged(const ToolOptions& options) {
    // The tool is unchanged, so only the drawing changes, not visibility or the system cursor.
    _overlay->setConfig(FakeCursorHelper::getCursorForTool(_tool, options));
}

void SoftwareCursor::enforceSystemCursorHiddenIfNeeded() {
    // For example, a pen inside with a painted cursor asks for a hide, and any other combination
    // asks for a show.
    requestSystemCursor(_windowService, !(enabled() && _pointerInside && !_drawnBySystem));
}

void SoftwareCursor::ensureSystemCursorShownBestEffort() {
    requestSystemCursor(_windowService, true);
}

void SoftwareCursor::_setVisible(bool visible) {
    // Repeated calls do nothing, so raise and show run only on a change.
    if (visible == _visible) return;
    _visible = visible;
    if (visible) {
        // Above every layer added since.
        _overlay->raise();
        _overlay->show();
    } else {
        _overlay->hide();
    }
}

}  // namespace quorvel
