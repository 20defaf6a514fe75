/*
 * Polls the recorded window's place on a timer and moves the recording's region there. follow()
 * prepares the screen grabber and starts the timer, and _look() does one poll. _stop() ends the
 * polling; both the destructor and the isRecording listener run it, the listener when recording
 * turns off.
 */
#include "windows/toolbar/recorded_window_follower.h"

#include <exception>

#include "base/errors.h"
#include "base/log.h"
#include "services/capture_modes.h"

namespace quorvel {
namespace {

const LogTag log("[ToolbarWindow]");

}  // namespace

RecordedWindowFollower::RecordedWindowFollower(CaptureModes& modes) : _modes(modes) {
    // 1000 / 30 in integer arithmetic gives 33 ms between polls.
    _timer.setInterval(kIntervalMs);
    connect(&_timer, &QTimer::timeout, this, [this] { _look(); });
    _recordingToken = _modes.isRecording.addListener([this] {
        if (!_modes.isRecording()) _stop();
    });
}

RecordedWindowFollower::~RecordedWindowFollower() {
    // The listener is removed first so it cannot run _stop during destruction.
    _modes.isRecording.removeListener(_recordingToken);
    _stop();
}

void RecordedWindowFollower::follow(std::int64_t window) {
    if (!_modes.recording()) return;
    try {
        if (!_grab.isInitialized()) _grab.init();
    } catch (const std::exception& error) {
        // The recording runs on; only its region stays where it began.
        log.line("The recorded window is not followed: " + errorText(error));
        return;
    }
    // A second call retargets the follower to the new window and restarts the timer.
    _window = window;
    _timer.start();
}

void RecordedWindowFollower::_look() {
    std::optional<WindowInfoData> place;
    try {
        place = _grab.getWindowInfo(*_window);
    } catch (const std::exception&) {
        return;  // asked again at the next tick
    }
    // Closed or hidden: the recorder notices it itself.
    if (!place) return;
    _modes.moveRecording(Rect{static_cast<double>(place->left), static_cast<double>(place->top),
                              static_cast<double>(place->right),
                              static_cast<double>(place->bottom)});
}

void RecordedWindowFollower::_stop() {
    _timer.stop();
    _window.reset();
    _grab.dispose();
}

}  // namespace quorvel
