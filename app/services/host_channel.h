#pragma once

#include <QCoroTask>
#include <functional>
#include <memory>
#include <string>

#include "base/errors.h"
#include "engine/channels/binary_messenger.h"
#include "engine/channels/encodable_value.h"
#include "engine/channels/method_call.h"
#include "engine/channels/method_channel.h"

namespace quorvel {

// The host answered a call with an error reply.
class PlatformException : public DescribedError {
  public:
    explicit PlatformException(engine::MethodError error);

    const std::string& code() const { return _error.code; }
    const std::string& message() const { return _error.message; }
    const engine::EncodableValue& details() const { return _error.details; }

  private:
    engine::MethodError _error;
};

// The host serves no handler for the call.
class MissingHandlerException : public DescribedError {
  public:
    MissingHandlerException(const std::string& method, const std::string& channel);
};

// A method channel to the host whose calls are awaited.
class HostChannel {
  public:
    using CallHandler = std::function<engine::EncodableValue(const engine::MethodCall& call)>;

    HostChannel(engine::BinaryMessenger& messenger, std::string name);

    // The host's success value; raises PlatformException for an error reply and
    // MissingHandlerException when nothing serves the method.
    QCoro::Task<engine::EncodableValue> invoke(std::string method,
                                               engine::EncodableValue arguments = {});

    // Serves the host's calls on this channel; the handler's value is the reply.
    void setCallHandler(CallHandler handler);

  private:
    engine::MethodChannel _channel;
};

}  // namespace quorvel
