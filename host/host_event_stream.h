#pragma once

#include <memory>
#include <string>

#include "engine/channels/binary_messenger.h"
#include "engine/channels/encodable_value.h"
#include "engine/channels/event_channel.h"
#include "engine/channels/stream_handler.h"

namespace quorvel::host {

// The producing side of one of the host's event channels. It keeps the sink of
// the application's current listening; events go out only while one exists.
class HostEventStream {
  public:
    struct LogLines {
        std::string onListen;  // written when the application starts listening
        std::string onCancel;  // written when it stops
    };

    HostEventStream(engine::BinaryMessenger& messenger, std::string name, LogLines logLines = {});
    HostEventStream(const HostEventStream&) = delete;
    HostEventStream& operator=(const HostEventStream&) = delete;

    bool hasListener() const { return _sink != nullptr; }
    // Nothing is sent while nobody listens.
    void send(const engine::EncodableValue& event);

  private:
    class Handler;

    LogLines _logLines;
    std::unique_ptr<engine::EventSink> _sink;
    engine::EventChannel _channel;  // last, so it goes before the sink it fills
};

}  // namespace quorvel::host
