/*
 * Tests EventChannel streams between the two sides of a MessengerPair. The application side
 * listens and cancels through method calls, and the host side's StreamHandler gets an EventSink to
 * send events, errors and the end. Every delivery is a task on ManualTaskRunner, so each step
 * needs runAll() before its effects show. Events travel as success or error envelopes, and the end
 * of the stream travels as an empty message.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/channels/event_channel.h"
#include "engine/channels/manual_task_runner.h"
#include "engine/channels/messenger_pair.h"
#include "engine/channels/method_channel.h"
#include "engine/channels/standard_codec.h"
#include "recorded_answer.h"

namespace quorvel::engine {
namespace {

constexpr const char* channelName = "app.quorvel/window_events";

// A producer that keeps the sink it is given and records what it was asked.
class RecordingStreamHandler : public StreamHandler {
  public:
    // Kept so the test can emit events after onListen returns. The sink is stored even when the
    // listen is refused.
    std::unique_ptr<EventSink> sink;
    std::vector<std::string> calls;
    // When set, onListen returns this error, and the listener sees it instead of a stream.
    std::optional<MethodError> refuseListen;

    std::optional<MethodError> onListen(const EncodableValue& arguments,
                                        std::unique_ptr<EventSink> events) override {
        calls.push_back("listen " + _describe(arguments));
        sink = std::move(events);
        return refuseListen;
    }

    std::optional<MethodError> onCancel(const EncodableValue& arguments) override {
        calls.push_back("cancel " + _describe(arguments));
        return std::nullopt;
    }

  private:
    // String arguments are shown as they are, and any other value, null included, as "-".
    static std::string _describe(const EncodableValue& arguments) {
        const auto* text = std::get_if<std::string>(&arguments);
        return text ? *text : "-";
    }
};

// What the listening side saw, in order.
struct StreamLog {
    std::vector<std::string> entries;

    // The three callbacks handle an event, an error and the end. Events are read with longValue(),
    // so only integer events can be logged.
    EventChannel::Listener listener() {
        return {
            [this](const EncodableValue& event) {
                entries.push_back("event " + std::to_string(event.longValue()));
            },
            [this](const MethodError& error) { entries.push_back("error " + error.code); },
            [this] { entries.push_back("done"); },
        };
    }
};

class EventChannelTest : public testing::Test {
  protected:
    // The raw pointer is taken before ownership moves into hostChannel. It stays usable while
    // hostChannel holds the handler.
    EventChannelTest() {
        auto handler = std::make_unique<RecordingStreamHandler>();
        producer = handler.get();
        hostChannel.setStreamHandler(std::move(handler));
    }

    // Declared before pair and the channels so it is built first and destroyed last, after
    // everything that posts to it.
    ManualTaskRunner runner;
    MessengerPair pair{runner};
    EventChannel hostChannel{pair.host(), channelName};
    EventChannel appChannel{pair.application(), channelName};
    RecordingStreamHandler* producer = nullptr;
    StreamLog log;
};

TEST_F(EventChannelTest, ListenerReceivesEventsErrorsAndTheEnd) {
    appChannel.listen(log.listener(), "args");
    runner.runAll();
    ASSERT_NE(producer->sink, nullptr);
    EXPECT_EQ(producer->calls, (std::vector<std::string>{"listen args"}));

    producer->sink->success(1);
    producer->sink->error("BAD_SAMPLE", "pen lost");
    producer->sink->success(2);
    producer->sink->endOfStream();
    // The sink stops sending once it has sent the end of the stream.
    producer->sink->success(3);  // after the end: not sent
    runner.runAll();

    EXPECT_EQ(log.entries,
              (std::vector<std::string>{"event 1", "error BAD_SAMPLE", "event 2", "done"}));
    EXPECT_FALSE(appChannel.listening());
}

TEST_F(EventChannelTest, CancelReachesTheProducerAndSilencesItsSink) {
    appChannel.listen(log.listener());
    runner.runAll();
    appChannel.cancel("why");
    // Sent after cancel() but before the cancel is delivered. It reaches a listener that has
    // already stopped, so nothing is logged.
    producer->sink->success(1);  // sent before the cancel is delivered: dropped
    runner.runAll();
    // By now the host has handled the cancel, so the sink sends nothing.
    producer->sink->success(2);  // after: the sink is quiet
    runner.runAll();

    EXPECT_EQ(producer->calls, (std::vector<std::string>{"listen -", "cancel why"}));
    EXPECT_TRUE(log.entries.empty());
    EXPECT_FALSE(appChannel.listening());
}

TEST_F(EventChannelTest, ListeningAgainCancelsTheFirstListening) {
    appChannel.listen(log.listener());
    runner.runAll();
    StreamLog second;
    appChannel.listen(second.listener());
    runner.runAll();

    // A second listen first cancels the running stream, then listens again. Only the second
    // listener receives later events.
    EXPECT_EQ(producer->calls, (std::vector<std::string>{"listen -", "cancel -", "listen -"}));
    producer->sink->success(7);
    runner.runAll();
    EXPECT_TRUE(log.entries.empty());
    EXPECT_EQ(second.entries, (std::vector<std::string>{"event 7"}));
}

TEST_F(EventChannelTest, RefusedListenArrivesAsAnErrorAndSendsNothing) {
    producer->refuseListen = MethodError{"NO_HOOK", "hook failed", {}};
    appChannel.listen(log.listener());
    runner.runAll();
    // A refused listen leaves its sink silent.
    producer->sink->success(1);
    runner.runAll();
    EXPECT_EQ(log.entries, (std::vector<std::string>{"error NO_HOOK"}));
}

TEST_F(EventChannelTest, ListenWithoutProducerArrivesAsNotImplemented) {
    // No stream handler exists for this name on the host side, so the listen comes back as
    // NOT_IMPLEMENTED.
    EventChannel orphan(pair.application(), "app.quorvel/nobody");
    orphan.listen(log.listener());
    runner.runAll();
    EXPECT_EQ(log.entries, (std::vector<std::string>{"error NOT_IMPLEMENTED"}));
}

TEST_F(EventChannelTest, CancelWithoutListeningIsAnError) {
    // A plain MethodChannel on the stream's name sends raw calls. The host answers "cancel" with
    // code "error" while no stream is active, and reports the unknown "pause" as not implemented.
    // Neither call reaches the producer.
    MethodChannel raw(pair.application(), channelName);
    RecordedAnswer answer, unknown;
    raw.invokeMethod("cancel", {}, answer.recorder());
    raw.invokeMethod("pause", {}, unknown.recorder());
    runner.runAll();
    EXPECT_EQ(unknown.kind, RecordedAnswer::Kind::notImplemented);
    EXPECT_EQ(answer.kind, RecordedAnswer::Kind::error);
    EXPECT_EQ(answer.error, (MethodError{"error", "No active stream to cancel", {}}));
    EXPECT_TRUE(producer->calls.empty());
}

TEST_F(EventChannelTest, UsesTheStandardProtocolOnTheWire) {
    std::vector<ByteBuffer> fromListener;
    // This host handler records the listener's raw messages and answers each with an empty success
    // envelope.
    pair.host().setMessageHandler("app.quorvel/wire",
                                  [&fromListener](const ByteBuffer& message, BinaryReply reply) {
                                      fromListener.push_back(message);
                                      reply(StandardCodec::encodeSuccessEnvelope({}));
                                  });
    EventChannel listener(pair.application(), "app.quorvel/wire");
    listener.listen(log.listener(), 5);
    listener.cancel();
    runner.runAll();
    ASSERT_EQ(fromListener.size(), 2u);
    EXPECT_EQ(StandardCodec::decodeMethodCall(fromListener[0]).method, "listen");
    EXPECT_EQ(StandardCodec::decodeMethodCall(fromListener[0]).arguments, EncodableValue(5));
    EXPECT_EQ(StandardCodec::decodeMethodCall(fromListener[1]).method, "cancel");

    std::vector<ByteBuffer> fromProducer;
    // Replacing the application side's handler on the channel captures the producer's raw bytes.
    // The listen is then sent through a plain MethodChannel.
    pair.application().setMessageHandler(
        channelName, [&fromProducer](const ByteBuffer& message, const BinaryReply&) {
            fromProducer.push_back(message);
        });
    MethodChannel(pair.application(), channelName).invokeMethod("listen");
    runner.runAll();
    producer->sink->success(1);
    producer->sink->error("E", "m");
    producer->sink->endOfStream();
    runner.runAll();
    // The producer sends an event as a success envelope, an error as an error envelope with null
    // details, and the end as an empty buffer.
    EXPECT_EQ(fromProducer, (std::vector<ByteBuffer>{
                                StandardCodec::encodeSuccessEnvelope(1),
                                StandardCodec::encodeErrorEnvelope({"E", "m", {}}), ByteBuffer{}}));
}

TEST_F(EventChannelTest, MalformedEventIsDroppedAndTheStreamGoesOn) {
    appChannel.listen(log.listener());
    runner.runAll();
    // Truncated bytes sent straight onto the channel fail to decode. The listener drops them, and
    // the stream continues with the next event.
    pair.host().send(channelName, {0, 3, 1});  // truncated int32
    producer->sink->success(2);
    runner.runAll();
    EXPECT_EQ(log.entries, (std::vector<std::string>{"event 2"}));
}

// The sink outlives both channels. An event still queued when the listener's channel is destroyed
// is not delivered, and once the producer's channel is gone the sink sends nothing.
TEST(EventChannelLifetimeTest, SinkOutlivingItsChannelAndListenerGoneMidStream) {
    ManualTaskRunner runner;
    MessengerPair pair(runner);
    std::unique_ptr<EventSink> kept;
    auto producerChannel = std::make_unique<EventChannel>(pair.host(), "app.quorvel/c");
    producerChannel->setStreamHandler(std::make_unique<StreamHandlerFunctions>(
        [&kept](const EncodableValue&, std::unique_ptr<EventSink> events) {
            kept = std::move(events);
            return std::optional<MethodError>();
        },
        nullptr));
    StreamLog log;
    auto listenerChannel = std::make_unique<EventChannel>(pair.application(), "app.quorvel/c");
    listenerChannel->listen(log.listener());
    runner.runAll();

    kept->success(1);
    listenerChannel.reset();  // the event is still queued
    runner.runAll();
    producerChannel.reset();
    kept->success(2);  // quiet: its channel is gone
    runner.runAll();
    EXPECT_TRUE(log.entries.empty());
}

}  // namespace
}  // namespace quorvel::engine
