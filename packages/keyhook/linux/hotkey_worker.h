// The library's worker thread: its own X connection, the hotkey grabs, the
// registration requests in the order they were posted, and the callback.
#pragma once

#include <atomic>

#include "request_queue.h"

namespace keyhook {

enum class WorkerState { stopped, starting, ready };

struct WorkerContext {
    RequestQueue& requests;
    std::atomic<WorkerState>& state;
};

// Runs until the process ends or the X server goes; returns at once, state
// stopped, when no X display opens.
void runHotkeyWorker(const WorkerContext& context);

}  // namespace keyhook
