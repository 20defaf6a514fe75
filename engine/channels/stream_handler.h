#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/channels/binary_messenger.h"
#include "engine/channels/encodable_value.h"
#include "engine/channels/method_call.h"

namespace quorvel::engine {

// Sends the events of one listening of an event channel. It goes quiet once the
// stream has ended, the listener has cancelled, or the channel is gone, so a producer
// may keep a sink longer than the stream lasts.
class EventSink {
  public:
    struct Target {
        BinaryMessenger* messenger;
        std::string channel;
    };

    explicit EventSink(std::weak_ptr<const Target> target);

    void success(const EncodableValue& event = {});
    void error(const std::string& code, const std::string& message = {},
               const EncodableValue& details = {});
    void endOfStream();

  private:
    void _send(ByteBuffer message);

    std::weak_ptr<const Target> _target;
    bool _ended = false;
};

// The producing side of an event channel. An error returned from either operation is
// the error answer to the listener's call.
class StreamHandler {
  public:
    virtual ~StreamHandler() = default;
    virtual std::optional<MethodError> onListen(const EncodableValue& arguments,
                                                std::unique_ptr<EventSink> events) = 0;
    virtual std::optional<MethodError> onCancel(const EncodableValue& arguments) = 0;
};

// A StreamHandler made of two callbacks.
class StreamHandlerFunctions : public StreamHandler {
  public:
    using ListenHandler = std::function<std::optional<MethodError>(
        const EncodableValue& arguments, std::unique_ptr<EventSink> events)>;
    using CancelHandler =
        std::function<std::optional<MethodError>(const EncodableValue& arguments)>;

    StreamHandlerFunctions(ListenHandler onListen, CancelHandler onCancel);

    std::optional<MethodError> onListen(const EncodableValue& arguments,
                                        std::unique_ptr<EventSink> events) override;
    std::optional<MethodError> onCancel(const EncodableValue& arguments) override;

  private:
    ListenHandler _onListen;
    CancelHandler _onCancel;
};

}  // namespace quorvel::engine
