// The exports: state flags, the event ring and the last error, shared by the
// platforms; only the hook itself (mouse_hook.h) differs between them.
#include "cursorwatch.h"

#include <mutex>
#include <optional>

#include "event_ring.h"
#include "last_error.h"
#include "mouse_hook.h"
#include "native_log.h"
#include "spinlock.h"

namespace cursorwatch {
namespace {

// Process-wide state. queue_lock guards is_tracking, the hook and the ring;
// is_initialized and last_error are only touched by the calling thread.
bool is_initialized = false;
LastError last_error;
Spinlock queue_lock;
bool is_tracking = false;
EventRing event_queue;
// Events stamped at or before it are still being discarded as they arrive; set
// by cursorwatch_discard_events_until, cleared by the first later event. Guarded
// by queue_lock.
std::optional<std::uint32_t> discard_through;

// The host's wake-up. Its own lock, held while it runs, so that replacing it
// waits for a call in progress; never taken inside queue_lock.
std::mutex callback_lock;
cursorwatch_event_callback event_callback = nullptr;
void* event_callback_context = nullptr;

HandleText lockAddress() noexcept {
    return HandleText("mouse.Spinlock", &queue_lock);
}

const char* errorText(std::int32_t code) noexcept {
    switch (code) {
        case CURSORWATCH_ERR_INIT:
            return "Failed to install mouse hook";
        case CURSORWATCH_ERR_NOT_INITIALIZED:
            return "Not initialized";
        case CURSORWATCH_ERR_ALREADY_TRACKING:
            return "Already tracking";
        case CURSORWATCH_ERR_NOT_TRACKING:
            return "Not tracking";
        default:
            return "Unknown error";
    }
}

// Stores a failure's text once the lock is released.
std::int32_t reportFailure(std::int32_t code) noexcept {
    last_error.set(errorText(code));
    return code;
}

void unhookLocked() {
    if (!mouseHookInstalled()) return;
    nativeLog("Unhooking mouse hook...");
    removeMouseHook();
    nativeLog("Mouse hook unhooked");
}

// The first check of start and stop, right after taking the lock.
bool initializationCheckPassed() {
    nativeLog("Spinlock acquired");
    if (!is_initialized) {
        nativeLog("ERROR: Not initialized");
        return false;
    }
    nativeLog("Initialization check passed");
    return true;
}

std::int32_t startTrackingLocked() {
    if (!initializationCheckPassed()) return CURSORWATCH_ERR_NOT_INITIALIZED;
    if (is_tracking) {
        nativeLog("ERROR: Already tracking");
        return CURSORWATCH_ERR_ALREADY_TRACKING;
    }
    nativeLog("Tracking check passed");
    nativeLog("Clearing event queue...");
    event_queue.clear();
    discard_through.reset();
    nativeLog("Event queue cleared");
    if (!installMouseHook()) return CURSORWATCH_ERR_INIT;
    is_tracking = true;
    last_error.clear();
    nativeLog("Releasing spinlock...");
    return CURSORWATCH_OK;
}

std::int32_t stopTrackingLocked() {
    if (!initializationCheckPassed()) return CURSORWATCH_ERR_NOT_INITIALIZED;
    if (!is_tracking) {
        nativeLog("ERROR: Not tracking");
        return CURSORWATCH_ERR_NOT_TRACKING;
    }
    nativeLog("Tracking check passed");
    unhookLocked();
    is_tracking = false;
    last_error.clear();
    nativeLog("Releasing spinlock...");
    return CURSORWATCH_OK;
}

}  // namespace

void queueMouseEvent(const mouse_event_t& event, std::uint32_t time) noexcept {
    bool firstQueued = false;
    {
        const SpinlockGuard guard(queue_lock);
        if (discard_through) {
            if (atOrBefore(time, *discard_through)) return;
            discard_through.reset();
        }
        const bool wasEmpty = event_queue.empty();
        firstQueued = event_queue.push(event, time) && wasEmpty;
    }
    if (!firstQueued) return;
    const std::lock_guard guard(callback_lock);
    if (event_callback != nullptr) event_callback(event_callback_context);
}

}  // namespace cursorwatch

using namespace cursorwatch;

extern "C" {

CURSORWATCH_API std::int32_t cursorwatch_init(void) {
    nativeLog("cursorwatch_init() ENTRY");
    nativeLog("queue_lock address: ", lockAddress());
    nativeLog("is_initialized: ", flagText(is_initialized));
    if (is_initialized) {
        nativeLog("Already initialized, returning OK");
        return CURSORWATCH_OK;
    }
    nativeLog("Spinlock initialized at address: ", lockAddress());
    is_initialized = true;
    nativeLog("Set is_initialized = true");
    last_error.clear();
    nativeLog("cursorwatch_init() returning CURSORWATCH_OK");
    return CURSORWATCH_OK;
}

CURSORWATCH_API std::int32_t cursorwatch_start_tracking(void) {
    nativeLog("cursorwatch_start_tracking() ENTRY");
    nativeLog("queue_lock address: ", lockAddress());
    nativeLog("is_initialized: ", flagText(is_initialized),
              ", is_tracking: ", flagText(is_tracking));
    nativeLog("About to acquire spinlock...");
    std::int32_t result;
    {
        const SpinlockGuard guard(queue_lock);
        result = startTrackingLocked();
    }
    if (result == CURSORWATCH_ERR_INIT) {
        nativeLog("cursorwatch_start_tracking() returning CURSORWATCH_ERR_INIT");
    } else if (result == CURSORWATCH_OK) {
        nativeLog("cursorwatch_start_tracking() returning CURSORWATCH_OK");
    }
    return result == CURSORWATCH_OK ? result : reportFailure(result);
}

CURSORWATCH_API std::int32_t cursorwatch_stop_tracking(void) {
    nativeLog("cursorwatch_stop_tracking() ENTRY");
    std::int32_t result;
    {
        const SpinlockGuard guard(queue_lock);
        result = stopTrackingLocked();
    }
    if (result != CURSORWATCH_OK) return reportFailure(result);
    finishMouseHookRemoval();
    nativeLog("cursorwatch_stop_tracking() returning CURSORWATCH_OK");
    return CURSORWATCH_OK;
}

CURSORWATCH_API void cursorwatch_dispose(void) {
    nativeLog("cursorwatch_dispose() ENTRY");
    nativeLog("Entering critical section...");
    {
        const SpinlockGuard guard(queue_lock);
        nativeLog("Spinlock acquired");
        unhookLocked();
        is_tracking = false;
        is_initialized = false;
        last_error.clear();
        nativeLog("Flags reset, releasing spinlock...");
    }
    finishMouseHookRemoval();
    releaseMouseHook();
    nativeLog("Spinlock cleanup complete");
    nativeLog("cursorwatch_dispose() COMPLETE");
}

CURSORWATCH_API std::int32_t cursorwatch_has_event(void) {
    const SpinlockGuard guard(queue_lock);
    return event_queue.empty() ? 0 : 1;
}

CURSORWATCH_API std::int32_t cursorwatch_get_event(std::int32_t* type, double* x, double* y,
                                                   std::int32_t* button_mask) {
    // A null output would lose the event it was meant to receive, so nothing is taken.
    if (type == nullptr || x == nullptr || y == nullptr || button_mask == nullptr) return 0;
    mouse_event_t event{};
    {
        const SpinlockGuard guard(queue_lock);
        if (!event_queue.pop(event)) return 0;
    }
    *type = event.type;
    *x = event.x;
    *y = event.y;
    *button_mask = event.button_mask;
    return 1;
}

CURSORWATCH_API const char* cursorwatch_get_error(void) {
    return last_error.text();
}

CURSORWATCH_API void cursorwatch_set_event_callback(cursorwatch_event_callback callback,
                                                    void* context) {
    const std::lock_guard guard(callback_lock);
    event_callback = callback;
    event_callback_context = context;
}

CURSORWATCH_API void cursorwatch_discard_events_until(std::uint32_t time) {
    const SpinlockGuard guard(queue_lock);
    if (time == 0) {
        event_queue.clear();
        return;
    }
    event_queue.removeUntil(time);
    discard_through = time;
}

}  // extern "C"
