/*
 * Queues posted tasks under a mutex and runs them one at a time on the calling thread; runAll
 * repeats runOne, so tasks posted by running tasks also run.
 */
#include "engine/channels/manual_task_runner.h"

#include <utility>

namespace quorvel::engine {

void ManualTaskRunner::postTask(std::function<void()> task) {
    std::lock_guard lock(_mutex);
    _tasks.push_back(std::move(task));
}

bool ManualTaskRunner::runOne() {
    std::function<void()> task;
    {
        std::lock_guard lock(_mutex);
        if (_tasks.empty()) {
            return false;
        }
        task = std::move(_tasks.front());
        _tasks.pop_front();
    }
    // Runs outside the lock, so a task may post further tasks without deadlocking.
    task();
    return true;
}

std::size_t ManualTaskRunner::runAll() {
    std::size_t count = 0;
    while (runOne()) {
        ++count;
    }
    return count;
}

std::size_t ManualTaskRunner::pendingCount() const {
    std::lock_guard lock(_mutex);
    return _tasks.size();
}

}  // namespace quorvel::engine
