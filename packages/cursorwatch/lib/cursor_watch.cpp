#include "cursor_watch.h"

#include <QAbstractEventDispatcher>
#include <chrono>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "base/log.h"
#include "base/number_text.h"

namespace quorvel {

namespace {

constexpr std::chrono::milliseconds kPollInterval{8};
// The library's ring never holds more than 99 events, so a tick that takes this
// many has drained everything queued when it began, even if the hook keeps adding.
constexpr int kMaxEventsPerTick = 99;

const LogTag log("[CursorWatch]");

void logSeparator() {
    log.line(std::string(66, '='));
}

std::string boolText(bool value) {
    return value ? "true" : "false";
}

void logException(std::string_view where, const std::exception& error) {
    log.line("Exception during " + std::string(where) + "(): " + error.what());
    log.line("Stack trace: not available");
}

}  // namespace

std::string CursorWatchEvent::toString() const {
    return "CursorWatchEvent(type: " + quorvel::toString(type) + ", x: " + formatDouble(x) +
           ", y: " + formatDouble(y) + ", buttonMask: " + std::to_string(buttonMask) + ")";
}

CursorWatch& CursorWatch::instance() {
    // Lives for the whole process, like the library it keeps open.
    static CursorWatch* const watch = new CursorWatch();
    return *watch;
}

CursorWatch::CursorWatch(CursorWatchLibraryLocation location) : _native(std::move(location)) {
    log.line("=== CONSTRUCTOR START ===");
    log.line("Creating new CursorWatch instance");
    _logState("Initial state");
    _pollTimer.setInterval(kPollInterval);
    QObject::connect(&_pollTimer, &QTimer::timeout, [this] { _onTick(); });
    log.line("=== CONSTRUCTOR END ===");
}

CursorWatch::~CursorWatch() {
    // Once this returns the library no longer calls into this object.
    if (_wakeUpRegistered) _native.setEventCallback(nullptr, nullptr);
}

void CursorWatch::_logState(std::string_view label) const {
    log.line(std::string(label) + " - _isInitialized: " + boolText(_isInitialized) +
             ", _isTracking: " + boolText(_isTracking));
}

bool CursorWatch::initialize() {
    log.line("=== INITIALIZE START ===");
    _logState("Current state");
    if (_isInitialized) {
        log.line("Already initialized, skipping");
        log.line("=== INITIALIZE END (SUCCESS: already initialized) ===");
        return true;
    }
    try {
        log.line("Calling cursorWatchInit() native function...");
        const std::int32_t result = _native.init();
        log.line("cursorWatchInit() returned result code: " + std::to_string(result));
        _isInitialized = result == 0;
        if (_isInitialized) {
            log.line("Initialization SUCCESS");
        } else {
            log.line("Initialization FAILED with result code: " + std::to_string(result));
            if (const std::string error = getLastError(); !error.empty()) {
                log.line("Error message: " + error);
            }
        }
        log.line("=== INITIALIZE END (result: " + boolText(_isInitialized) + ") ===");
        return _isInitialized;
    } catch (const std::exception& error) {
        log.line("=== INITIALIZE EXCEPTION ===");
        logException("initialize", error);
        log.line("=== INITIALIZE END (FAILED) ===");
        return false;
    }
}

std::string CursorWatch::_lastErrorOrUnknown() {
    const std::string error = getLastError();
    return error.empty() ? "unknown" : error;
}

bool CursorWatch::start() {
    logSeparator();
    log.line("=== START METHOD ENTRY ===");
    log.line("Entering start() method");
    _logState("Current state");
    try {
        log.line("Step 1: Checking if initialization is needed...");
        if (_isInitialized) {
            log.line("Already initialized, skipping initialization step");
        } else {
            log.line("Not initialized, calling initialize()...");
            const bool initialized = initialize();
            log.line("initialize() returned: " + boolText(initialized));
            if (!initialized) {
                log.line("FAILED to initialize");
                log.line("Error: " + _lastErrorOrUnknown());
                log.line("=== START METHOD END (FAILED: initialization) ===");
                logSeparator();
                return false;
            }
            log.line("Initialization successful");
        }

        log.line("Step 2: Checking if tracking is already started...");
        if (_isTracking) {
            log.line("Already tracking, no action needed");
        } else {
            log.line("Not currently tracking, starting tracking...");
            log.line("Calling cursorWatchStartTracking() native function...");
            const std::int32_t result = _native.startTracking();
            log.line("cursorWatchStartTracking() returned result code: " + std::to_string(result));
            if (result != 0) {
                log.line("cursorWatchStartTracking() FAILED with result code: " +
                         std::to_string(result));
                log.line("Error: " + _lastErrorOrUnknown());
                log.line("=== START METHOD END (FAILED: startTracking) ===");
                logSeparator();
                return false;
            }
            log.line("cursorWatchStartTracking() SUCCESS");
            _isTracking = true;
            log.line("Updated state - _isTracking: true");
            // The library emptied its ring, so nothing from before this start arrives.
            log.line("Step 3: Starting event polling...");
            _startPolling();
            log.line("Event polling started");
            log.line("Tracking started successfully!");
        }
        _logState("Final state");
        log.line("=== START METHOD END (SUCCESS) ===");
        logSeparator();
        return true;
    } catch (const std::exception& error) {
        log.line("=== START METHOD EXCEPTION ===");
        logException("start", error);
        _logState("Current state before exception");
        log.line("=== START METHOD END (FAILED: exception) ===");
        logSeparator();
        return false;
    }
}

bool CursorWatch::stop() {
    log.line("=== STOP START ===");
    log.line("stop() called");
    _logState("Current state");
    if (!_isTracking) {
        log.line("Already stopped, no action needed");
        log.line("=== STOP END (SUCCESS: already stopped) ===");
        return true;
    }
    try {
        log.line("Stopping event polling...");
        _stopPolling();
        log.line("Event polling stopped");
        log.line("Calling cursorWatchStopTracking() native function...");
        const std::int32_t result = _native.stopTracking();
        log.line("cursorWatchStopTracking() returned result code: " + std::to_string(result));
        if (result != 0) {
            log.line("Failed to stop tracking with result code: " + std::to_string(result));
            log.line("Error: " + _lastErrorOrUnknown());
            _resumePollingAfterFailedStop();
            log.line("=== STOP END (FAILED) ===");
            return false;
        }
        _isTracking = false;
        log.line("Tracking stopped successfully");
        log.line("Updated state - _isTracking: false");
        log.line("=== STOP END (SUCCESS) ===");
        return true;
    } catch (const std::exception& error) {
        log.line("=== STOP EXCEPTION ===");
        logException("stop", error);
        _resumePollingAfterFailedStop();
        log.line("=== STOP END (FAILED: exception) ===");
        return false;
    }
}

std::string CursorWatch::getLastError() {
    log.line("getLastError() called");
    try {
        const char* text = _native.getError();
        if (text == nullptr) {
            log.line("getLastError(): No error (null pointer)");
            return {};
        }
        log.line("getLastError(): \"" + std::string(text) + "\"");
        return text;
    } catch (const std::exception& error) {
        log.line("getLastError() exception: " + std::string(error.what()));
        return "Failed to get error: " + std::string(error.what());
    }
}

void CursorWatch::_startPolling() {
    log.line("=== START POLLING ===");
    log.line("_startPolling() called");
    log.line("Polling interval: 8ms");
    log.line("Creating periodic timer...");
    if (!_wakeUpRegistered) {
        _wakeUpRegistered = _native.setEventCallback(&CursorWatch::_onEventArrived, this);
    }
    _polling = true;
    // With the wake-up, the timer waits for the first event.
    _setAwake(!_wakeUpRegistered);
    log.line("Periodic timer created");
    log.line("=== START POLLING END ===");
}

void CursorWatch::_stopPolling() {
    log.line("=== STOP POLLING ===");
    log.line("_stopPolling() called");
    _polling = false;
    _setAwake(false);
    log.line("Polling stopped");
    log.line("=== STOP POLLING END ===");
}

// Still tracking as far as this side knows, so the events must keep coming.
void CursorWatch::_resumePollingAfterFailedStop() {
    log.line("Still tracking, resuming event polling");
    _startPolling();
}

void CursorWatch::_onEventArrived(void* watch) {
    auto* self = static_cast<CursorWatch*>(watch);
    if (self->_awake) return;
    QMetaObject::invokeMethod(
        &self->_pollTimer, [self] { self->_wakeUp(); }, Qt::QueuedConnection);
}

void CursorWatch::_wakeUp() {
    if (!_polling || _awake) return;
    _setAwake(true);
    _pollForEvents();  // the first event of a movement waits for no tick
}

void CursorWatch::_setAwake(bool awake) {
    _awake = awake;
    if (!awake) {
        _pollTimer.stop();
        QObject::disconnect(_beforeSleep);
        return;
    }
    _pollTimer.start();  // restarts a running timer
    auto* dispatcher = QAbstractEventDispatcher::instance();
    if (dispatcher && !_beforeSleep) {
        _beforeSleep = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock,
                                        &_pollTimer, [this] { _pollBeforeSleep(); });
    }
}

void CursorWatch::_pollBeforeSleep() {
    if (!_awake) return;
    _pollForEvents();
    // The tick is only for a spell in which nothing else wakes this thread: what
    // the library queues meanwhile waits no longer for the next of these polls
    // than it would for the tick, which still ends the spell once no wake-up came
    // for 8 ms and it finds nothing. A listener may have stopped tracking here.
    if (_awake) _pollTimer.start();
}

void CursorWatch::_onTick() {
    if (_pollForEvents() > 0 || !_wakeUpRegistered) return;
    // A tick that found nothing ends the spell. An event queued from here on
    // lands in an empty ring and wakes this side again: the check below sees
    // it, or the library's thread sees _awake false and posts the wake-up.
    _awake = false;
    try {
        if (_native.hasEvent() == 1) {
            _awake = true;
            return;
        }
    } catch (const std::exception& error) {
        log.line("Polling failed: " + std::string(error.what()));
    }
    _setAwake(false);
}

int CursorWatch::_pollForEvents() {
    // A listener that runs an event loop of its own must not see later events
    // before the rest of the burst; what stays queued goes out afterwards.
    if (_delivering) return 0;
    std::vector<CursorWatchEvent> burst;
    // Runs from the event loop: nothing may escape into it.
    try {
        for (int taken = 0; taken < kMaxEventsPerTick && _native.hasEvent() == 1; ++taken) {
            std::int32_t type = 0;
            double x = 0;
            double y = 0;
            std::int32_t buttonMask = 0;
            if (_native.getEvent(&type, &x, &y, &buttonMask) == 0) break;
            if (type < 0 || type > static_cast<int>(CursorWatchEventType::up)) {
                log.line("Ignoring event with unknown type code: " + std::to_string(type));
                continue;
            }
            burst.push_back({static_cast<CursorWatchEventType>(type), x, y, buttonMask});
        }
    } catch (const std::exception& error) {
        log.line("Polling failed: " + std::string(error.what()));
    }
    _deliver(burst);
    return static_cast<int>(burst.size());
}

void CursorWatch::_deliver(const std::vector<CursorWatchEvent>& burst) {
    _delivering = true;
    const std::uint64_t generation = _deliveryGeneration;
    for (const CursorWatchEvent& event : burst) {
        // A listener that discarded events drops the rest of the burst with them.
        if (generation != _deliveryGeneration) break;
        _events.add(event);
    }
    _delivering = false;
}

void CursorWatch::discardEventsUntil(std::uint32_t time) {
    if (!_isTracking) return;
    ++_deliveryGeneration;
    try {
        if (_native.discardEventsUntil(time)) return;
        // A library without the export empties its ring when tracking restarts.
        stop();
        start();
    } catch (const std::exception& error) {
        log.line("Discarding events failed: " + std::string(error.what()));
    }
}

}  // namespace quorvel
