#pragma once

#include <memory>

#include "engine/channels/binary_messenger.h"
#include "engine/channels/task_runner.h"

namespace quorvel::engine {

// The link between the host and the application inside one process: two messenger
// endpoints on one TaskRunner. A message sent on one endpoint reaches the handler that
// the other endpoint holds for the channel when the message is delivered; a channel
// without a handler answers with an empty reply. Every delivery and every reply is a
// posted task. Use from the runner's thread only. Tasks still queued when the pair is
// destroyed do nothing.
class MessengerPair {
  public:
    explicit MessengerPair(TaskRunner& runner);
    ~MessengerPair();
    MessengerPair(const MessengerPair&) = delete;
    MessengerPair& operator=(const MessengerPair&) = delete;

    BinaryMessenger& host();
    BinaryMessenger& application();

  private:
    struct Link;
    std::shared_ptr<Link> _link;
};

}  // namespace quorvel::engine
