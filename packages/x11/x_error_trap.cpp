/*
 * Keeps the first X error of each of up to 16 registered connections in fixed slots, behind one
 * process-wide handler installed on the first trap. Slots are claimed and freed under a mutex,
 * while the handler and takeError find them by atomic loads alone.
 */
#include "x_error_trap.h"

#include <array>
#include <atomic>
#include <mutex>

namespace x11 {
namespace {

// Xlib calls the handler on the thread that made the failing request, which is
// the only thread using that connection; so each slot's error needs no lock.
struct TrappedConnection {
    std::atomic<Display*> display{nullptr};
    int firstError = Success;
};

constexpr std::size_t kMaxConnections = 16;
std::array<TrappedConnection, kMaxConnections> trapped;
std::mutex slotsMutex;
XErrorHandler previousHandler = nullptr;

TrappedConnection* find(Display* display) {
    for (TrappedConnection& slot : trapped) {
        if (slot.display.load() == display) return &slot;
    }
    return nullptr;
}

int handleError(Display* display, XErrorEvent* error) {
    if (TrappedConnection* slot = find(display)) {
        // Later errors are dropped until takeError clears the slot.
        if (slot->firstError == Success) slot->firstError = error->error_code;
        return 0;
    }
    return previousHandler ? previousHandler(display, error) : 0;
}

}  // namespace

bool XErrorTrap::trap(Display* display) {
    static std::once_flag installed;
    std::call_once(installed, [] { previousHandler = XSetErrorHandler(handleError); });
    std::lock_guard lock(slotsMutex);
    if (find(display)) return true;
    // A null display marks a free slot.
    TrappedConnection* slot = find(nullptr);
    if (!slot) return false;
    // Cleared before the display is published, so the handler never records into a stale error.
    slot->firstError = Success;
    slot->display.store(display);
    return true;
}

void XErrorTrap::release(Display* display) {
    std::lock_guard lock(slotsMutex);
    // The recorded error stays, but the next trap that takes this slot clears it.
    if (TrappedConnection* slot = find(display)) slot->display.store(nullptr);
}

int XErrorTrap::takeError(Display* display) {
    TrappedConnection* slot = find(display);
    if (!slot) return Success;
    const int error = slot->firstError;
    slot->firstError = Success;
    return error;
}

}  // namespace x11
