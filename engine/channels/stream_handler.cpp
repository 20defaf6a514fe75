/*
 * EventSink turns each event into a StandardCodec success or error envelope and sends it through
 * the messenger to the channel of a target it holds only weakly. StreamHandlerFunctions forwards
 * listen and cancel to two callbacks, either of which may be empty.
 */
#include "engine/channels/stream_handler.h"

#include <utility>

#include "engine/channels/standard_codec.h"

namespace quorvel::engine {

EventSink::EventSink(std::weak_ptr<const Target> target) : _target(std::move(target)) {}

void EventSink::success(const EncodableValue& event) {
    _send(StandardCodec::encodeSuccessEnvelope(event));
}

void EventSink::error(const std::string& code, const std::string& message,
                      const EncodableValue& details) {
    _send(StandardCodec::encodeErrorEnvelope({code, message, details}));
}

void EventSink::endOfStream() {
    // An empty message marks the end. It goes out before _ended is set, because _send drops
    // everything once that flag is up.
    _send({});
    _ended = true;
}

void EventSink::_send(ByteBuffer message) {
    if (_ended) {
        return;
    }
    // An expired target drops the message silently.
    if (const auto target = _target.lock()) {
        target->messenger->send(target->channel, std::move(message));
    }
}

StreamHandlerFunctions::StreamHandlerFunctions(ListenHandler onListen, CancelHandler onCancel)
    : _onListen(std::move(onListen)), _onCancel(std::move(onCancel)) {}

std::optional<MethodError> StreamHandlerFunctions::onListen(const EncodableValue& arguments,
                                                            std::unique_ptr<EventSink> events) {
    return _onListen ? _onListen(arguments, std::move(events)) : std::nullopt;
}

std::optional<MethodError> StreamHandlerFunctions::onCancel(const EncodableValue& arguments) {
    return _onCancel ? _onCancel(arguments) : std::nullopt;
}

}  // namespace quorvel::engine
