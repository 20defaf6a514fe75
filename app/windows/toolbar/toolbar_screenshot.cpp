// The capture modes of the toolbar: which flow each screenshot mode starts.
#include <iostream>

#include "services/annotation_state.h"
#include "windows/toolbar/toolbar_capture.h"
#include "windows/toolbar/toolbar_window.h"

namespace quorvel {
namespace {

void detachTask(QCoro::Task<> task) {
    static_cast<void>(task);
}

void logNotYetAvailable(const char* entryPoint) {
    std::cout << "[ToolbarWindow] " << entryPoint << ": not available yet" << std::endl;
}

}  // namespace

void ToolbarWindow::handleScreenshotMode(ScreenshotMode mode) {
    switch (mode) {
        case ScreenshotMode::fullscreen:
            detachTask(_capture->captureCompositeScreenshot());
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
    detachTask(_capture->captureCompositeScreenshot(_annotationState.lastScreenshotRegion));
}

void ToolbarWindow::startScreenshotToolMode() {
    logNotYetAvailable("startScreenshotToolMode");
}

void ToolbarWindow::toggleVideoRecording() {
    logNotYetAvailable("toggleVideoRecording");
}

void ToolbarWindow::startImmediateCaptureMode() {
    logNotYetAvailable("startImmediateCaptureMode");
}

}  // namespace quorvel
