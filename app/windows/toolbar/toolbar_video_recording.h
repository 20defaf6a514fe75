#pragma once

#include <QCoroTask>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/callback_list.h"
#include "models/geometry.h"
#include "screengrab_binding.h"
#include "windows/toolbar/recorded_window_follower.h"
#include "windows/toolbar/toolbar_capture_tool.h"

namespace quorvel {

class FfmpegRequiredDialog;
struct CaptureOutcome;

// What the recorder is asked to record: a region without the listed windows, or
// a window.
struct RecorderRequest {
    std::string path;
    std::optional<std::int64_t> window;
    std::vector<std::int64_t> excluded;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// How the recorder's stop ended: the file kept complete (and why the recording
// ended, when it ended by itself), or why not.
struct RecorderStop {
    bool kept = false;
    std::string error;
    std::optional<std::string> endedBy;
};

// A screen region in whole pixels, as the recorder takes it.
struct RecordingArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const RecordingArea&) const = default;
};

// The edges rounded half away from zero, the size rounded from the unrounded edges.
// Raises StateError when the region does not fit the recorder's 32-bit coordinates
// (its right or bottom edge included).
RecordingArea recordingAreaOf(const Rect& screenRegion);

// The screen recording: the FFmpeg check and its dialog, the choice of a region or
// a window on the overlays, the recording's start and stop. The recorder is
// watched while it runs, so that its own end is noticed and shown; a start and a
// stop wait for it off the UI thread; the program's end (every way out ends in the application's
// quit) finishes a running recording first.
class RecordingFlow : public QObject {
  public:
    explicit RecordingFlow(CaptureFlowServices services);
    ~RecordingFlow() override;

    // The recording key and button: stops a running recording, else ends the
    // choice of its region, else starts it.
    void toggleVideoRecording();
    // Looks for FFmpeg once in the toolbar's life and explains how to install it
    // when it is missing; else lets the user choose a region or a window. Another
    // mode ends first; a start under way makes it do nothing.
    QCoro::Task<> startVideoRecordingToolMode();
    // A region (window none) or a window chosen on the overlays: the recording
    // starts, or the reason it could not is shown.
    QCoro::Task<> startVideoRecordingWithRegion(Rect screenRegion,
                                                std::optional<std::int64_t> window);
    // Stops the running recording: the recording state ends at once, whatever the
    // recorder answers; the file is announced once the recorder finished it.
    void stopVideoRecording();
    // From a stop to the recorder's answer about the file.
    bool isFinishing() const { return _finishing.has_value(); }
    // From the choice of a region or a window to the recorder's answer.
    bool isStarting() const { return _startingPath.has_value(); }
    // How often the recorder is asked whether it still runs.
    static constexpr int kRecorderPollMs = 250;
    // Whether FFmpeg ran, once looked for.
    std::optional<bool> ffmpegAvailable() const { return _ffmpegAvailable; }
    // The "FFmpeg Required" dialog while it is open.
    FfmpegRequiredDialog* ffmpegRequiredDialog() const;

  private:
    void _onOutcome(const CaptureOutcome& outcome);
    // What the recorder is asked for; the windows left out are logged.
    RecorderRequest _requestFor(const Rect& screenRegion, std::optional<std::int64_t> window);
    // The recorder's start answered: the recording runs, or the user learns why not.
    void _started(const Rect& screenRegion, const std::string& path,
                  const std::optional<std::string>& failure);
    void _showFfmpegRequiredDialog();
    void _pollRecorder();
    void _releasePollGrab();
    // Ends the recording for the user and lets the recorder finish the file off
    // the UI thread.
    QCoro::Task<> _finish(bool endedByItself);
    // A kept file is announced, with why the recording ended when it ended by
    // itself; "Recording failed" is kept for a recording that was not kept.
    void _report(const std::string& path, const RecorderStop& stop, bool endedByItself);
    // At the application's quit: a running or stopping recording is finished.
    void _finishBeforeQuit();

    CaptureFlowServices _services;
    std::optional<bool> _ffmpegAvailable;
    bool _lookingForFfmpeg = false;
    QPointer<FfmpegRequiredDialog> _ffmpegRequiredDialog;
    ListenerToken _outcomeToken = 0;
    ListenerToken _stopRequestToken = 0;
    QTimer _recorderPoll;
    // A recorded window's region on the overlays follows the window.
    RecordedWindowFollower _windowFollower;
    // The recorder's start under way, off the UI thread (the failure's text when
    // it did not start), and the file it is to write.
    QFuture<std::optional<std::string>> _starting;
    std::optional<std::string> _startingPath;
    // The recording key pressed while the recorder starts.
    bool _stopWhenStarted = false;
    // The wrapper the poll asks through, from the start to the end of a recording.
    std::optional<Screengrab> _pollGrab;
    // The recorder's stop under way, off the UI thread.
    QFuture<RecorderStop> _stopping;
    // The recording whose stop is under way.
    struct FinishingRecording {
        std::string path;
        bool endedByItself = false;
    };
    std::optional<FinishingRecording> _finishing;
};

}  // namespace quorvel
