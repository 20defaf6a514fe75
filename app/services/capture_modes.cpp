/*
 * Runs the capture-mode state machine. begin enters a starting phase and returns a ticket, enter
 * with that ticket switches to the mode's selection, and choose or cancel ends the mode with an
 * outcome sent to listeners. A stale ticket is ignored, so a late enter or abandon cannot disturb
 * a newer mode. Drag selections are accepted only during the screenshot and frozen-desktop
 * selections, and a completed drag chooses its rectangle. Recording sessions are kept apart from
 * the mode, so a recording can run after its selection has ended.
 */
#include "services/capture_modes.h"

#include <utility>

namespace quorvel {
CaptureSelection selectionOf(CaptureMode mode) {
    switch (mode) {
        case CaptureMode::screenshot:
            return CaptureSelection::screenshot;
        case CaptureMode::recording:
            return CaptureSelection::recordingRegion;
        case CaptureMode::frozenDesktop:
            return CaptureSelection::frozenDesktop;
    }
    // Reached only for a value outside the enumerators.
    return CaptureSelection::none;
}

CaptureModes::CaptureModes() = default;

int CaptureModes::begin(CaptureMode mode) {
    // Any current mode ends first with a cancelled outcome.
    cancel();
    _setSelection(CaptureSelection::starting, mode);
    return ++_ticket;
}

bool CaptureModes::enter(int ticket) {
    // For example, if begin returned 5, enter(4) returns false and changes nothing.
    if (ticket != _ticket || _selection() != CaptureSelection::starting || !_mode) return false;
    _setSelection(selectionOf(*_mode), _mode);
    return true;
}

void CaptureModes::abandon(int ticket) {
    if (ticket == _ticket && _selection() == CaptureSelection::starting) cancel();
}

void CaptureModes::choose(const Rect& region, std::optional<std::int64_t> window) {
    // Ignored with no mode or while starting. Only screenshots remember their region.
    if (!_mode || _selection() == CaptureSelection::starting) return;
    if (_mode == CaptureMode::screenshot) _lastScreenshotRegion = region;
    _end({CaptureOutcome::Kind::chosen, *_mode, region, window});
}

void CaptureModes::cancel() {
    if (!_mode) return;
    _end({CaptureOutcome::Kind::cancelled, *_mode, Rect{}, std::nullopt});
}

bool CaptureModes::escape() {
    // Closes one thing per press, in this order: the mode, then a recording (which is only asked
    // to stop), then a drag selection. Returns false when nothing was open.
    if (_mode) {
        cancel();
        return true;
    }
    if (_recording) {
        recordingStopRequests.call();
        return true;
    }
    if (_globalSelectionActive() || _globalSelectionStart()) {
        clearGlobalSelection();
        return true;
    }
    return false;
}

bool CaptureModes::_dragModeOn() const {
    return _selection() == CaptureSelection::screenshot ||
           _selection() == CaptureSelection::frozenDesktop;
}

void CaptureModes::startGlobalSelection(const Point& point) {
    if (!_dragModeOn()) return;
    _globalSelectionStart = point;
    _globalSelectionEnd = point;
    _globalSelectionActive = true;
}

void CaptureModes::updateGlobalSelection(const Point& point) {
    if (_globalSelectionActive()) _globalSelectionEnd = point;
}

void CaptureModes::completeGlobalSelection() {
    const auto start = _globalSelectionStart();
    const auto end = _globalSelectionEnd();
    // An incomplete drag, or one outside a drag mode, is simply cleared. Otherwise choose ends the
    // mode, and _end clears the drag as well.
    if (!_globalSelectionActive() || !start || !end || !_dragModeOn()) {
        clearGlobalSelection();
        return;
    }
    choose(Rect::fromPoints(*start, *end));
}

void CaptureModes::clearGlobalSelection() {
    _globalSelectionActive = false;
    _globalSelectionStart = std::nullopt;
    _globalSelectionEnd = std::nullopt;
}

void CaptureModes::startRecording(RecordingSession session) {
    // The listeners of the flag read the session, so the flag comes last.
    _recording = std::move(session);
    _isRecording = true;
}

void CaptureModes::moveRecording(const Rect& region) {
    // Listeners hear only real moves.
    if (!_recording || _recording->region == region) return;
    _recording->region = region;
    recordingMoves.call();
}

void CaptureModes::stopRecording() {
    // The session goes before the flag, so flag listeners never find a stale session.
    _recording.reset();
    _isRecording = false;
}

void CaptureModes::_end(CaptureOutcome outcome) {
    clearGlobalSelection();
    // The mode is reset before the outcome goes out, so listeners see the idle state and may begin
    // a new mode.
    _setSelection(CaptureSelection::none, std::nullopt);
    outcomes.call(outcome);
}

void CaptureModes::_setSelection(CaptureSelection next, std::optional<CaptureMode> mode) {
    _mode = mode;
    _selection = next;
    const bool starting = next == CaptureSelection::starting;
    const std::pair<Observable<bool>*, bool> views[] = {
        {&_screenshotToolModeStarting, starting && mode == CaptureMode::screenshot},
        {&_screenshotToolMode, next == CaptureSelection::screenshot},
        {&_videoRecordingToolMode, next == CaptureSelection::recordingRegion},
        {&_immediateCaptureMode, next == CaptureSelection::frozenDesktop},
    };
    // The flags that go off first: no listener ever sees two modes on.
    for (const auto& [view, on] : views) {
        if (!on) *view = false;
    }
    for (const auto& [view, on] : views) {
        if (on) *view = true;
    }
}

}  // namespace quorvel
