#pragma once

#include <QDateTime>
#include <QImage>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/callback_list.h"
#include "models/geometry.h"
#include "utils/observable.h"

namespace quorvel {

// A value that others read and listen to but only its owner changes.
template <typename T>
class ObservableView {
  public:
    explicit ObservableView(Observable<T>& source) : _source(source) {}
    const T& operator()() const { return _source(); }
    ListenerToken addListener(std::function<void()> listener) {
        return _source.addListener(std::move(listener));
    }
    bool removeListener(ListenerToken token) { return _source.removeListener(token); }
    operator ChangeNotifier&() { return _source; }

  private:
    Observable<T>& _source;
};

// The capture modes that choose a region or a window on the overlays.
enum class CaptureMode { screenshot, recording, frozenDesktop };

// What the overlays are doing for the capture modes: at most one mode at a time.
enum class CaptureSelection { none, starting, screenshot, recordingRegion, frozenDesktop };

// The selection in which `mode` chooses.
CaptureSelection selectionOf(CaptureMode mode);

// How a selection ended: a region or window chosen, or nothing (cancelled,
// Escape, right-click, another tool or mode, a failed start).
struct CaptureOutcome {
    enum class Kind { chosen, cancelled };
    Kind kind = Kind::cancelled;
    CaptureMode mode = CaptureMode::screenshot;
    // Virtual-desktop physical pixels; a picked window's own rectangle.
    Rect region{};
    std::optional<std::int64_t> window;
    bool operator==(const CaptureOutcome&) const = default;
};

// A running recording; it runs on after the selection that started it ended.
struct RecordingSession {
    QDateTime startTime;
    // Virtual-desktop physical pixels; each overlay converts it to its own.
    Rect region;
    std::string path;
};

// The one home of the capture modes' state: which selection is on, the drag of
// the two screenshot modes across the displays, the running recording, and the
// outcome of every selection delivered to the listeners. UI thread only.
class CaptureModes {
  public:
    CaptureModes();
    CaptureModes(const CaptureModes&) = delete;
    CaptureModes& operator=(const CaptureModes&) = delete;

    // --- Observable views of the state ---
    ObservableView<CaptureSelection> selection{_selection};
    ObservableView<bool> screenshotToolMode{_screenshotToolMode};
    // A screenshot selection's desktop image is being taken.
    ObservableView<bool> screenshotToolModeStarting{_screenshotToolModeStarting};
    ObservableView<bool> videoRecordingToolMode{_videoRecordingToolMode};
    ObservableView<bool> immediateCaptureMode{_immediateCaptureMode};
    ObservableView<bool> isRecording{_isRecording};
    // The drag of the two screenshot modes, virtual-desktop physical pixels.
    ObservableView<std::optional<Point>> globalSelectionStart{_globalSelectionStart};
    ObservableView<std::optional<Point>> globalSelectionEnd{_globalSelectionEnd};
    ObservableView<bool> globalSelectionActive{_globalSelectionActive};

    // The mode being started or selecting; none when the selection is none.
    std::optional<CaptureMode> activeMode() const { return _mode; }
    const std::optional<RecordingSession>& recording() const { return _recording; }
    const std::optional<Rect>& lastScreenshotRegion() const { return _lastScreenshotRegion; }

    // Every end of a selection, once, after the state has become none.
    CallbackList<const CaptureOutcome&> outcomes;
    // Escape while a recording runs and no selection is on.
    CallbackList<> recordingStopRequests;
    // The running recording's region moved (a recorded window that is moved).
    CallbackList<> recordingMoves;

    // Starts `mode`: a selection on (starting or choosing) ends first, cancelled.
    // Returns the start's ticket for enter and abandon.
    int begin(CaptureMode mode);
    // The start's preparation is done: the overlays choose. False when the start
    // was ended meanwhile (its outcome already delivered).
    bool enter(int ticket);
    // The start failed or was given up: ends it, cancelled, when still current.
    void abandon(int ticket);
    // A region or a window chosen while a mode selects.
    void choose(const Rect& region, std::optional<std::int64_t> window = std::nullopt);
    // Ends whatever selection is on, starting or choosing.
    void cancel();
    // Backs out one step: a selection ends, else a running recording is asked to
    // stop, else a pending drag is dropped. False when there was nothing.
    bool escape();

    // The drag of the two screenshot modes; only while one of them selects.
    void startGlobalSelection(const Point& point);
    void updateGlobalSelection(const Point& point);
    // Chooses the spanned rectangle; without a drag under way it changes nothing.
    void completeGlobalSelection();
    void clearGlobalSelection();

    void startRecording(RecordingSession session);
    // The recorded window is now at `region`; nothing without a recording.
    void moveRecording(const Rect& region);
    void stopRecording();

  private:
    void _setSelection(CaptureSelection next, std::optional<CaptureMode> mode);
    void _end(CaptureOutcome outcome);
    bool _dragModeOn() const;

    Observable<CaptureSelection> _selection{CaptureSelection::none};
    Observable<bool> _screenshotToolMode{false};
    Observable<bool> _screenshotToolModeStarting{false};
    Observable<bool> _videoRecordingToolMode{false};
    Observable<bool> _immediateCaptureMode{false};
    Observable<bool> _isRecording{false};
    Observable<std::optional<Point>> _globalSelectionStart;
    Observable<std::optional<Point>> _globalSelectionEnd;
    Observable<bool> _globalSelectionActive{false};

    std::optional<CaptureMode> _mode;
    int _ticket = 0;
    std::optional<RecordingSession> _recording;
    std::optional<Rect> _lastScreenshotRegion;
};

}  // namespace quorvel
