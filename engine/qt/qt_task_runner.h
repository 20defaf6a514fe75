#pragma once

#include <functional>
#include <memory>

#include "engine/channels/task_runner.h"

class QObject;

namespace quorvel::engine {

// Runs tasks on the Qt event loop of the thread that made the runner. Tasks may be
// posted from any thread; they run in posting order, never inside postTask. Tasks
// still pending when the runner is destroyed are dropped.
class QtTaskRunner final : public TaskRunner {
  public:
    QtTaskRunner();
    ~QtTaskRunner() override;
    QtTaskRunner(const QtTaskRunner&) = delete;
    QtTaskRunner& operator=(const QtTaskRunner&) = delete;

    void postTask(std::function<void()> task) override;

  private:
    // Posted tasks are queued calls on this object, so deleting it drops them.
    std::unique_ptr<QObject> _receiver;
};

}  // namespace quorvel::engine
