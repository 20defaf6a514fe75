// Feeds arbitrary bytes to the codec and to the channels that receive them: nothing may
// crash, read out of bounds or allocate without bound, and whatever decodes must
// encode back to a message that decodes to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "engine/channels/event_channel.h"
#include "engine/channels/manual_task_runner.h"
#include "engine/channels/messenger_pair.h"
#include "engine/channels/method_channel.h"
#include "engine/channels/standard_codec.h"

namespace {

using namespace quorvel::engine;

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void checkValue(const ByteBuffer& message) {
    EncodableValue value;
    try {
        value = StandardCodec::decode(message);
    } catch (const CodecError&) {
        return;
    }
    const ByteBuffer encoded = StandardCodec::encode(value);
    const EncodableValue again = StandardCodec::decode(encoded);
    require(again == value);
    require(StandardCodec::encode(again) == encoded);
}

void checkMethodCall(const ByteBuffer& message) {
    try {
        const MethodCall call = StandardCodec::decodeMethodCall(message);
        const MethodCall again =
            StandardCodec::decodeMethodCall(StandardCodec::encodeMethodCall(call));
        require(again.method == call.method && again.arguments == call.arguments);
    } catch (const CodecError&) {
    }
}

void checkEnvelope(const ByteBuffer& message) {
    try {
        const EnvelopeContent content = StandardCodec::decodeEnvelope(message);
        const ByteBuffer encoded =
            std::holds_alternative<MethodError>(content)
                ? StandardCodec::encodeErrorEnvelope(std::get<MethodError>(content))
                : StandardCodec::encodeSuccessEnvelope(std::get<EncodableValue>(content));
        require(StandardCodec::decodeEnvelope(encoded) == content);
    } catch (const CodecError&) {
    }
}

// A host serving a method channel and an application listening to an event channel;
// the raw bytes arrive at both as if the other side had sent them.
struct Channels {
    ManualTaskRunner runner;
    MessengerPair pair{runner};
    MethodChannel methods{pair.host(), "app.quorvel/window_manager"};
    EventChannel events{pair.application(), "app.quorvel/window_events"};

    Channels() {
        methods.setMethodCallHandler(
            [](const MethodCall& call, std::unique_ptr<MethodResult> result) {
                result->success(call.arguments);
            });
        events.listen({});
        runner.runAll();
    }

    void deliver(const ByteBuffer& message) {
        pair.application().send("app.quorvel/window_manager", message, [](const ByteBuffer&) {});
        pair.host().send("app.quorvel/window_events", message);
        runner.runAll();
        if (!events.listening()) {
            events.listen({});
            runner.runAll();
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Channels channels;
    const ByteBuffer message(data, data + size);
    checkValue(message);
    checkMethodCall(message);
    checkEnvelope(message);
    channels.deliver(message);
    return 0;
}
