// The toolbar's screen recording: the FFmpeg check and its dialog, the choice of a
// region or a window on the overlays, the recording's start and stop.
#include "windows/toolbar/toolbar_video_recording.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <exception>
#include <iostream>

#include "base/errors.h"
#include "screengrab_binding.h"
#include "services/annotation_state.h"
#include "utils/detached_task.h"
#include "windows/toolbar/ffmpeg_required_dialog.h"
#include "windows/toolbar/toolbar_utils.h"
#include "windows/toolbar/toolbar_window.h"

namespace quorvel {
namespace {

void detach(QCoro::Task<> task, const char* what) {
    detachTask(std::move(task), "ToolbarWindow", what);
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
    _videoRecordingStarting = false;
    if (!*_ffmpegAvailable) {
        if (isVisible()) _showFfmpegRequiredDialog();
        co_return;
    }
    std::cout << "[ToolbarWindow] startVideoRecordingToolMode: not available yet" << std::endl;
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

void ToolbarWindow::stopVideoRecording() {}

void ToolbarWindow::cancelVideoRecordingToolMode() {}

void ToolbarWindow::cancelVideoRecordingModeForToolSwitch() {}

}  // namespace quorvel
