#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quorvel::engine {

using ByteBuffer = std::vector<std::uint8_t>;

// Answers one message. Called at most once; an empty buffer means "no handler".
using BinaryReply = std::function<void(const ByteBuffer& reply)>;
using BinaryMessageHandler = std::function<void(const ByteBuffer& message, BinaryReply reply)>;

// One side of the link between the host and the application: messages sent here
// reach the handler the other side set for the channel. Messages and replies are
// delivered as tasks posted to the UI thread, never inside the send.
class BinaryMessenger {
  public:
    virtual ~BinaryMessenger() = default;
    virtual void send(const std::string& channel, ByteBuffer message, BinaryReply reply = {}) = 0;
    // An empty handler removes the channel's handler.
    virtual void setMessageHandler(const std::string& channel, BinaryMessageHandler handler) = 0;
};

}  // namespace quorvel::engine
