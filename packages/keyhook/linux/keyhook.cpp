// The X11 worker behind the exports: a thread with its own X connection holds
// the hotkeys as key grabs and takes the requests from a queue.
#include <atomic>
#include <functional>
#include <system_error>
#include <thread>

#include "hotkey_worker.h"
#include "request_queue.h"
#include "worker_platform.h"

namespace keyhook {
namespace {

std::atomic<WorkerState> workerState{WorkerState::stopped};
RequestQueue requests;
const WorkerContext workerContext{requests, workerState};

}  // namespace

bool startWorker() {
    if (!requests.open()) return false;
    workerState.store(WorkerState::starting);
    try {
        std::thread(runHotkeyWorker, std::cref(workerContext)).detach();
    } catch (const std::system_error&) {
        workerState.store(WorkerState::stopped);
        return false;
    }
    return true;
}

bool workerAlive() {
    return workerState.load() != WorkerState::stopped;
}

bool workerReady() {
    return workerState.load() == WorkerState::ready;
}

bool postRequest(RequestKind kind, int32_t id, int32_t virtualKey, int32_t modifiers) {
    return requests.post({kind, id, virtualKey, modifiers});
}

}  // namespace keyhook
