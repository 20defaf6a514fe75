/*
 * Checks the pen path from channel to view. FakeStylusHost sends sample maps over a messenger
 * pair, and StylusEventService parses them into StylusPointerEvents scaled to logical pixels and
 * broadcasts them. PointerDispatchService then routes events to overlay views as
 * SyntheticPointerEvents. The service fixture subscribes before it starts listening and waits
 * until the host sees the listener, so no sample is sent into an empty channel. The dispatch tests
 * give events to RecordingView and build them with a sample helper that matches the wire defaults.
 */
#include "services/stylus_event_service.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/channels/messenger_pair.h"
#include "engine/qt/qt_task_runner.h"
#include "fake_host.h"
#include "fake_stylus_host.h"
#include "services/pointer_dispatch_service.h"

namespace quorvel {
namespace {

using engine::EncodableMap;
using engine::EncodableValue;
using testing::processEventsUntil;
using testing::stylusSample;
using Kind = SyntheticPointerEvent::Kind;

class StylusEventServiceTest : public ::testing::Test {
  protected:
    // Declaration order builds runner, messengers, host and service in that order, so the host and
    // the service sit on the two ends of the same pair.
    StylusEventServiceTest() : messengers(runner), host(messengers.host()) {
        // Subscribing before startListening means the first sample cannot arrive before someone
        // records it.
        subscription = service.stylusEvents().listen(
            [this](const StylusPointerEvent& event) { received.push_back(event); });
        service.startListening();
        // Listening is asynchronous, so the host only holds a sink after events are processed.
        processEventsUntil([this] { return host.hasListener(); });
    }

    // Sends the samples and waits until the application has handled them all.
    void sendAll(const std::vector<EncodableValue>& samples, std::size_t expected) {
        for (const auto& sample : samples) host.send(sample);
        // Dropped samples never reach received, so expected must count only the samples that
        // parse. The 500 ms limit keeps a lost sample from hanging the test.
        processEventsUntil([&] { return received.size() >= expected; }, 500);
    }

    engine::QtTaskRunner runner;
    engine::MessengerPair messengers;
    testing::FakeStylusHost host;
    StylusEventService service{messengers.application()};
    std::vector<StylusPointerEvent> received;
    Subscription subscription;
};

TEST_F(StylusEventServiceTest, SamplesArriveInLogicalPixelsOfTheView) {
    // The samples are in physical pixels: with a ratio of 1.5, 300 and 150 become 200 and 100.
    service.setDevicePixelRatio(1.5);
    sendAll({stylusSample("down", 300, 150, 0.25, 0x4400001)}, 1);
    ASSERT_EQ(received.size(), 1u);
    const StylusPointerEvent& event = received[0];
    EXPECT_EQ(event.x, 200.0);
    EXPECT_EQ(event.y, 100.0);
    EXPECT_EQ(event.type, StylusEventType::down);
    EXPECT_EQ(event.pointerId, 7);
    EXPECT_EQ(event.pressure, 0.25);
    EXPECT_EQ(event.timestamp, 1000);
    EXPECT_EQ(event.targetHwnd, std::optional<std::int64_t>(0x4400001));
    EXPECT_EQ(event.toString(),
              "StylusPointerEvent(type: StylusEventType.down, pointerId: 7, x: 200.0, y: 100.0, "
              "pressure: 0.25, targetWindow: StylusTargetWindow.secondary)");
}

TEST_F(StylusEventServiceTest, EveryOverlayIsAPenTargetAndAnythingElseIsUnknown) {
    // Only "window_" followed by digits counts as secondary. An empty suffix, a trailing letter,
    // another name, null or a non-string all read as unknown.
    const std::vector<std::pair<EncodableValue, StylusTargetWindow>> cases = {
        {"primary", StylusTargetWindow::primary},
        {"secondary", StylusTargetWindow::secondary},
        {"window_2", StylusTargetWindow::secondary},
        {"window_13", StylusTargetWindow::secondary},
        {"window_", StylusTargetWindow::unknown},
        {"window_2b", StylusTargetWindow::unknown},
        {"toolbar", StylusTargetWindow::unknown},
        {EncodableValue(), StylusTargetWindow::unknown},
        {std::int32_t{1}, StylusTargetWindow::unknown},
    };
    for (const auto& [target, expected] : cases) {
        EncodableMap sample = stylusSample("hover", 1, 1, 0);
        sample[EncodableValue("targetWindow")] = target;
        EXPECT_EQ(StylusPointerEvent::fromMap(sample).targetWindow, expected) << toString(expected);
    }
    EncodableMap withoutTarget = stylusSample("hover", 1, 1, 0);
    withoutTarget.erase(EncodableValue("targetWindow"));
    // A missing key reads as unknown too, not as an error.
    EXPECT_EQ(StylusPointerEvent::fromMap(withoutTarget).targetWindow, StylusTargetWindow::unknown);
}

TEST_F(StylusEventServiceTest, AMalformedSampleIsLoggedAndDroppedAndTheNextOnesArrive) {
    EncodableMap badFlag = stylusSample("update", 2, 2, 0.5);
    badFlag[EncodableValue("isInverted")] = "yes";
    EncodableMap noPointer = stylusSample("update", 3, 3, 0.5);
    noPointer.erase(EncodableValue("pointerId"));
    // Five samples go out and only the final "up" parses. The bad ones are an unknown type, a
    // value that is not a map, a flag given as text, and a missing pointerId.
    const std::string log = testing::output([&] {
        sendAll({stylusSample("press", 1, 1, 0.5), EncodableValue("not a map"), badFlag, noPointer,
                 stylusSample("up", 4, 4, 0)},
                1);
    });
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].type, StylusEventType::up);
    EXPECT_NE(log.find("[StylusEventService] Dropped a stylus event: Unknown stylus event type: "
                       "press\n"),
              std::string::npos)
        << log;
    std::size_t dropped = 0;
    // Each search resumes one past the last match, so every occurrence of the phrase is counted
    // once.
    for (auto at = log.find("Dropped a stylus event"); at != std::string::npos;
         at = log.find("Dropped a stylus event", at + 1)) {
        ++dropped;
    }
    EXPECT_EQ(dropped, 3u) << log;
}

TEST_F(StylusEventServiceTest, ListensOnceUntilStoppedOrTheStreamEnds) {
    // A second start while already listening must not subscribe again. The always-false predicate
    // waits the full 20 ms so a late second listen would be counted.
    service.startListening();
    processEventsUntil([] { return false; }, 20);
    EXPECT_EQ(host.listens, 1);

    service.stopListening();
    EXPECT_FALSE(service.isListening());
    // The cancel reaches the host only after events are processed, hence the wait.
    processEventsUntil([this] { return !host.hasListener(); });
    EXPECT_FALSE(host.hasListener());

    service.startListening();
    processEventsUntil([this] { return host.hasListener(); });
    // An end of stream from the host makes the service stop listening on its own.
    host.end();
    processEventsUntil([this] { return !service.isListening(); });
    EXPECT_FALSE(service.isListening());
}

// Records what a view is given.
class RecordingView : public StylusView {
  public:
    // Keeps every event, in order, so the tests can compare what the view was given.
    void dispatchPointer(const SyntheticPointerEvent& event) override { events.push_back(event); }
    std::vector<SyntheticPointerEvent> events;
};

// Mirrors stylusSample's defaults, pointer 7, timestamp 1000 and a secondary target, so dispatch
// tests skip parsing.
StylusPointerEvent sample(StylusEventType type, double x, double y, double pressure,
                          std::optional<std::int64_t> hwnd = std::nullopt,
                          StylusTargetWindow target = StylusTargetWindow::secondary) {
    return {.type = type,
            .pointerId = 7,
            .x = x,
            .y = y,
            .pressure = pressure,
            .timestamp = 1000,
            .targetWindow = target,
            .targetHwnd = hwnd};
}

// One overlay view; what it is given.
class SingleOverlayDispatchTest : public ::testing::Test {
  protected:
    // Added without a handle, this view is the single overlay that untargeted samples go to.
    SingleOverlayDispatchTest() { dispatch.addOverlayView(view); }

    std::vector<SyntheticPointerEvent> dispatchAll(const std::vector<StylusPointerEvent>& samples) {
        for (const auto& event : samples) dispatch.dispatchStylusEvent(event);
        return view.events;
    }

    PointerDispatchService dispatch;
    RecordingView view;
};

TEST_F(SingleOverlayDispatchTest, PenSamplesBecomePointerEventsWithDeltaAndPressure) {
    // Trace: the first update at the same point has delta {0, 0}, and the move from (10, 10) to
    // (14, 13) gives delta {4, 3}. The up carries no pressure, and the hover has 0 instead of 7 in
    // its second field.
    const std::vector<SyntheticPointerEvent> expected = {
        {Kind::down, 7, 7, {10, 10}, {0, 0}, 0.2, 1000},
        {Kind::move, 7, 7, {10, 10}, {0, 0}, 0.4, 1000},
        {Kind::move, 7, 7, {14, 13}, {4, 3}, 0.6, 1000},
        {Kind::up, 7, 7, {14, 13}, {0, 0}, std::nullopt, 1000},
        {Kind::hover, 0, 7, {20, 20}, {0, 0}, std::nullopt, 1000},
    };
    EXPECT_EQ(dispatchAll({sample(StylusEventType::down, 10, 10, 0.2),
                           sample(StylusEventType::update, 10, 10, 0.4),
                           sample(StylusEventType::update, 14, 13, 0.6),
                           sample(StylusEventType::up, 14, 13, 0),
                           sample(StylusEventType::hover, 20, 20, 0)}),
              expected);
}

TEST_F(SingleOverlayDispatchTest, AnUpdateAfterLeaveIsDroppedButTheUpStillComes) {
    // After leave the update is dropped, but the up is still dispatched so the view never keeps a
    // pressed pointer.
    const auto events = dispatchAll(
        {sample(StylusEventType::down, 1, 1, 0.5), sample(StylusEventType::leave, 1, 1, 0),
         sample(StylusEventType::update, 2, 2, 0.5), sample(StylusEventType::up, 2, 2, 0)});
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, Kind::down);
    EXPECT_EQ(events[1].kind, Kind::up);
}

TEST(PointerDispatchServiceTest, SamplesGoToTheOverlayOfTheirWindowAndNowhereElse) {
    PointerDispatchService dispatch;
    RecordingView toolbar, first, second;
    // Each overlay is registered with its window handle, which viewFor matches against targetHwnd.
    dispatch.addOverlayView(first, 0x100);
    dispatch.addOverlayView(second, 0x200);
    const auto sentTo = [&](const StylusPointerEvent& event) -> StylusView* {
        return dispatch.viewFor(event);
    };
    EXPECT_EQ(sentTo(sample(StylusEventType::hover, 1, 1, 0, 0x100)), &first);
    EXPECT_EQ(sentTo(sample(StylusEventType::hover, 1, 1, 0, 0x200)), &second);
    // No window named: the overlay registered last, as a single overlay would be.
    EXPECT_EQ(sentTo(sample(StylusEventType::hover, 1, 1, 0)), &second);
    // An unregistered handle finds no view, and so does a known handle whose target kind is
    // unknown.
    EXPECT_EQ(sentTo(sample(StylusEventType::hover, 1, 1, 0, 0x300)), nullptr);
    EXPECT_EQ(sentTo(sample(StylusEventType::hover, 1, 1, 0, 0x100, StylusTargetWindow::unknown)),
              nullptr);
    // The toolbar's samples wait for its view.
    EXPECT_EQ(sentTo(sample(StylusEventType::hover, 1, 1, 0, 0x1, StylusTargetWindow::primary)),
              nullptr);
    // Once a primary view is set, primary-targeted samples go to it whatever their handle.
    dispatch.setPrimaryView(&toolbar);
    EXPECT_EQ(sentTo(sample(StylusEventType::hover, 1, 1, 0, 0x1, StylusTargetWindow::primary)),
              &toolbar);

    dispatch.removeView(second);
    EXPECT_EQ(sentTo(sample(StylusEventType::hover, 1, 1, 0, 0x200)), nullptr);
    // After the removal, untargeted samples fall to the remaining overlay.
    EXPECT_EQ(sentTo(sample(StylusEventType::hover, 1, 1, 0)), &first);

    // A down for the removed overlay's handle reaches no view, so second stays empty.
    dispatch.dispatchStylusEvent(sample(StylusEventType::down, 1, 1, 0.5, 0x100));
    dispatch.dispatchStylusEvent(sample(StylusEventType::down, 1, 1, 0.5, 0x200));
    EXPECT_EQ(first.events.size(), 1u);
    EXPECT_TRUE(second.events.empty());
}

}  // namespace
}  // namespace quorvel
