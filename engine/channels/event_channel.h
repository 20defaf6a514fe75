#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/channels/binary_messenger.h"
#include "engine/channels/encodable_value.h"
#include "engine/channels/method_call.h"
#include "engine/channels/method_channel.h"
#include "engine/channels/stream_handler.h"

namespace quorvel::engine {

// A named stream of events with the standard codec. The listening side sends the
// method calls "listen" and "cancel"; the producing side answers them through its
// StreamHandler and sends each event as a success envelope, each error as an error
// envelope and the end of the stream as an empty message. One object serves either
// side: setStreamHandler on the producer, listen and cancel on the listener.
class EventChannel {
  public:
    struct Listener {
        std::function<void(const EncodableValue& event)> onEvent;
        // Error events, and a refused or unanswered "listen".
        std::function<void(const MethodError& error)> onError;
        std::function<void()> onDone;
    };

    EventChannel(BinaryMessenger& messenger, std::string name);
    // Stops serving or listening; sinks handed out go quiet.
    ~EventChannel();
    EventChannel(const EventChannel&) = delete;
    EventChannel& operator=(const EventChannel&) = delete;

    const std::string& name() const { return _name; }

    // An empty handler stops serving the channel.
    void setStreamHandler(std::unique_ptr<StreamHandler> handler);

    // Listening again replaces the listener. A "listen" without a producer arrives as the
    // error "NOT_IMPLEMENTED".
    void listen(Listener listener, const EncodableValue& arguments = {});
    void cancel(const EncodableValue& arguments = {});
    bool listening() const { return _listener != nullptr; }

  private:
    void _serve(const MethodCall& call, MethodResult& result);
    void _startStream(const EncodableValue& arguments, MethodResult& result);
    void _endStream(const EncodableValue& arguments, MethodResult& result);
    void _onEventMessage(const ByteBuffer& message);
    void _stopListening();

    BinaryMessenger& _messenger;
    std::string _name;
    // Producing side: the handler and, while a listener is active, its sinks' target.
    std::unique_ptr<StreamHandler> _streamHandler;
    std::shared_ptr<EventSink::Target> _sinkTarget;
    // Listening side; replies to "listen" hold it weakly and so ignore a stale listening.
    std::shared_ptr<Listener> _listener;
    // Declared last so that its handler is removed before the members it uses go.
    MethodChannel _methods;
};

}  // namespace quorvel::engine
