// The toolbar's screen recording: the FFmpeg check and its dialog, the choice of a
// region or a window on the overlays, the recording's start and stop.
#include "windows/toolbar/toolbar_video_recording.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <cmath>
#include <cstdint>
#include <exception>
#include <iostream>
#include <limits>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "screengrab_binding.h"
#include "services/annotation_state.h"
#include "services/display_info.h"
#include "services/host_map.h"
#include "utils/detached_task.h"
#include "windows/toolbar/ffmpeg_required_dialog.h"
#include "windows/toolbar/toolbar_capture.h"
#include "windows/toolbar/toolbar_utils.h"
#include "windows/toolbar/toolbar_window.h"

namespace quorvel {
namespace {

void detach(QCoro::Task<> task, const char* what) {
    detachTask(std::move(task), "ToolbarWindow", what);
}

std::string handlesText(const std::vector<std::int64_t>& handles) {
    std::string text = "[";
    for (std::size_t i = 0; i < handles.size(); ++i) {
        if (i > 0) text += ", ";
        text += handleText(handles[i]);
    }
    return text + "]";
}

// Rounded half away from zero, when the result is a 32-bit coordinate.
std::optional<std::int64_t> roundedCoordinate(double value) {
    constexpr double kLimit = 2147483647.0;
    if (!std::isfinite(value) || std::fabs(value) > kLimit) return std::nullopt;
    return std::llround(value);
}

bool fitsInt32(std::int64_t value) {
    return value >= std::numeric_limits<std::int32_t>::min() &&
           value <= std::numeric_limits<std::int32_t>::max();
}

}  // namespace

std::string recordingFileName(const std::string& stamp) {
    return "quorvel_recording_" + stamp + ".mp4";
}

std::string generateVideoOutputPath() {
    const QString name = QString::fromStdString(recordingFileName(fileTimeStampNow()));
    const std::vector<QString> folders = screenshotFolders();
    for (const QString& folder : folders) {
        // The recorder writes the file later: a folder it cannot write to is no use.
        if (QDir().mkpath(folder) && QFileInfo(folder).isWritable()) {
            return QDir(folder).filePath(name).toStdString();
        }
    }
    return QDir(temporaryFolder()).filePath(name).toStdString();
}

RecordingArea recordingAreaOf(const Rect& screenRegion) {
    const auto x = roundedCoordinate(screenRegion.left);
    const auto y = roundedCoordinate(screenRegion.top);
    const auto width = roundedCoordinate(screenRegion.right - screenRegion.left);
    const auto height = roundedCoordinate(screenRegion.bottom - screenRegion.top);
    // The recorder adds the size to the position, so the sums must fit as well.
    if (!x || !y || !width || !height || !fitsInt32(*x + *width) || !fitsInt32(*y + *height)) {
        throw StateError("The region to record does not fit the screen's coordinates: " +
                         rectText(screenRegion));
    }
    return RecordingArea{static_cast<int>(*x), static_cast<int>(*y), static_cast<int>(*width),
                         static_cast<int>(*height)};
}

void ToolbarWindow::toggleVideoRecording() {
    if (_annotationState.isRecording()) {
        stopVideoRecording();
    } else if (_annotationState.videoRecordingToolMode()) {
        cancelVideoRecordingToolMode();
    } else {
        detach(startVideoRecordingToolMode(), "the recording's selection");
    }
}

QCoro::Task<> ToolbarWindow::startVideoRecordingToolMode() {
    // One start at a time: a second request while FFmpeg is looked for or the
    // desktop is taken would run a second selection over the first.
    if (_videoRecordingStarting) co_return;
    _videoRecordingStarting = true;
    QPointer<ToolbarWindow> self(this);
    if (!_ffmpegAvailable) {
        const bool available = co_await Screengrab::isFfmpegAvailable();
        if (!self) co_return;
        _ffmpegAvailable = available;
    }
    if (!*_ffmpegAvailable) {
        _videoRecordingStarting = false;
        if (isVisible()) _showFfmpegRequiredDialog();
        co_return;
    }
    _enterCaptureMode();
    std::optional<QImage> image = co_await _capture->captureForSelection();
    if (!self) co_return;
    if (!image || _videoRecordingStartAbandoned()) {
        _videoRecordingStarting = false;
        if (_annotationState.currentTool() == Tools::screenshot) _restoreTool(false);
        co_return;
    }
    _annotationState.selectionImage = std::move(*image);
    co_await _overlaysTakeTheMouse();
    if (!self) co_return;
    if (const auto overlay = _windowService.getDrawingWindow()) {
        try {
            co_await _windowService.activateWindow(overlay->hwnd);
        } catch (const std::exception&) {
            // Logged by the service; the selection works without the activation.
        }
        if (!self) co_return;
    }
    _videoRecordingStarting = false;
    if (_videoRecordingStartAbandoned()) {
        _annotationState.selectionImage.reset();
        _windowService.endDrawingPassthroughOverride();
        _updatePassthrough(_annotationState.currentTool().value_or(Tools::cursor) != Tools::cursor);
        co_return;
    }
    _annotationState.onVideoRegionSelected = [this](const Rect& screenRegion,
                                                    const Rect& localRegion,
                                                    std::optional<std::int64_t> windowHwnd) {
        startVideoRecordingWithRegion(screenRegion, localRegion, windowHwnd);
    };
    _annotationState.onVideoRecordingToolModeCancelled = [this] {
        onVideoRecordingToolModeCancelled();
    };
    _annotationState.startVideoRecordingToolMode();
}

bool ToolbarWindow::_videoRecordingStartAbandoned() {
    // Another tool was chosen, or Escape pressed, while the selection was prepared:
    // that choice stands.
    if (_annotationState.currentTool() == Tools::screenshot) return false;
    _toolBeforeCapture.reset();
    _toolSavedForCapture = false;
    return true;
}

void ToolbarWindow::startVideoRecordingWithRegion(const Rect& screenRegion, const Rect& localRegion,
                                                  std::optional<std::int64_t> windowHwnd) {
    _clearVideoRecordingCallbacks();
    std::cout << "[ToolbarWindow] _startVideoRecordingWithRegion: screenRegion="
              << rectText(screenRegion) << ", localRegion=" << rectText(localRegion)
              << ", windowHwnd=" << (windowHwnd ? handleText(*windowHwnd) : "null") << std::endl;
    std::string path;
    bool started = false;
    std::string failure;
    try {
        path = generateVideoOutputPath();
        withScreengrab([&](Screengrab& grab) {
            if (windowHwnd) {
                std::cout << "[ToolbarWindow] Starting window-specific recording for hwnd="
                          << handleText(*windowHwnd) << std::endl;
                started = grab.startRecordingWindow(path, *windowHwnd);
            } else {
                // The drawing stays in the video; the toolbar and the overlay that
                // is the drawing window are left out where the recorder can.
                std::vector<std::int64_t> excluded;
                if (const auto toolbar = _windowService.getToolbarWindow()) {
                    excluded.push_back(toolbar->hwnd);
                }
                if (const auto overlay = _windowService.getDrawingWindow()) {
                    excluded.push_back(overlay->hwnd);
                }
                std::cout << "[ToolbarWindow] Starting region recording, excluding windows: "
                          << handlesText(excluded) << std::endl;
                const RecordingArea area = recordingAreaOf(screenRegion);
                started =
                    grab.startRecording(excluded, area.x, area.y, area.width, area.height, path);
            }
            if (!started) failure = grab.getError();
            return started;
        });
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (!started) {
        if (failure.empty()) failure = "Unknown error";
        std::cout << "[ToolbarWindow] Failed to start video recording: " << failure << std::endl;
        // No mode is left behind: the overlays give the mouse back and no
        // indicator shows; the user learns why.
        cancelVideoRecordingToolMode();
        if (isVisible()) {
            _snackBar->show(QString::fromStdString("Recording failed: " + failure));
        }
        return;
    }
    _annotationState.startVideoRecording(screenRegion, localRegion, path);
    _restoreTool(true);
    _annotationState.selectionImage.reset();
    std::cout << "[ToolbarWindow] Video recording started: " << path << std::endl;
}

void ToolbarWindow::stopVideoRecording() {
    const std::optional<std::string> path = _annotationState.recordingPath;
    bool stopped = false;
    std::string failure;
    try {
        // Returns once the recorder has finished writing the file.
        stopped = withScreengrab([](Screengrab& grab) { return grab.stopRecording(); });
    } catch (const std::exception& error) {
        failure = ": " + errorText(error);
    }
    // Whatever the recorder answered, the recording is over for the user.
    _annotationState.stopVideoRecording();
    if (!stopped || !path) {
        std::cout << "[ToolbarWindow] Failed to stop video recording" << failure << std::endl;
        return;
    }
    std::cout << "[ToolbarWindow] Video recording saved: " << *path << std::endl;
    openFolderForFilePath(*path);
}

void ToolbarWindow::cancelVideoRecordingToolMode() {
    // The state calls nobody back.
    _clearVideoRecordingCallbacks();
    _annotationState.cancelVideoRecordingToolMode();
    _restoreTool(true);
}

void ToolbarWindow::onVideoRecordingToolModeCancelled() {
    _clearVideoRecordingCallbacks();
    _windowService.stopCursorWatch();
    _restoreTool(true);
}

void ToolbarWindow::cancelVideoRecordingModeForToolSwitch() {
    _clearVideoRecordingCallbacks();
    _annotationState.cancelVideoRecordingToolMode();
    _windowService.endDrawingPassthroughOverride();
    _toolBeforeCapture.reset();
    _toolSavedForCapture = false;
}

void ToolbarWindow::_clearVideoRecordingCallbacks() {
    _annotationState.onVideoRecordingToolModeCancelled = nullptr;
    _annotationState.onVideoRegionSelected = nullptr;
}

void ToolbarWindow::_showFfmpegRequiredDialog() {
    if (!_ffmpegRequiredDialog) _ffmpegRequiredDialog = new FfmpegRequiredDialog(this);
    _ffmpegRequiredDialog->show();
    _ffmpegRequiredDialog->raise();
    _ffmpegRequiredDialog->activateWindow();
}

FfmpegRequiredDialog* ToolbarWindow::ffmpegRequiredDialog() const {
    return _ffmpegRequiredDialog;
}

}  // namespace quorvel
