/*
 * Drives MethodChannel pairs over a MessengerPair whose deliveries wait in a ManualTaskRunner, so
 * nothing crosses between the host and application sides until a test calls runAll. The fixture
 * opens one channel of the same name on each side. A test installs handlers, invokes, runs the
 * queue and reads what a RecordedAnswer collected. Some tests skip the channels and send raw bytes
 * through the messenger to feed in malformed calls and replies. Together they check that a call is
 * still answered when a handler drops its result, a channel is gone, or encoding fails.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/channels/manual_task_runner.h"
#include "engine/channels/messenger_pair.h"
#include "engine/channels/method_channel.h"
#include "engine/channels/standard_codec.h"
#include "recorded_answer.h"

namespace quorvel::engine {
namespace {

using Kind = RecordedAnswer::Kind;

// Both fixture channels use this name, so a call sent on one side reaches the handler on the
// other.
constexpr const char* channelName = "app.quorvel/window_manager";

class MethodChannelTest : public testing::Test {
  protected:
    // Declared first because members are built in declaration order and the pair is built on the
    // runner; the runner holds every delivery until runAll.
    ManualTaskRunner runner;
    MessengerPair pair{runner};
    MethodChannel hostChannel{pair.host(), channelName};
    MethodChannel appChannel{pair.application(), channelName};
};

// Serves a few methods the way a host does: a value, an error, not implemented.
void serveSample(MethodChannel& channel) {
    // Each branch answers once through the result it is handed; a method with any other name falls
    // to the last branch.
    channel.setMethodCallHandler([](const MethodCall& call, std::unique_ptr<MethodResult> result) {
        if (call.method == "echo") {
            result->success(call.arguments);
        } else if (call.method == "fail") {
            result->error("INVALID_HWND", "Invalid window handle",
                          EncodableValue(std::int64_t{42}));
        } else {
            result->notImplemented();
        }
    });
}

TEST_F(MethodChannelTest, AnswersSuccessErrorAndNotImplementedInBothDirections) {
    serveSample(hostChannel);
    serveSample(appChannel);
    // Both channels serve the same methods, so calling from each side in turn checks both
    // directions against the same expectations; fresh RecordedAnswers each round keep the rounds
    // apart.
    for (MethodChannel* caller : {&appChannel, &hostChannel}) {
        RecordedAnswer echoed, failed, unknown;
        const EncodableValue arguments =
            EncodableMap{{"hwnd", EncodableValue(std::int64_t{5})}, {"width", 300}};
        caller->invokeMethod("echo", arguments, echoed.recorder());
        caller->invokeMethod("fail", {}, failed.recorder());
        caller->invokeMethod("other", {}, unknown.recorder());
        // runAll also runs the replies queued while the calls are handled, so one run completes
        // every round trip.
        runner.runAll();

        EXPECT_EQ(echoed.kind, Kind::success);
        EXPECT_EQ(echoed.value, arguments);  // widths included
        EXPECT_EQ(failed.kind, Kind::error);
        EXPECT_EQ(failed.error,
                  (MethodError{"INVALID_HWND", "Invalid window handle", std::int64_t{42}}));
        EXPECT_EQ(unknown.kind, Kind::notImplemented);
    }
}

TEST_F(MethodChannelTest, ResultsArriveLaterNeverInsideTheCallOrTheAnswer) {
    // The handler keeps the result instead of answering, so the test decides when the reply is
    // sent.
    std::unique_ptr<MethodResult> pending;
    hostChannel.setMethodCallHandler(
        [&pending](const MethodCall&, std::unique_ptr<MethodResult> result) {
            pending = std::move(result);
        });
    RecordedAnswer answer;
    appChannel.invokeMethod("getDisplays", {}, answer.recorder());
    // The call waits in the runner: invoking has not reached the handler yet.
    EXPECT_EQ(runner.pendingCount(), 1u);
    runner.runAll();
    ASSERT_NE(pending, nullptr);

    pending->success(EncodableList{});
    // Answering only queues the reply, so the recorder sees nothing until the runner runs again.
    EXPECT_EQ(answer.kind, Kind::none);
    runner.runAll();
    EXPECT_EQ(answer.kind, Kind::success);

    pending->error("LATE");  // a second answer is ignored
    runner.runAll();
    // The recorder counts every answer it gets, so a count of 1 shows that the late error never
    // reached it.
    EXPECT_EQ(answer.count, 1);
}

TEST_F(MethodChannelTest, ChannelWithoutHandlerAnswersNotImplemented) {
    RecordedAnswer answer;
    appChannel.invokeMethod("anything", {}, answer.recorder());
    runner.runAll();
    EXPECT_EQ(answer.kind, Kind::notImplemented);
}

// The served channel is destroyed while the call is still queued, so delivery finds no handler for
// the name and the caller gets notImplemented.
TEST_F(MethodChannelTest, CallToAChannelDroppedBeforeDeliveryAnswersNotImplemented) {
    auto served = std::make_unique<MethodChannel>(pair.host(), "app.quorvel/short_lived");
    serveSample(*served);
    MethodChannel caller(pair.application(), "app.quorvel/short_lived");
    RecordedAnswer answer;
    caller.invokeMethod("echo", 1, answer.recorder());
    served.reset();
    runner.runAll();
    EXPECT_EQ(answer.kind, Kind::notImplemented);
}

// The caller leaves scope before the runner runs; the reply still reaches the RecordedAnswer,
// which outlives it, through the result given to invokeMethod.
TEST_F(MethodChannelTest, ReplyReachesTheResultAfterTheCallingChannelWasDropped) {
    serveSample(hostChannel);
    RecordedAnswer answer;
    {
        MethodChannel caller(pair.application(), channelName);
        caller.invokeMethod("echo", "still here", answer.recorder());
    }
    runner.runAll();
    EXPECT_EQ(answer.kind, Kind::success);
    EXPECT_EQ(answer.value, EncodableValue("still here"));
}

TEST_F(MethodChannelTest, DroppingTheCallingChannelKeepsAnotherChannelsHandler) {
    serveSample(hostChannel);
    { MethodChannel callerOnly(pair.host(), channelName); }
    // The second host channel above shares the name, never had a handler and is already destroyed;
    // hostChannel must still answer.
    RecordedAnswer answer;
    appChannel.invokeMethod("echo", 1, answer.recorder());
    runner.runAll();
    EXPECT_EQ(answer.kind, Kind::success);
}

// The handler lets its result go out of scope without answering, and the caller must still get
// notImplemented.
TEST_F(MethodChannelTest, ResultDroppedWithoutAnswerAnswersNotImplemented) {
    hostChannel.setMethodCallHandler([](const MethodCall&, std::unique_ptr<MethodResult>) {});
    RecordedAnswer answer;
    appChannel.invokeMethod("forgotten", {}, answer.recorder());
    runner.runAll();
    EXPECT_EQ(answer.kind, Kind::notImplemented);
}

TEST_F(MethodChannelTest, MalformedCallGetsAnErrorReplyWithoutReachingTheHandler) {
    bool handled = false;
    hostChannel.setMethodCallHandler(
        [&handled](const MethodCall&, std::unique_ptr<MethodResult> result) {
            handled = true;
            result->success();
        });
    // These bytes go out raw on the channel's name without MethodChannel encoding; the host
    // channel must reject them as a call without running its handler and reply with an encoded
    // error envelope.
    ByteBuffer reply;
    pair.application().send(channelName, {7, 200, 'x'},
                            [&reply](const ByteBuffer& bytes) { reply = bytes; });
    runner.runAll();
    EXPECT_FALSE(handled);
    const EnvelopeContent content = StandardCodec::decodeEnvelope(reply);
    ASSERT_TRUE(std::holds_alternative<MethodError>(content));
    EXPECT_EQ(std::get<MethodError>(content).code, "MALFORMED_CALL");
}

TEST_F(MethodChannelTest, MalformedReplyArrivesAsAnError) {
    // A raw message handler on the host side replies with bytes that the caller cannot decode as
    // an envelope.
    pair.host().setMessageHandler("app.quorvel/garbled", [](const ByteBuffer&, BinaryReply reply) {
        reply({9, 9});
    });
    MethodChannel caller(pair.application(), "app.quorvel/garbled");
    RecordedAnswer answer;
    caller.invokeMethod("anything", {}, answer.recorder());
    runner.runAll();
    EXPECT_EQ(answer.kind, Kind::error);
    EXPECT_EQ(answer.error.code, "MALFORMED_REPLY");
}

TEST_F(MethodChannelTest, ResultTooDeepToEncodeAnswersWithAnError) {
    hostChannel.setMethodCallHandler([](const MethodCall&, std::unique_ptr<MethodResult> result) {
        EncodableValue deep;
        // The loop wraps maxDepth + 1 times, one level past the limit; with a maxDepth of 2 it
        // would wrap for i = 0, 1 and 2.
        for (std::size_t i = 0; i <= StandardCodec::maxDepth; ++i) {
            deep = EncodableList{deep};
        }
        result->success(deep);
    });
    RecordedAnswer answer;
    appChannel.invokeMethod("deep", {}, answer.recorder());
    runner.runAll();
    // The handler's success value could not be encoded, so the caller gets an error in its place.
    EXPECT_EQ(answer.kind, Kind::error);
    EXPECT_EQ(answer.error.code, "ENCODING_FAILED");
}

TEST_F(MethodChannelTest, CallWithoutResultIsStillDelivered) {
    std::string received;
    hostChannel.setMethodCallHandler(
        [&received](const MethodCall& call, std::unique_ptr<MethodResult> result) {
            received = call.method;
            result->success();
        });
    // invokeMethod gets only a name, with no arguments and no result to answer.
    appChannel.invokeMethod("fireAndForget");
    runner.runAll();
    EXPECT_EQ(received, "fireAndForget");
}

}  // namespace
}  // namespace quorvel::engine
