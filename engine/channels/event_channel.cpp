/*
 * Carries a stream over a named channel in either direction, using a method channel of the same
 * name for control. On the serving side, setStreamHandler answers "listen" and "cancel" through
 * the StreamHandler's onListen and onCancel, and _sinkTarget records whether a stream is active.
 * On the listening side, listen installs a binary handler for event envelopes under the name and
 * invokes "listen"; cancel removes the handler and invokes "cancel". An empty event message ends
 * the stream.
 */
#include "engine/channels/event_channel.h"

#include <utility>

#include "base/log.h"
#include "engine/channels/standard_codec.h"

namespace quorvel::engine {
namespace {

const LogTag log("[Channels]");

// An error in the handler's answer becomes an error reply; otherwise the reply is a success with
// no value.
void answer(MethodResult& result, const std::optional<MethodError>& error) {
    if (error) {
        result.error(error->code, error->message, error->details);
    } else {
        result.success();
    }
}

}  // namespace

EventChannel::EventChannel(BinaryMessenger& messenger, std::string name)
    : _messenger(messenger), _name(std::move(name)), _methods(messenger, _name) {}

EventChannel::~EventChannel() {
    // Only the listening side set a binary handler under this name.
    if (_listener) {
        _messenger.setMessageHandler(_name, {});
    }
}

void EventChannel::setStreamHandler(std::unique_ptr<StreamHandler> handler) {
    // The active stream is dropped first, and the old handler's onCancel is not called.
    _sinkTarget.reset();
    _streamHandler = std::move(handler);
    // A null handler removes the method handler, so later listen and cancel calls find none.
    if (!_streamHandler) {
        _methods.setMethodCallHandler({});
        return;
    }
    _methods.setMethodCallHandler(
        [this](const MethodCall& call, std::unique_ptr<MethodResult> result) {
            _serve(call, *result);
        });
}

void EventChannel::_serve(const MethodCall& call, MethodResult& result) {
    if (call.method == "listen") {
        _startStream(call.arguments, result);
    } else if (call.method == "cancel") {
        _endStream(call.arguments, result);
    } else {
        result.notImplemented();
    }
}

void EventChannel::_startStream(const EncodableValue& arguments, MethodResult& result) {
    if (_sinkTarget) {
        // A second listen replaces the first listening, as a cancel would.
        _sinkTarget.reset();
        _streamHandler->onCancel({});
    }
    auto target = std::make_shared<EventSink::Target>(EventSink::Target{&_messenger, _name});
    _sinkTarget = target;
    const auto error = _streamHandler->onListen(arguments, std::make_unique<EventSink>(target));
    // When onListen refuses, no stream is recorded, so a later cancel is answered with an error.
    if (error) {
        _sinkTarget.reset();
    }
    answer(result, error);
}

void EventChannel::_endStream(const EncodableValue& arguments, MethodResult& result) {
    // A cancel without an active stream is answered with the code "error".
    if (!_sinkTarget) {
        result.error("error", "No active stream to cancel");
        return;
    }
    _sinkTarget.reset();
    answer(result, _streamHandler->onCancel(arguments));
}

void EventChannel::listen(Listener listener, const EncodableValue& arguments) {
    // Any earlier listening ends first, and its "cancel" is sent before the new "listen".
    cancel();
    _listener = std::make_shared<Listener>(std::move(listener));
    // Each event is acknowledged at once with an empty reply, before it is decoded.
    _messenger.setMessageHandler(_name, [this](const ByteBuffer& message, BinaryReply reply) {
        reply({});
        _onEventMessage(message);
    });

    std::weak_ptr<Listener> weakListener = _listener;
    // The listener is reached through a weak pointer, so a refusal that arrives after cancel or a
    // newer listen finds it expired and is ignored.
    auto refuse = [weakListener](const MethodError& error) {
        if (auto current = weakListener.lock(); current && current->onError) {
            current->onError(error);
        }
    };
    // Success is ignored; an error is logged and forwarded, and a missing handler becomes a
    // NOT_IMPLEMENTED error.
    auto result = std::make_unique<MethodResultFunctions>(
        nullptr,
        [refuse, channel = _name](const MethodError& error) {
            log.line("Listening on " + channel + " was refused: " + error.message);
            refuse(error);
        },
        [refuse, channel = _name] {
            refuse({"NOT_IMPLEMENTED", "No stream handler on " + channel, {}});
        });
    _methods.invokeMethod("listen", arguments, std::move(result));
}

void EventChannel::cancel(const EncodableValue& arguments) {
    if (!_listener) {
        return;
    }
    // The binary handler is removed before "cancel" is sent, so events arriving afterwards no
    // longer reach the listener.
    _stopListening();
    auto result = std::make_unique<MethodResultFunctions>(
        nullptr,
        [channel = _name](const MethodError& error) {
            log.line("Cancelling the stream on " + channel + " failed: " + error.message);
        },
        nullptr);
    _methods.invokeMethod("cancel", arguments, std::move(result));
}

void EventChannel::_stopListening() {
    _listener.reset();
    _messenger.setMessageHandler(_name, {});
}

void EventChannel::_onEventMessage(const ByteBuffer& message) {
    // The listener may cancel or destroy this channel from inside its callback, so it
    // is held here and nothing of this channel is touched after the call.
    const std::shared_ptr<Listener> listener = _listener;
    if (!listener) {
        return;
    }
    // An empty message ends the stream: listening stops before onDone runs, so onDone may call
    // listen again.
    if (message.empty()) {
        _stopListening();
        if (listener->onDone) {
            listener->onDone();
        }
        return;
    }
    EnvelopeContent content;
    // A malformed event is only logged, and the listener is not told.
    try {
        content = StandardCodec::decodeEnvelope(message);
    } catch (const CodecError& failure) {
        log.line("Dropped a malformed event on " + _name + ": " + failure.what());
        return;
    }
    // A decoded envelope holds either an error or a value; each goes to its own optional callback.
    if (const auto* error = std::get_if<MethodError>(&content)) {
        if (listener->onError) {
            listener->onError(*error);
        }
    } else if (listener->onEvent) {
        listener->onEvent(std::get<EncodableValue>(content));
    }
}

}  // namespace quorvel::engine
