#pragma once

#include <QTimer>
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/enum_names.h"
#include "base/stream.h"
#include "cursor_watch_library.h"

namespace quorvel {

// The index is the library's type code.
enum class CursorWatchEventType { move, down, up };

template <>
struct EnumNames<CursorWatchEventType> {
    static constexpr std::string_view type = "CursorWatchEventType";
    static constexpr std::array<std::string_view, 3> values = {"move", "down", "up"};
};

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
// events into a broadcast stream. While tracking, it polls the library every 8 ms
// on the UI thread for as long as events come; the library wakes it when an event
// arrives after a quiet spell, so an idle session costs no wake-ups (a library
// without that wake-up is polled all the time). While events come, the UI thread
// also takes them whenever it is about to sleep after other work, and each such
// poll puts the next tick off: the pointer input that the application handles
// wakes that thread anyway, and the poll rides on those wake-ups instead of
// adding its own. The listeners get the events in order, from the event loop,
// once a poll has taken every event queued: the poll itself runs there, so
// passing them on through the loop again would only cost a wake-up each. No
// failure is raised to the caller: each one is logged and answered false.
class CursorWatch {
  public:
    static CursorWatch& instance();

    explicit CursorWatch(
        CursorWatchLibraryLocation location = CursorWatchLibraryLocation::standard());
    CursorWatch(const CursorWatch&) = delete;
    CursorWatch& operator=(const CursorWatch&) = delete;
    ~CursorWatch();

    // True once the library is ready.
    bool initialize();
    // True when tracking runs afterwards, also when it already ran.
    bool start();
    // True when tracking is off afterwards, also when it already was.
    bool stop();
    // The library's last error text, or why it could not be read.
    std::string getLastError();
    // While tracking, drops every event stamped at or before `time` (the
    // platform's event clock; 0 for what is queued now), also those already
    // polled but not yet delivered; tracking goes on.
    void discardEventsUntil(std::uint32_t time);

    Broadcast<CursorWatchEvent>& events() { return _events; }

  private:
    void _startPolling();
    void _stopPolling();
    void _resumePollingAfterFailedStop();
    // Runs on the thread that queued the event.
    static void _onEventArrived(void* watch);
    void _wakeUp();
    void _onTick();
    // Polling starts or ends for a spell of events.
    void _setAwake(bool awake);
    void _pollBeforeSleep();
    // The number of events taken.
    int _pollForEvents();
    void _deliver(const std::vector<CursorWatchEvent>& burst);
    void _logState(std::string_view label) const;
    std::string _lastErrorOrUnknown();

    CursorWatchLibrary _native;
    bool _isInitialized = false;
    bool _isTracking = false;
    Broadcast<CursorWatchEvent> _events;
    // A discard while a burst is delivered drops the rest of the burst.
    std::uint64_t _deliveryGeneration = 0;
    bool _delivering = false;
    bool _polling = false;
    bool _wakeUpRegistered = false;
    // Whether the poll timer runs; read by the library's thread.
    std::atomic<bool> _awake{false};
    QTimer _pollTimer;
    QMetaObject::Connection _beforeSleep;
};

}  // namespace quorvel
