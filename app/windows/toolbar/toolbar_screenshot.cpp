// The capture modes of the toolbar: which flow each screenshot mode starts, the
// region-or-window selection and the immediate capture, and the tool around them.
#include <QPointer>
#include <exception>
#include <iostream>

#include "base/errors.h"
#include "services/annotation_state.h"
#include "utils/detached_task.h"
#include "windows/toolbar/toolbar_capture.h"
#include "windows/toolbar/toolbar_utils.h"
#include "windows/toolbar/toolbar_window.h"

namespace quorvel {
namespace {

void detach(QCoro::Task<> task, const char* what) {
    detachTask(std::move(task), "ToolbarWindow", what);
}

}  // namespace

void ToolbarWindow::handleScreenshotMode(ScreenshotMode mode) {
    switch (mode) {
        case ScreenshotMode::fullscreen:
            detach(_capture->captureCompositeScreenshot(), "the screenshot");
            break;
        case ScreenshotMode::cropped:
            startScreenshotToolMode();
            break;
        case ScreenshotMode::videoRecording:
            toggleVideoRecording();
            break;
        case ScreenshotMode::repeatLastRegion:
            captureRepeatLastRegion();
            break;
        case ScreenshotMode::immediateCapture:
            startImmediateCaptureMode();
            break;
    }
}

void ToolbarWindow::captureRepeatLastRegion() {
    detach(_capture->captureCompositeScreenshot(_annotationState.lastScreenshotRegion),
           "the screenshot");
}

// --- The tool around a capture mode ---

void ToolbarWindow::_enterCaptureMode() {
    if (!_toolSavedForCapture) _toolBeforeCapture = selectedTool();
    _toolSavedForCapture = true;
    selectedTool = Tools::screenshot;
    _annotationState.setTool(Tools::screenshot);
}

void ToolbarWindow::_restoreTool(bool withPassthrough) {
    const Tools tool = _toolBeforeCapture.value_or(Tools::cursor);
    selectedTool = tool == Tools::cursor ? std::nullopt : std::optional(tool);
    _annotationState.setTool(tool);
    _toolSavedForCapture = false;
    if (!withPassthrough) return;
    _windowService.endDrawingPassthroughOverride();
    _updatePassthrough(tool != Tools::cursor);
    _toolBeforeCapture.reset();
}

QCoro::Task<> ToolbarWindow::_overlaysTakeTheMouse() {
    _windowService.beginDrawingPassthroughOverride();
    try {
        co_await _windowService.updateDrawingWindowPassthrough(true, true);
    } catch (const std::exception&) {
        // Logged by the service; the mode goes on with the overlays as they are.
    }
}

// --- The cropped mode ---

void ToolbarWindow::startScreenshotToolMode() {
    detach(_runScreenshotToolMode(), "the screenshot selection");
}

QCoro::Task<> ToolbarWindow::_runScreenshotToolMode() {
    if (_annotationState.screenshotToolModeStarting()) co_return;
    if (_annotationState.screenshotToolMode()) {
        // Started anew: the tool chosen before the first start is still the one
        // to come back to.
        const std::optional<Tools> saved = _toolBeforeCapture;
        cancelScreenshotModeForToolSwitch();
        _toolBeforeCapture = saved;
        _toolSavedForCapture = true;
    }
    _enterCaptureMode();
    _annotationState.screenshotToolModeStarting = true;
    QPointer<ToolbarWindow> self(this);
    if (const auto overlay = _windowService.getDrawingWindow()) {
        try {
            co_await _windowService.activateWindow(overlay->hwnd);
        } catch (const std::exception&) {
            // Logged by the service; the selection works without the activation.
        }
        if (!self) co_return;
    }
    std::optional<QImage> image = co_await _capture->captureForSelection();
    if (!self) co_return;
    if (!_annotationState.screenshotToolModeStarting()) {
        // Cancelled while the desktop was taken. A tool chosen meanwhile stays.
        if (_annotationState.currentTool() == Tools::screenshot) _restoreTool(false);
        co_return;
    }
    if (!image) {
        _annotationState.screenshotToolModeStarting = false;
        _restoreTool(false);
        co_return;
    }
    _annotationState.selectionImage = std::move(*image);
    _annotationState.onScreenshotToolModeComplete = [this](const Rect& region,
                                                           std::optional<std::int64_t> hwnd) {
        detach(_finishScreenshotToolMode(region, hwnd), "the screenshot of the selection");
    };
    _annotationState.onScreenshotSelectionCancelled = [this] { _onScreenshotToolModeCancelled(); };
    co_await _overlaysTakeTheMouse();
    if (!self) co_return;
    _annotationState.screenshotToolModeStarting = false;
    _annotationState.startScreenshotToolMode();
}

QCoro::Task<> ToolbarWindow::_finishScreenshotToolMode(Rect region,
                                                       std::optional<std::int64_t> hwnd) {
    _annotationState.onScreenshotSelectionCancelled = nullptr;
    _annotationState.onScreenshotToolModeComplete = nullptr;
    _windowService.stopCursorWatch();
    _restoreTool(true);
    QPointer<ToolbarWindow> self(this);
    if (hwnd) {
        co_await _capture->finishWindowScreenshot(*hwnd);
    } else {
        co_await _capture->finishMultiDisplaySelectionScreenshot(region);
    }
    if (self) _cleanupSelectionScreenshot();
}

void ToolbarWindow::_onScreenshotToolModeCancelled() {
    _annotationState.onScreenshotSelectionCancelled = nullptr;
    _annotationState.onScreenshotToolModeComplete = nullptr;
    _windowService.stopCursorWatch();
    _restoreTool(true);
}

void ToolbarWindow::_cleanupSelectionScreenshot() {
    _annotationState.selectionImage.reset();
    _windowService.endDrawingPassthroughOverride();
    detach(_windowService.updateDrawingWindowPassthrough(selectedTool().has_value(), true),
           "the overlays' passthrough update");
}

void ToolbarWindow::cancelScreenshotModeForToolSwitch() {
    _annotationState.screenshotToolModeStarting = false;
    // The cancel below calls nobody back.
    _annotationState.onScreenshotSelectionCancelled = nullptr;
    _annotationState.onScreenshotToolModeComplete = nullptr;
    _annotationState.cancelScreenshotSelection();
    _windowService.endDrawingPassthroughOverride();
    _toolBeforeCapture.reset();
    _toolSavedForCapture = false;
}

// --- The immediate capture ---

void ToolbarWindow::startImmediateCaptureMode() {
    detach(_runImmediateCaptureMode(), "the immediate capture");
}

QCoro::Task<> ToolbarWindow::_runImmediateCaptureMode() {
    if (_annotationState.immediateCaptureMode()) co_return;
    _enterCaptureMode();
    QPointer<ToolbarWindow> self(this);
    try {
        if (const auto overlay = _windowService.getDrawingWindow()) {
            co_await _windowService.activateWindow(overlay->hwnd);
            if (!self) co_return;
        }
        co_await _capture->captureFullDesktopScreenshot();
    } catch (const std::exception& error) {
        if (!self) co_return;
        // No mode, no picture: the tool and the mouse are as before the request.
        std::cout << "[ToolbarWindow] Screenshot failed: " << errorText(error) << std::endl;
        if (isVisible()) {
            snackBar().show(QString::fromStdString("Screenshot failed: " + errorText(error)));
        }
        _annotationState.fullDesktopImage.reset();
        _annotationState.fullDesktopBounds.reset();
        _restoreTool(true);
        co_return;
    }
    if (!self) co_return;
    if (!_annotationState.fullDesktopImage) {
        _restoreTool(false);
        co_return;
    }
    _annotationState.onImmediateCaptureSelected = [this](const Rect& rect) {
        detach(_finishImmediateCapture(rect), "the immediate capture's screenshot");
    };
    // The window's rectangle is all the toolbar needs of a picked window.
    _annotationState.onImmediateCaptureWindowSelected = [this](const Rect& rect, std::int64_t) {
        detach(_finishImmediateCapture(rect), "the immediate capture's screenshot");
    };
    _annotationState.onImmediateCaptureCancelled = [this] { _onImmediateCaptureCancelled(); };
    _annotationState.hoveredWindowRect = std::nullopt;
    _annotationState.startGlobalSelection(Point{0, 0});
    co_await _overlaysTakeTheMouse();
    if (!self) co_return;
    _annotationState.immediateCaptureMode = true;
}

QCoro::Task<> ToolbarWindow::_finishImmediateCapture(Rect rect) {
    _windowService.stopCursorWatch();
    _clearImmediateCaptureCallbacks();
    QPointer<ToolbarWindow> self(this);
    co_await _capture->cropFromFullDesktopScreenshot(rect);
    if (self) _endImmediateCaptureMode();
}

void ToolbarWindow::_onImmediateCaptureCancelled() {
    _clearImmediateCaptureCallbacks();
    _windowService.stopCursorWatch();
    _endImmediateCaptureMode();
}

void ToolbarWindow::_endImmediateCaptureMode() {
    _annotationState.fullDesktopImage.reset();
    _annotationState.fullDesktopBounds.reset();
    _annotationState.immediateCaptureMode = false;
    _annotationState.globalSelectionActive = false;
    _annotationState.globalSelectionStart = std::nullopt;
    _annotationState.globalSelectionEnd = std::nullopt;
    _annotationState.hoveredWindowRect = std::nullopt;
    _restoreTool(true);
}

void ToolbarWindow::_clearImmediateCaptureCallbacks() {
    _annotationState.onImmediateCaptureSelected = nullptr;
    _annotationState.onImmediateCaptureWindowSelected = nullptr;
    _annotationState.onImmediateCaptureCancelled = nullptr;
}

}  // namespace quorvel
