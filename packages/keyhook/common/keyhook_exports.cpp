// The exports: start-up, argument checks and status codes, the same on every
// platform. Registrations travel to the worker as requests, so the hotkeys change
// only there, in the order the requests were made; a registration waits for the
// worker to say whether it got its combination.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "hotkey_request.h"
#include "keyhook.h"
#include "worker_platform.h"

namespace {

constexpr std::chrono::seconds workerStartLimit{1};
constexpr std::chrono::seconds workerAnswerLimit{1};

std::atomic<bool> initialized{false};
std::mutex workerStateMutex;
std::condition_variable workerStateCondition;
std::atomic<hotkey_callback_t> hotkeyCallback{nullptr};

// One registration at a time waits for its outcome. The worker takes the requests
// in order, so the outcome of the n-th registration posted is the n-th it reports,
// also when an earlier caller stopped waiting before its own came.
std::mutex registrationMutex;
std::uint64_t registrationsPosted = 0;        // under registrationMutex
std::uint64_t registrationsTaken = 0;         // under workerStateMutex
int32_t lastRegistrationStatus = KEYHOOK_OK;  // under workerStateMutex

bool started() {
    return initialized.load() && keyhook::workerReady();
}

}  // namespace

hotkey_callback_t keyhook::currentCallback() {
    return hotkeyCallback.load();
}

void keyhook::registrationTaken(int32_t status) {
    const std::lock_guard lock(workerStateMutex);
    ++registrationsTaken;
    lastRegistrationStatus = status;
    workerStateCondition.notify_all();
}

void keyhook::workerStateChanged() {
    // Under the lock, so that a waiter between its look and its sleep misses nothing.
    const std::lock_guard lock(workerStateMutex);
    workerStateCondition.notify_all();
}

extern "C" {

KEYHOOK_API int32_t keyhook_init(void) {
    if (initialized.load()) return KEYHOOK_OK;
    // A worker of an earlier attempt that is still getting ready is waited for
    // again rather than joined by a second one.
    if (!keyhook::workerAlive() && !keyhook::startWorker()) return KEYHOOK_ERROR_THREAD;
    {
        // Sleeps until the worker says it is ready or has ended, not in steps.
        std::unique_lock lock(workerStateMutex);
        workerStateCondition.wait_for(lock, workerStartLimit, [] {
            return keyhook::workerReady() || !keyhook::workerAlive();
        });
    }
    if (!keyhook::workerReady()) return KEYHOOK_ERROR_WINDOW;
    initialized.store(true);
    return KEYHOOK_OK;
}

KEYHOOK_API void keyhook_set_callback(hotkey_callback_t callback) {
    hotkeyCallback.store(callback);
}

KEYHOOK_API int32_t keyhook_register_hotkey(int32_t id, int32_t virtual_key, int32_t modifiers) {
    if (!keyhook::isValidHotkeyRequest(id, virtual_key, modifiers)) return KEYHOOK_ERROR_ARGUMENT;
    if (!started()) {
        if (const int32_t status = keyhook_init(); status != KEYHOOK_OK) return status;
    }
    const std::lock_guard registering(registrationMutex);
    if (!keyhook::postRequest(keyhook::RequestKind::registerHotkey, id, virtual_key, modifiers)) {
        return KEYHOOK_ERROR_REGISTER_POST;
    }
    const std::uint64_t ticket = ++registrationsPosted;
    std::unique_lock lock(workerStateMutex);
    workerStateCondition.wait_for(lock, workerAnswerLimit, [ticket] {
        return registrationsTaken >= ticket || !keyhook::workerAlive();
    });
    return registrationsTaken >= ticket ? lastRegistrationStatus : KEYHOOK_ERROR_REGISTER_POST;
}

KEYHOOK_API int32_t keyhook_unregister_hotkey(int32_t id) {
    if (id < 0) return KEYHOOK_ERROR_ARGUMENT;
    if (!started()) return KEYHOOK_OK;
    if (!keyhook::postRequest(keyhook::RequestKind::unregisterHotkey, id, 0, 0)) {
        return KEYHOOK_ERROR_UNREGISTER_POST;
    }
    return KEYHOOK_OK;
}

KEYHOOK_API void keyhook_unregister_all(void) {
    if (!started()) return;
    keyhook::postRequest(keyhook::RequestKind::unregisterAll, 0, 0, 0);
}

}  // extern "C"
