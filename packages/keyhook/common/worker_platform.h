// What the exports need of the platform's worker thread. Each platform's library
// implements these; the exports, the same everywhere, sit on top of them.
#pragma once

#include <cstdint>

#include "keyhook.h"

namespace keyhook {

enum class RequestKind : int32_t { registerHotkey, unregisterHotkey, unregisterAll };

// Starts a worker; false when no thread could be made.
bool startWorker();
// A worker was started and has not ended (it may still be getting ready).
bool workerAlive();
// The worker can take requests.
bool workerReady();
// The worker calls this after it became ready or ended, so that a start waiting
// for it looks again at once.
void workerStateChanged();
// Hands a request to the worker without waiting for it; false when it could not be queued.
bool postRequest(RequestKind kind, int32_t id, int32_t virtualKey, int32_t modifiers);
// The worker calls this with the status of each registration request it took, in
// order: KEYHOOK_OK, KEYHOOK_ERROR_HELD or KEYHOOK_ERROR_REFUSED.
void registrationTaken(int32_t status);

// The callback as the host last set it; read by the worker for every hotkey press.
hotkey_callback_t currentCallback();

}  // namespace keyhook
