// The screen recording: the FFmpeg check and its dialog, the choice of a region or
// a window on the overlays, the recording's start and stop.
#include "windows/toolbar/toolbar_video_recording.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QtConcurrent>
#include <cmath>
#include <exception>
#include <limits>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "base/log.h"
#include "base/number_text.h"
#include "screengrab_binding.h"
#include "services/annotation_state.h"
#include "services/host_map.h"
#include "services/window_manager_service.h"
#include "utils/detached_task.h"
#include "windows/toolbar/capture_output.h"
#include "windows/toolbar/ffmpeg_required_dialog.h"
#include "windows/toolbar/toolbar_capture.h"
#include "windows/toolbar/toolbar_capture_tool.h"
#include "windows/toolbar/toolbar_utils.h"

namespace quorvel {
namespace {

const LogTag log("[ToolbarWindow]");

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

// Off the UI thread: FFmpeg is looked for again and the recorder started, which
// waits for FFmpeg to open its file. The failure's text when it did not start.
std::optional<std::string> startRecorder(const RecorderRequest& request) {
    std::string failure;
    try {
        const bool started = withScreengrab([&](Screengrab& grab) {
            const bool ok = request.window
                                ? grab.startRecordingWindow(request.path, *request.window)
                                : grab.startRecording(request.excluded, request.x, request.y,
                                                      request.width, request.height, request.path);
            if (!ok) failure = grab.getError();
            return ok;
        });
        if (started) return std::nullopt;
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    return failure.empty() ? std::string("Unknown error") : failure;
}

// Off the UI thread: the recorder finishes the file (FFmpeg may take seconds).
RecorderStop stopRecorder() {
    RecorderStop stop;
    try {
        withScreengrab([&](Screengrab& grab) {
            stop.kept = grab.stopRecording();
            std::string text = grab.getError();
            if (!stop.kept) {
                stop.error = std::move(text);
            } else if (!text.empty()) {
                stop.endedBy = std::move(text);
            }
        });
    } catch (const std::exception& error) {
        stop.error = errorText(error);
    }
    return stop;
}

}  // namespace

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

RecordingFlow::RecordingFlow(CaptureFlowServices services)
    : QObject(services.toolbar),
      _services(std::move(services)),
      _windowFollower(_services.annotationState.captureModes) {
    CaptureModes& modes = _services.annotationState.captureModes;
    _outcomeToken =
        modes.outcomes.add([this](const CaptureOutcome& outcome) { _onOutcome(outcome); });
    _stopRequestToken = modes.recordingStopRequests.add([this] { stopVideoRecording(); });
    _recorderPoll.setInterval(kRecorderPollMs);
    connect(&_recorderPoll, &QTimer::timeout, this, [this] { _pollRecorder(); });
    if (QCoreApplication* application = QCoreApplication::instance()) {
        connect(application, &QCoreApplication::aboutToQuit, this, [this] { _finishBeforeQuit(); });
    }
}

RecordingFlow::~RecordingFlow() {
    // The editing state outlives the toolbar.
    _services.annotationState.captureModes.outcomes.remove(_outcomeToken);
    _services.annotationState.captureModes.recordingStopRequests.remove(_stopRequestToken);
}

void RecordingFlow::toggleVideoRecording() {
    CaptureModes& modes = _services.annotationState.captureModes;
    if (modes.recording()) {
        stopVideoRecording();
    } else if (isStarting()) {
        _stopWhenStarted = true;
    } else if (modes.selection() == CaptureSelection::recordingRegion) {
        modes.cancel();
    } else {
        detachTask(startVideoRecordingToolMode(), "ToolbarWindow", "the recording's selection");
    }
}

QCoro::Task<> RecordingFlow::startVideoRecordingToolMode() {
    CaptureModes& modes = _services.annotationState.captureModes;
    // One start at a time: a second request while FFmpeg is looked for or the
    // desktop is taken would run a second selection over the first.
    // Nor while the last recording's file is still being finished.
    if (_lookingForFfmpeg || modes.activeMode() == CaptureMode::recording || isStarting() ||
        isFinishing()) {
        co_return;
    }
    QPointer<RecordingFlow> self(this);
    if (!_ffmpegAvailable) {
        _lookingForFfmpeg = true;
        const bool available = co_await Screengrab::isFfmpegAvailable();
        if (!self) co_return;
        _lookingForFfmpeg = false;
        _ffmpegAvailable = available;
    }
    if (!*_ffmpegAvailable) {
        if (_services.toolbar && _services.toolbar->isVisible()) _showFfmpegRequiredDialog();
        co_return;
    }
    const int ticket = modes.begin(CaptureMode::recording);
    _services.tool.enter();
    std::optional<QImage> image = co_await _services.capture.captureForSelection();
    if (!self) co_return;
    if (!image) {
        modes.abandon(ticket);
        co_return;
    }
    if (modes.activeMode() != CaptureMode::recording) co_return;  // ended meanwhile
    _services.annotationState.selectionImage = std::move(*image);
    co_await _services.tool.overlaysTakeTheMouse();
    if (!self) co_return;
    if (const auto overlay = _services.windowService.getDrawingWindow()) {
        try {
            co_await _services.windowService.activateWindow(overlay->hwnd);
        } catch (const std::exception&) {
            // Logged by the service; the selection works without the activation.
        }
        if (!self) co_return;
    }
    modes.enter(ticket);
}

void RecordingFlow::_onOutcome(const CaptureOutcome& outcome) {
    if (outcome.mode != CaptureMode::recording) return;
    // The recorder first: what shows on the screen from the choice on is in the
    // video, and the rest waits on no one.
    if (outcome.kind == CaptureOutcome::Kind::chosen) {
        detachTask(startVideoRecordingWithRegion(outcome.region, outcome.window), "ToolbarWindow",
                   "the recording's start");
    }
    _services.windowService.stopCursorWatch();
    _services.annotationState.selectionImage.reset();
    // The choice is over: the tool is back while the recorder starts, so that
    // another mode begun meanwhile keeps its own.
    _services.tool.restore();
}

RecorderRequest RecordingFlow::_requestFor(const Rect& screenRegion,
                                           std::optional<std::int64_t> window) {
    RecorderRequest request;
    request.path = generateVideoOutputPath();
    request.window = window;
    if (window) {
        log.line("Starting window-specific recording for hwnd=" + handleText(*window));
        return request;
    }
    // The drawing stays in the video; the toolbar and the overlay that is the
    // drawing window are left out where the recorder can.
    if (const auto toolbar = _services.windowService.getToolbarWindow()) {
        request.excluded.push_back(toolbar->hwnd);
    }
    if (const auto overlay = _services.windowService.getDrawingWindow()) {
        request.excluded.push_back(overlay->hwnd);
    }
    log.line("Starting region recording, excluding windows: " + handlesText(request.excluded));
    const RecordingArea area = recordingAreaOf(screenRegion);
    request.x = area.x;
    request.y = area.y;
    request.width = area.width;
    request.height = area.height;
    return request;
}

QCoro::Task<> RecordingFlow::startVideoRecordingWithRegion(Rect screenRegion,
                                                           std::optional<std::int64_t> window) {
    log.line("_startVideoRecordingWithRegion: screenRegion=" + rectText(screenRegion) +
             ", windowHwnd=" + (window ? handleText(*window) : "null"));
    RecorderRequest request;
    try {
        request = _requestFor(screenRegion, window);
    } catch (const std::exception& error) {
        _started(screenRegion, request.path, errorText(error));
        co_return;
    }
    QPointer<RecordingFlow> self(this);
    _startingPath = request.path;
    _starting = QtConcurrent::run(startRecorder, request);
    QFuture<std::optional<std::string>> starting = _starting;
    const std::optional<std::string> failure = co_await starting;
    // Gone, or the application's quit has dealt with the start meanwhile.
    if (!self || !_startingPath) co_return;
    _startingPath.reset();
    _started(screenRegion, request.path, failure);
    if (window) _windowFollower.follow(*window);
}

void RecordingFlow::_started(const Rect& screenRegion, const std::string& path,
                             const std::optional<std::string>& failure) {
    const bool stopAtOnce = std::exchange(_stopWhenStarted, false);
    if (failure) {
        // No indicator shows; the user learns why.
        _services.report.failed(
            "Failed to start video recording: ", "Recording failed: ", *failure);
        return;
    }
    _services.annotationState.captureModes.startRecording(
        {QDateTime::currentDateTime(), screenRegion, path});
    log.line("Video recording started: " + path);
    if (stopAtOnce) {
        stopVideoRecording();
        return;
    }
    _recorderPoll.start();
    // The keyboard was with the overlay of the choice, which lets input through
    // again under the cursor tool and then hears no key: the toolbar takes it, so
    // that Escape stops the recording.
    if (const auto toolbar = _services.windowService.getToolbarWindow()) {
        if (_services.toolbar) _services.toolbar->setFocus(Qt::OtherFocusReason);
        detachTask(_services.windowService.activateWindow(toolbar->hwnd), "ToolbarWindow",
                   "activating the toolbar");
    }
}

void RecordingFlow::stopVideoRecording() {
    if (!_services.annotationState.captureModes.recording()) return;
    detachTask(_finish(false), "ToolbarWindow", "the recording's stop");
}

void RecordingFlow::_pollRecorder() {
    try {
        if (!_pollGrab) {
            _pollGrab.emplace();
            _pollGrab->init();
        }
        if (_pollGrab->recordingState() != RecordingState::endedByItself) return;
    } catch (const std::exception& error) {
        // Asked again at the next tick.
        log.line("Recording state unknown: " + errorText(error));
        _releasePollGrab();
        return;
    }
    // The stop says why it ended.
    detachTask(_finish(true), "ToolbarWindow", "the recording's end");
}

QCoro::Task<> RecordingFlow::_finish(bool endedByItself) {
    CaptureModes& modes = _services.annotationState.captureModes;
    if (!modes.recording()) co_return;
    const std::string path = modes.recording()->path;
    _recorderPoll.stop();
    _releasePollGrab();
    // The recording is over for the user at once, whatever the recorder answers.
    modes.stopRecording();
    // The toolbar held the keyboard only so that Escape stops the recording: under
    // the cursor tool the overlays let input through again, and the keys go back.
    const std::optional<Tools> tool = _services.annotationState.currentTool();
    _services.tool.updatePassthrough(tool && tool != Tools::cursor);
    QPointer<RecordingFlow> self(this);
    _finishing = FinishingRecording{path, endedByItself};
    _stopping = QtConcurrent::run(stopRecorder);
    QFuture<RecorderStop> stopping = _stopping;
    const RecorderStop stopped = co_await stopping;
    // Gone, or the application's quit has reported the stop meanwhile.
    if (!self || !_finishing) co_return;
    _finishing.reset();
    _report(path, stopped, endedByItself);
}

void RecordingFlow::_report(const std::string& path, const RecorderStop& stop, bool endedByItself) {
    if (stop.kept) {
        log.line("Video recording saved: " + path);
        if (stop.endedBy) {
            _services.report.noted("Recording ended by itself: " + *stop.endedBy,
                                   "Saved: " + path + " (recording ended: " + *stop.endedBy + ")");
        }
        openFolderForFilePath(path);
        return;
    }
    const std::string reason = stop.error.empty() ? "Unknown error" : stop.error;
    _services.report.failed(
        endedByItself ? "Recording failed: " : "Failed to stop video recording: ",
        "Recording failed: ", reason);
}

void RecordingFlow::_releasePollGrab() {
    if (_pollGrab) _pollGrab->dispose();
    _pollGrab.reset();
}

void RecordingFlow::_finishBeforeQuit() {
    CaptureModes& modes = _services.annotationState.captureModes;
    std::optional<std::string> running;
    if (isStarting()) {
        // A recording still being started is finished as soon as it runs.
        const std::string path = *std::exchange(_startingPath, std::nullopt);
        _starting.waitForFinished();
        if (!_starting.result()) running = path;
    } else if (modes.recording()) {
        running = modes.recording()->path;
        _recorderPoll.stop();
        _releasePollGrab();
        modes.stopRecording();
    }
    if (running) {
        log.line("Finishing the recording before quitting");
        _report(*running, stopRecorder(), false);
    }
    // A stop already under way: the program waits for the file, and says how it went.
    if (const auto finishing = std::exchange(_finishing, std::nullopt)) {
        _stopping.waitForFinished();
        _report(finishing->path, _stopping.result(), finishing->endedByItself);
    }
}

void RecordingFlow::_showFfmpegRequiredDialog() {
    if (!_ffmpegRequiredDialog) _ffmpegRequiredDialog = new FfmpegRequiredDialog(_services.toolbar);
    _ffmpegRequiredDialog->show();
    _ffmpegRequiredDialog->raise();
    _ffmpegRequiredDialog->activateWindow();
}

FfmpegRequiredDialog* RecordingFlow::ffmpegRequiredDialog() const {
    return _ffmpegRequiredDialog;
}

}  // namespace quorvel
