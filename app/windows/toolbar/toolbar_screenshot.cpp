/*
 * Runs the toolbar's screenshot modes as detached coroutines, so each start returns at once. A
 * selection or frozen-desktop run begins a ticket in the capture modes, enters the capture tool,
 * activates the overlay and captures. It then waits for the overlays to take the mouse and enters
 * the ticket, or abandons it when the capture gives nothing. The end of a mode arrives as an
 * outcome through the listener registered in the constructor. That listener stops the cursor
 * watch, restores the tool, releases pictures and starts the final capture when a region or window
 * was chosen. After every co_await, a QPointer check stops the run once the flow has been
 * destroyed.
 */
#include "windows/toolbar/toolbar_screenshot.h"

#include <exception>

#include "base/errors.h"
#include "services/annotation_state.h"
#include "services/window_manager_service.h"
#include "utils/detached_task.h"
#include "windows/toolbar/toolbar_capture.h"
#include "windows/toolbar/toolbar_capture_tool.h"
#include "windows/toolbar/toolbar_utils.h"

namespace quorvel {
namespace {

// Every task from this flow is logged under the "ToolbarWindow" tag with its description.
void detach(QCoro::Task<> task, const char* what) {
    detachTask(std::move(task), "ToolbarWindow", what);
}

}  // namespace

ScreenshotFlow::ScreenshotFlow(CaptureFlowServices services)
    : QObject(services.toolbar), _services(std::move(services)) {
    // The token is kept so the destructor can remove this listener.
    _outcomeToken = _services.annotationState.captureModes.outcomes.add(
        [this](const CaptureOutcome& outcome) { _onOutcome(outcome); });
}

ScreenshotFlow::~ScreenshotFlow() {
    // The editing state outlives the toolbar.
    _services.annotationState.captureModes.outcomes.remove(_outcomeToken);
}

void ScreenshotFlow::captureFullScreen() {
    detach(_services.capture.captureCompositeScreenshot(), "the screenshot");
}

void ScreenshotFlow::captureRepeatLastRegion() {
    detach(_services.capture.captureCompositeScreenshot(
               _services.annotationState.captureModes.lastScreenshotRegion()),
           "the screenshot");
}

void ScreenshotFlow::startScreenshotToolMode() {
    // Repeated taps while a start is under way are ignored.
    if (_services.annotationState.screenshotToolModeStarting()) return;
    detach(_runSelection(), "the screenshot selection");
}

void ScreenshotFlow::startImmediateCaptureMode() {
    // A second request for the frozen desktop is ignored while that mode is active.
    if (_services.annotationState.captureModes.activeMode() == CaptureMode::frozenDesktop) return;
    detach(_runFrozenDesktop(), "the immediate capture");
}

QCoro::Task<> ScreenshotFlow::_activateOverlay() {
    if (const auto overlay = _services.windowService.getDrawingWindow()) {
        try {
            co_await _services.windowService.activateWindow(overlay->hwnd);
        } catch (const std::exception&) {
            // Logged by the service; the selection works without the activation.
        }
    }
}

QCoro::Task<> ScreenshotFlow::_runSelection() {
    CaptureModes& modes = _services.annotationState.captureModes;
    // The ticket identifies this start when it is later abandoned or entered.
    const int ticket = modes.begin(CaptureMode::screenshot);
    _services.tool.enter();
    QPointer<ScreenshotFlow> self(this);
    // The activation is done when the host answers (the overlays do not take the
    // focus, so no other window changes its look), and the capture leaves the
    // overlays out: nothing more to wait for before it.
    co_await _activateOverlay();
    // The coroutine can resume after the flow is gone, since the flow is a child of the toolbar;
    // the QPointer becomes null then.
    if (!self) co_return;
    std::optional<QImage> image = co_await _services.capture.captureForSelection();
    if (!self) co_return;
    // No image: the started mode is given up, and the overlays never take the mouse.
    if (!image) {
        modes.abandon(ticket);
        co_return;
    }
    if (modes.activeMode() != CaptureMode::screenshot) co_return;  // ended meanwhile
    // The picture is in place before the overlays take the mouse, so a selection always has an
    // image to draw on.
    _services.annotationState.selectionImage = std::move(*image);
    co_await _services.tool.overlaysTakeTheMouse();
    if (!self) co_return;
    modes.enter(ticket);
}

QCoro::Task<> ScreenshotFlow::_runFrozenDesktop() {
    CaptureModes& modes = _services.annotationState.captureModes;
    const int ticket = modes.begin(CaptureMode::frozenDesktop);
    _services.tool.enter();
    QPointer<ScreenshotFlow> self(this);
    try {
        co_await _activateOverlay();
        if (!self) co_return;
        // A falsy result abandons the ticket, but only while the flow still exists.
        if (!co_await _services.capture.captureFullDesktopScreenshot()) {
            if (self) modes.abandon(ticket);
            co_return;
        }
    } catch (const std::exception& error) {
        if (!self) co_return;
        // No mode, no picture: the tool and the mouse are as before the request.
        _services.report.failed("Screenshot failed: ", "Screenshot failed: ", errorText(error));
        modes.abandon(ticket);
        co_return;
    }
    if (!self) co_return;
    // If the mode ended during the capture, the frozen picture is dropped instead of shown.
    if (modes.activeMode() != CaptureMode::frozenDesktop) {
        _releaseFrozenDesktop();  // ended meanwhile
        co_return;
    }
    // A hover rectangle from before is cleared, so the frozen picture starts without a highlighted
    // window.
    _services.annotationState.hoveredWindowRect = std::nullopt;
    co_await _services.tool.overlaysTakeTheMouse();
    if (!self) co_return;
    modes.enter(ticket);
}

void ScreenshotFlow::_onOutcome(const CaptureOutcome& outcome) {
    // Recording outcomes are handled elsewhere; only the two screenshot modes end here.
    if (outcome.mode == CaptureMode::recording) return;
    _services.windowService.stopCursorWatch();
    if (outcome.mode == CaptureMode::frozenDesktop) {
        if (outcome.kind == CaptureOutcome::Kind::chosen) {
            // The cut is taken from the frozen picture before this returns.
            detach(_services.capture.cropFromFullDesktopScreenshot(outcome.region),
                   "the immediate capture's screenshot");
        }
        // Releasing comes after the crop is started, since the crop reads the frozen picture.
        _releaseFrozenDesktop();
        _services.tool.restore();
        return;
    }
    // The selection image is dropped on every outcome of the selection mode, whether or not
    // something was chosen.
    _services.annotationState.selectionImage.reset();
    _services.tool.restore();
    if (outcome.kind == CaptureOutcome::Kind::chosen) {
        detach(_finishSelection(outcome.region, outcome.window), "the screenshot of the selection");
    }
}

QCoro::Task<> ScreenshotFlow::_finishSelection(Rect region, std::optional<std::int64_t> window) {
    // A window id picks a window screenshot; otherwise the region may span several displays.
    if (window) {
        co_await _services.capture.finishWindowScreenshot(*window);
    } else {
        co_await _services.capture.finishMultiDisplaySelectionScreenshot(region);
    }
}

// Clears the frozen picture, its bounds and the hovered window together.
void ScreenshotFlow::_releaseFrozenDesktop() {
    _services.annotationState.fullDesktopImage.reset();
    _services.annotationState.fullDesktopBounds.reset();
    _services.annotationState.hoveredWindowRect = std::nullopt;
}

}  // namespace quorvel
