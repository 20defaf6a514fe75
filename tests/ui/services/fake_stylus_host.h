/*
 * Plays the host end of the stylus event channel for tests. The constructor installs a stream
 * handler that keeps the application's event sink when it listens and drops the sink when it
 * cancels, so send and end only reach the application between a listen and a cancel or end. The
 * listens counter lets tests check how often the application subscribed. stylusSample builds one
 * pen sample map with fixed defaults, which tests then edit key by key.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/channels/binary_messenger.h"
#include "engine/channels/encodable_value.h"
#include "engine/channels/event_channel.h"
#include "engine/channels/stream_handler.h"
#include "engine/host_contract.h"

namespace quorvel::testing {

// The host's side of the stylus channel: sends pen samples while the application
// listens.
class FakeStylusHost {
  public:
    explicit FakeStylusHost(engine::BinaryMessenger& messenger)
        : _channel(messenger, contract::channel::kStylusEvents) {
        // Both handlers capture this, so they use the sink and counter of this host; each listen
        // replaces any sink held before.
        _channel.setStreamHandler(std::make_unique<engine::StreamHandlerFunctions>(
            [this](const engine::EncodableValue&, std::unique_ptr<engine::EventSink> events)
                -> std::optional<engine::MethodError> {
                ++listens;
                _sink = std::move(events);
                return std::nullopt;
            },
            [this](const engine::EncodableValue&) -> std::optional<engine::MethodError> {
                _sink.reset();
                return std::nullopt;
            }));
    }

    bool hasListener() const { return _sink != nullptr; }
    // Samples sent while nobody listens are silently dropped rather than queued.
    void send(const engine::EncodableValue& sample) {
        if (_sink) _sink->success(sample);
    }
    // Dropping the sink right after ending means hasListener turns false at once, without waiting
    // for a cancel from the application.
    void end() {
        if (_sink) _sink->endOfStream();
        _sink.reset();
    }

    int listens = 0;

  private:
    std::unique_ptr<engine::EventSink> _sink;
    engine::EventChannel _channel;
};

// One pen sample as the host sends it.
inline engine::EncodableMap stylusSample(const std::string& type, double x, double y,
                                         double pressure,
                                         std::optional<std::int64_t> hwnd = std::nullopt,
                                         const std::string& target = "secondary",
                                         std::int64_t pointerId = 7) {
    // Pointer 7, timestamp 1000 and target "secondary" are the values the stylus tests expect back
    // after parsing.
    engine::EncodableMap sample{{"type", type},
                                {"pointerId", pointerId},
                                {"x", x},
                                {"y", y},
                                {"pressure", pressure},
                                {"timestamp", std::int64_t{1000}},
                                {"isInverted", false},
                                {"barrelPressed", false},
                                {"targetWindow", target}};
    // targetHwnd is only present when a handle is given, so samples built without one exercise the
    // untargeted path.
    if (hwnd) sample[engine::EncodableValue("targetHwnd")] = *hwnd;
    return sample;
}

}  // namespace quorvel::testing
