#pragma once

#include <functional>

namespace quorvel::engine {

// Runs tasks on the UI thread's event loop, in the order they were posted.
class TaskRunner {
  public:
    virtual ~TaskRunner() = default;
    virtual void postTask(std::function<void()> task) = 0;
};

}  // namespace quorvel::engine
