/*
 * Connects an engine event channel to HostEventStream. The nested Handler is installed on the
 * channel at construction. It keeps the sink handed over when the application starts listening,
 * drops it on cancel, and writes the configured log lines. send forwards to that sink and discards
 * events while none is held, so callers need not check hasListener first.
 */
#include "host/host_event_stream.h"

#include <utility>

#include "base/log.h"

namespace quorvel::host {

class HostEventStream::Handler final : public engine::StreamHandler {
  public:
    explicit Handler(HostEventStream& stream) : _stream(stream) {}

    std::optional<engine::MethodError> onListen(
        const engine::EncodableValue&, std::unique_ptr<engine::EventSink> events) override {
        // A second listen replaces the earlier sink, so only the latest listener receives events.
        _stream._sink = std::move(events);
        _writeLine(_stream._logLines.onListen);
        return std::nullopt;
    }

    std::optional<engine::MethodError> onCancel(const engine::EncodableValue&) override {
        _stream._sink.reset();
        _writeLine(_stream._logLines.onCancel);
        return std::nullopt;
    }

  private:
    static void _writeLine(const std::string& line) {
        // Empty lines, the default, are skipped.
        if (!line.empty()) logLine(line);
    }

    HostEventStream& _stream;
};

HostEventStream::HostEventStream(engine::BinaryMessenger& messenger, std::string name,
                                 LogLines logLines)
    : _logLines(std::move(logLines)), _channel(messenger, std::move(name)) {
    _channel.setStreamHandler(std::make_unique<Handler>(*this));
}

void HostEventStream::send(const engine::EncodableValue& event) {
    if (_sink) _sink->success(event);
}

}  // namespace quorvel::host
