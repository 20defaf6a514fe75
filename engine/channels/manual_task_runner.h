#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

#include "engine/channels/task_runner.h"

namespace quorvel::engine {

// A TaskRunner whose queue runs only when asked, so a test decides when posted
// messages and replies arrive. Tasks may be posted from any thread.
class ManualTaskRunner : public TaskRunner {
  public:
    void postTask(std::function<void()> task) override;

    // Runs the oldest queued task; false when the queue was empty.
    bool runOne();
    // Runs tasks, including those they post, until none is left; returns how many ran.
    std::size_t runAll();
    std::size_t pendingCount() const;

  private:
    mutable std::mutex _mutex;
    std::deque<std::function<void()>> _tasks;
};

}  // namespace quorvel::engine
