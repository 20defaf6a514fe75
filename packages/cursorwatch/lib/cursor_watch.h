#pragma once

#include <QTimer>
#include <string>
#include <string_view>

#include "base/stream.h"
#include "cursor_watch_library.h"

namespace quorvel {

// The index is the library's type code.
enum class CursorWatchEventType { move, down, up };

std::string toString(CursorWatchEventType type);

// One system-wide mouse event as the library queued it: screen position in
// physical pixels; the mask names the button of a press or release (1 left,
// 2 right, 4 middle) and is 0 for moves.
struct CursorWatchEvent {
    CursorWatchEventType type = CursorWatchEventType::move;
    double x = 0;
    double y = 0;
    int buttonMask = 0;

    bool operator==(const CursorWatchEvent&) const = default;
    std::string toString() const;
};

// Starts and stops system-wide mouse tracking and turns the library's queued
// events into a broadcast stream. It polls the library every 8 ms on the UI
// thread and hands each event to the listeners through the UI event loop, in
// order. No failure is raised to the caller: each one is logged and answered false.
class CursorWatch {
  public:
    static CursorWatch& instance();

    explicit CursorWatch(
        CursorWatchLibraryLocation location = CursorWatchLibraryLocation::standard());
    CursorWatch(const CursorWatch&) = delete;
    CursorWatch& operator=(const CursorWatch&) = delete;

    // True once the library is ready.
    bool initialize();
    // True when tracking runs afterwards, also when it already ran.
    bool start();
    // True when tracking is off afterwards, also when it already was.
    bool stop();
    // The library's last error text, or why it could not be read.
    std::string getLastError();

    Broadcast<CursorWatchEvent>& events() { return _events; }

  private:
    void _startPolling();
    void _stopPolling();
    void _resumePollingAfterFailedStop();
    void _pollForEvents();
    void _addEventToStream(const CursorWatchEvent& event);
    void _logState(std::string_view label) const;
    std::string _lastErrorOrUnknown();

    CursorWatchLibrary _native;
    bool _isInitialized = false;
    bool _isTracking = false;
    Broadcast<CursorWatchEvent> _events;
    QTimer _pollTimer;
};

}  // namespace quorvel
