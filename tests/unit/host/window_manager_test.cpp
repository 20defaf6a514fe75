/*
 * Exercises WindowManager end to end over a messenger pair whose messages move only when the
 * manual task runner is drained, so every step that sends, listens or calls is followed by runAll
 * before its outcome is checked. Each test initialises the manager against the fake backend
 * through the fixture helper, then acts as the application on the other messenger: it listens on
 * event channels, invokes the method channel and compares the host's log lines captured from
 * stdout. The tests fix that initialisation is idempotent, that streams deliver only between
 * listen and cancel, and that cleanup leaves every channel unserved.
 */
#include "host/window_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/channels/event_channel.h"
#include "engine/channels/manual_task_runner.h"
#include "engine/channels/messenger_pair.h"
#include "fake_window_backend.h"

namespace quorvel::host {
namespace {

using engine::EncodableValue;
using engine::EventChannel;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The application's view of one event channel: what it received and whether the
// host refused its listening.
struct AppListener {
    // Every event delivered to onEvent, in arrival order.
    std::vector<EncodableValue> events;
    // Set by onError, which is how a refused listen shows up.
    std::optional<engine::MethodError> error;

    // The callbacks capture this, so the AppListener must outlive the channel's use of the
    // listener.
    EventChannel::Listener listener() {
        return {.onEvent = [this](const EncodableValue& event) { events.push_back(event); },
                .onError = [this](const engine::MethodError& e) { error = e; },
                .onDone = {}};
    }
};

class WindowManagerTest : public ::testing::Test {
  protected:
    engine::ManualTaskRunner runner;
    engine::MessengerPair messengers{runner};
    FakeWindowBackend backend;
    WindowManager windowManager;

    // Captures stdout around initialize so tests can compare the log exactly; it also fails the
    // test if initialize returns false.
    std::string initializeCapturingOutput() {
        ::testing::internal::CaptureStdout();
        EXPECT_TRUE(windowManager.initialize(messengers.host(), backend));
        return ::testing::internal::GetCapturedStdout();
    }
};

TEST_F(WindowManagerTest, InitializeCreatesTheChannelsInOrderAndLogsEachOnce) {
    const std::string expected =
        "[WindowManager] Window control method channel created\n"
        "[WindowManager] Stylus event channel created\n"
        "[WindowManager] Cursorwatch event channel created\n";
    EXPECT_EQ(initializeCapturingOutput(), expected);
    // A second initialisation makes nothing anew.
    EXPECT_EQ(initializeCapturingOutput(), "");
    EXPECT_TRUE(windowManager.initialized());
}

TEST_F(WindowManagerTest, ApplicationCanListenOnEveryEventChannel) {
    initializeCapturingOutput();
    for (const char* name : {contract::channel::kWindowEvents, contract::channel::kStylusEvents,
                             contract::channel::kCursorWatchEvents}) {
        SCOPED_TRACE(name);
        EventChannel channel(messengers.application(), name);
        AppListener app;
        channel.listen(app.listener());
        // The listen request reaches the host only when the runner is drained.
        runner.runAll();
        EXPECT_FALSE(app.error.has_value());
    }
}

TEST_F(WindowManagerTest, EventsReachTheApplicationOnlyWhileItListens) {
    initializeCapturingOutput();
    HostEventStream& stream = *windowManager.windowEvents();
    EventChannel channel(messengers.application(), contract::channel::kWindowEvents);
    AppListener app;

    EXPECT_FALSE(stream.hasListener());
    // Sent before any listener exists, so the stream drops it instead of holding it for later.
    stream.send(EncodableValue("before listening"));
    channel.listen(app.listener());
    runner.runAll();
    ASSERT_TRUE(stream.hasListener());
    stream.send(EncodableValue("while listening"));
    runner.runAll();
    channel.cancel();
    runner.runAll();
    EXPECT_FALSE(stream.hasListener());
    // After cancel the stream again has no listener, so this event is dropped too.
    stream.send(EncodableValue("after cancelling"));
    runner.runAll();

    EXPECT_THAT(app.events, ElementsAre(EncodableValue("while listening")));
}

TEST_F(WindowManagerTest, CursorWatchStreamLogsItsStartAndStop) {
    initializeCapturingOutput();
    EventChannel channel(messengers.application(), contract::channel::kCursorWatchEvents);
    AppListener app;

    ::testing::internal::CaptureStdout();
    channel.listen(app.listener());
    runner.runAll();
    channel.cancel();
    runner.runAll();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "[WindowManager] Cursorwatch event stream started\n"
              "[WindowManager] Cursorwatch event stream stopped\n");
}

TEST_F(WindowManagerTest, MethodCallsAreServedUntilCleanup) {
    initializeCapturingOutput();
    engine::MethodChannel channel(messengers.application(), contract::channel::kWindowManager);
    int answers = 0;
    bool notImplemented = false;
    const auto callScreenWidth = [&] {
        channel.invokeMethod("getScreenWidth", {},
                             std::make_unique<engine::MethodResultFunctions>(
                                 [&](const EncodableValue&) { ++answers; }, nullptr,
                                 [&] { notImplemented = true; }));
        runner.runAll();
    };
    callScreenWidth();
    EXPECT_EQ(answers, 1);

    ::testing::internal::CaptureStdout();
    windowManager.cleanup();
    ::testing::internal::GetCapturedStdout();
    callScreenWidth();
    // After cleanup the host no longer serves the channel, so the call ends in the not-implemented
    // callback instead of an answer.
    EXPECT_TRUE(notImplemented);
}

TEST_F(WindowManagerTest, CleanupReleasesTheChannels) {
    initializeCapturingOutput();
    ::testing::internal::CaptureStdout();
    windowManager.cleanup();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "[WindowManager] Cleaning up...\n[WindowManager] Cleanup completed\n");
    EXPECT_FALSE(windowManager.initialized());

    EventChannel channel(messengers.application(), contract::channel::kWindowEvents);
    AppListener app;
    channel.listen(app.listener());
    runner.runAll();
    ASSERT_TRUE(app.error.has_value());
    // A listen on an unserved event channel surfaces as an error whose code contains
    // NOT_IMPLEMENTED.
    EXPECT_THAT(app.error->code, HasSubstr("NOT_IMPLEMENTED"));
}

}  // namespace
}  // namespace quorvel::host
