#include "cursor_watch.h"

#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fake_mouse_hook.h"
#include "process_events_until.h"

namespace quorvel {

void PrintTo(const CursorWatchEvent& event, std::ostream* out) {
    *out << event.toString();
}

namespace {

using testing::processEventsUntil;

CursorWatchLibraryLocation fakeLibrary() {
    return {FAKE_LIBRARY_FILE_NAME, {FAKE_LIBRARY_PATH}, "build the fake"};
}

CursorWatchEvent event(CursorWatchEventType type, double x, double y, int mask) {
    return {type, x, y, mask};
}

void queue(const CursorWatchEvent& event, std::uint32_t time = 1) {
    cursorwatch_fake_queue(static_cast<std::int32_t>(event.type), event.x, event.y,
                           event.buttonMask, time);
}

// How often the calling thread has gone to sleep and been woken since it began.
long voluntaryContextSwitches() {
    std::ifstream status("/proc/thread-self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
    }
    return -1;
}

// The x coordinates of every queued event, taken off the ring.
std::vector<double> takeQueuedXs() {
    std::vector<double> xs;
    std::int32_t type = 0;
    double x = 0;
    double y = 0;
    std::int32_t mask = 0;
    while (cursorwatch_get_event(&type, &x, &y, &mask) == 1) xs.push_back(x);
    return xs;
}

// Runs the event loop for the given time, as the application does when idle.
void runEventLoopFor(std::chrono::milliseconds time) {
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

class CursorWatchBinding : public ::testing::Test {
  protected:
    void SetUp() override {
        cursorwatch_dispose();  // the fake library's state is process-wide
    }

    // Collects every delivered event and checks it arrives on the UI thread.
    Subscription collectEvents() {
        return _watch.events().listen([this](const CursorWatchEvent& event) {
            EXPECT_EQ(QThread::currentThread(), qApp->thread());
            _received.push_back(event);
        });
    }

    CursorWatch _watch{fakeLibrary()};
    std::vector<CursorWatchEvent> _received;
};

TEST_F(CursorWatchBinding, AMissingLibraryFailsEveryCallWithTheBuildHint) {
    CursorWatchLibraryLocation missing = CursorWatchLibraryLocation::standard();
    missing.candidatePaths.clear();  // only the executable's folder, which has none
    const std::string loadError =
        "Could not load libcursorwatch.so. Make sure to build it first with: " +
        missing.buildCommand;
    CursorWatch watch(missing);

    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(watch.start());
    EXPECT_FALSE(watch.initialize());
    EXPECT_TRUE(watch.stop());  // never tracked, so already stopped
    const std::string output = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(watch.getLastError(), "Failed to get error: " + loadError);

    const std::vector<std::string> expectedLines = {
        "[CursorWatch] Exception during initialize(): " + loadError,
        "[CursorWatch] FAILED to initialize",
        "[CursorWatch] Error: Failed to get error: " + loadError,
        "[CursorWatch] === START METHOD END (FAILED: initialization) ===",
        "[CursorWatch] === INITIALIZE END (FAILED) ===",
    };
    for (const std::string& line : expectedLines) {
        EXPECT_NE(output.find(line + "\n"), std::string::npos) << line << "\n" << output;
    }
}

TEST_F(CursorWatchBinding, InitializeCallsTheLibraryOnce) {
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(_watch.initialize());
    EXPECT_TRUE(_watch.initialize());
    const std::string output = ::testing::internal::GetCapturedStdout();
    const std::string native = ::testing::internal::GetCapturedStderr();

    EXPECT_NE(output.find("[CursorWatch] Loaded library from: " FAKE_LIBRARY_PATH "\n"),
              std::string::npos);
    EXPECT_NE(output.find("[CursorWatch] Already initialized, skipping\n"), std::string::npos);
    EXPECT_EQ(native.find("Already initialized"), std::string::npos) << native;
}

TEST_F(CursorWatchBinding, EachPollDeliversEveryQueuedEventInOrder) {
    const Subscription subscription = collectEvents();
    ASSERT_TRUE(_watch.start());
    EXPECT_EQ(_watch.getLastError(), "No error");
    std::vector<CursorWatchEvent> burst;
    for (int i = 0; i < 10; ++i) {
        const auto type = static_cast<CursorWatchEventType>(i % 3);
        burst.push_back(
            event(type, 10.0 * i, -5.5 * i, type == CursorWatchEventType::move ? 0 : 4));
    }
    for (const CursorWatchEvent& queued : burst) queue(queued);

    ASSERT_TRUE(processEventsUntil([&] { return !_received.empty(); }));
    // One poll took the whole burst and handed it on.
    EXPECT_EQ(_received, burst);
    EXPECT_EQ(cursorwatch_has_event(), 0);
}

TEST_F(CursorWatchBinding, ListenersRunAfterThePollHasTakenTheWholeBurst) {
    std::vector<int> queuedWhenDelivered;
    const Subscription subscription = _watch.events().listen(
        [&](const CursorWatchEvent&) { queuedWhenDelivered.push_back(cursorwatch_has_event()); });
    ASSERT_TRUE(_watch.start());
    queue(event(CursorWatchEventType::down, 1, 2, 1));
    queue(event(CursorWatchEventType::up, 3, 4, 1));

    ASSERT_TRUE(processEventsUntil([&] { return queuedWhenDelivered.size() == 2; }));
    EXPECT_EQ(queuedWhenDelivered, (std::vector<int>{0, 0}));
}

TEST_F(CursorWatchBinding, StartAndStopAreIdempotent) {
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(_watch.start());
    EXPECT_TRUE(_watch.start());
    EXPECT_TRUE(_watch.stop());
    EXPECT_TRUE(_watch.stop());
    const std::string output = ::testing::internal::GetCapturedStdout();

    EXPECT_NE(output.find("[CursorWatch] Already tracking, no action needed\n"), std::string::npos);
    EXPECT_NE(output.find("[CursorWatch] Already stopped, no action needed\n"), std::string::npos);
    EXPECT_EQ(output.find("=== START POLLING ==="), output.rfind("=== START POLLING ==="))
        << "one timer for two starts";
}

TEST_F(CursorWatchBinding, AFailedNativeStopKeepsTheEventsComing) {
    const Subscription subscription = collectEvents();
    ASSERT_TRUE(_watch.start());
    cursorwatch_dispose();  // the library's state changed behind the binding's back

    EXPECT_FALSE(_watch.stop());
    queue(event(CursorWatchEventType::move, 7, 8, 0));
    EXPECT_TRUE(processEventsUntil([&] { return !_received.empty(); }));
    EXPECT_TRUE(_watch.start());
}

TEST_F(CursorWatchBinding, AnUnknownTypeCodeIsSkipped) {
    const Subscription subscription = collectEvents();
    ASSERT_TRUE(_watch.start());
    cursorwatch_fake_queue(3, 1, 1, 0, 1);
    queue(event(CursorWatchEventType::move, 2, 2, 0));

    ASSERT_TRUE(processEventsUntil([&] { return !_received.empty(); }));
    EXPECT_EQ(_received, std::vector{event(CursorWatchEventType::move, 2, 2, 0)});
}

TEST_F(CursorWatchBinding, IdleTrackingLeavesTheUiThreadAsleep) {
    const Subscription subscription = collectEvents();
    ASSERT_TRUE(_watch.start());
    runEventLoopFor(std::chrono::milliseconds(100));  // settles what start posted

    const long before = voluntaryContextSwitches();
    ASSERT_GE(before, 0) << "no context switch count in /proc";
    runEventLoopFor(std::chrono::seconds(2));
    const long wakeUps = voluntaryContextSwitches() - before;
    // An 8 ms poll running for good wakes it about 250 times.
    EXPECT_LT(wakeUps, 10) << "wake-ups in 2 s of idle tracking";

    queue(event(CursorWatchEventType::move, 4, 5, 0));
    ASSERT_TRUE(processEventsUntil([&] { return !_received.empty(); }));
    EXPECT_EQ(_received, std::vector{event(CursorWatchEventType::move, 4, 5, 0)});
}

// Events from the library's own thread, one every millisecond, as a moving mouse
// sends them: the poll takes them at its 8 ms cadence, not one wake-up each.
TEST_F(CursorWatchBinding, ArrivingEventsArePolledEvery8Ms) {
    const Subscription subscription = collectEvents();
    ASSERT_TRUE(_watch.start());
    runEventLoopFor(std::chrono::milliseconds(100));
    constexpr int kEvents = 300;
    std::atomic<bool> done{false};
    std::thread mouse([&] {
        for (int i = 0; i < kEvents; ++i) {
            queue(event(CursorWatchEventType::move, i, 0, 0));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        done = true;
    });
    const long before = voluntaryContextSwitches();
    const auto started = std::chrono::steady_clock::now();
    processEventsUntil([&] { return done.load(); });
    const auto elapsed = std::chrono::steady_clock::now() - started;
    const long wakeUps = voluntaryContextSwitches() - before;
    mouse.join();

    ASSERT_TRUE(processEventsUntil([&] { return _received.size() == kEvents; }));
    for (int i = 0; i < kEvents; ++i) EXPECT_EQ(_received[i].x, i);
    const long ticks = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() / 8;
    EXPECT_LT(wakeUps, 2 * ticks + 10) << "one wake-up per event would be " << kEvents;
}

// The application's own pointer input wakes the UI thread between two ticks:
// what the library queued meanwhile goes out with that wake-up.
TEST_F(CursorWatchBinding, AWakeUpForOtherWorkTakesTheQueuedEventsWithoutWaitingForTheTick) {
    const Subscription subscription = collectEvents();
    ASSERT_TRUE(_watch.start());
    queue(event(CursorWatchEventType::move, 1, 0, 0));
    ASSERT_TRUE(processEventsUntil([&] { return _received.size() == 1; }));

    // Polling now: the library posts no wake-up for this one.
    queue(event(CursorWatchEventType::move, 2, 0, 0));
    QTimer::singleShot(0, [] {});
    const auto started = std::chrono::steady_clock::now();
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
    const auto elapsed = std::chrono::steady_clock::now() - started;

    if (elapsed < std::chrono::milliseconds(8)) {
        EXPECT_EQ(_received.size(), 2u) << "the event waited for the next tick";
    }
    ASSERT_TRUE(processEventsUntil([&] { return _received.size() == 2; }));
    EXPECT_EQ(_received.back(), event(CursorWatchEventType::move, 2, 0, 0));
}

// A drag over the overlay: pointer input wakes the UI thread again and again while
// the library queues what it reads. Those wake-ups take the events; the tick may
// wake the thread only after a sleep that nothing else cut short within its 8 ms,
// however late the input comes on a busy machine.
TEST_F(CursorWatchBinding, WhileOtherWorkWakesTheUiThreadTheTickAddsNoWakeUps) {
    using Clock = std::chrono::steady_clock;
    // The tick's timer may fire up to 5 % early.
    constexpr auto kTickMinimum = std::chrono::microseconds(7500);
    constexpr int kInputs = 200;
    const Subscription subscription = collectEvents();
    ASSERT_TRUE(_watch.start());

    // Each time the UI thread is about to sleep, the input thread lets it sleep a
    // little, then queues what the library read and wakes it with pointer input.
    std::mutex sleepMutex;
    std::condition_variable sleepCondition;
    bool goingToSleep = false;
    std::optional<Clock::time_point> sleptAt;
    int longSleeps = 0;
    int inputWakeUps = 0;
    QEventLoop loop;
    auto* dispatcher = QAbstractEventDispatcher::instance();
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &loop, [&] {
        sleptAt = Clock::now();
        const std::lock_guard lock(sleepMutex);
        goingToSleep = true;
        sleepCondition.notify_one();
    });
    QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, &loop, [&] {
        if (sleptAt && Clock::now() - *sleptAt >= kTickMinimum) ++longSleeps;
        sleptAt.reset();
    });
    std::thread input([&] {
        for (int i = 0; i < kInputs; ++i) {
            {
                std::unique_lock lock(sleepMutex);
                sleepCondition.wait(lock, [&] { return goingToSleep; });
                goingToSleep = false;
            }
            // Half the tick: a tick that was not put off falls into some of these
            // sleeps; one that was is never due. A longer sleep is counted above.
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
            queue(event(CursorWatchEventType::move, 2 * i, 0, 0));
            queue(event(CursorWatchEventType::move, 2 * i + 1, 0, 0));
            QMetaObject::invokeMethod(
                &loop,
                [&] {
                    if (++inputWakeUps == kInputs) loop.quit();
                },
                Qt::QueuedConnection);
        }
    });
    const long before = voluntaryContextSwitches();
    loop.exec();
    const long wakeUps = voluntaryContextSwitches() - before;
    input.join();

    ASSERT_TRUE(processEventsUntil([&] { return _received.size() == 2 * kInputs; }));
    for (int i = 0; i < 2 * kInputs; ++i) EXPECT_EQ(_received[i].x, i);
    // After a long sleep the tick may come, and the library's wake-up for what
    // it queues after the spell ended.
    EXPECT_LE(wakeUps, inputWakeUps + 2 * longSleeps + 5)
        << longSleeps << " sleeps long enough for a tick";
}

TEST_F(CursorWatchBinding, DiscardDropsEventsUpToTheTimeAndThoseNotYetDelivered) {
    const Subscription subscription = collectEvents();
    ASSERT_TRUE(_watch.start());
    // Queued, not yet polled: the wake-up they posted has not run.
    queue(event(CursorWatchEventType::move, 1, 0, 0), 100);
    queue(event(CursorWatchEventType::down, 2, 0, 1), 110);
    _watch.discardEventsUntil(110);
    queue(event(CursorWatchEventType::up, 3, 0, 1), 105);  // late, from before the press
    queue(event(CursorWatchEventType::move, 4, 0, 0), 111);

    ASSERT_TRUE(processEventsUntil([&] { return !_received.empty(); }));
    runEventLoopFor(std::chrono::milliseconds(50));
    EXPECT_EQ(_received, std::vector{event(CursorWatchEventType::move, 4, 0, 0)});
}

// A listener that starts a gesture at a press drops what the same poll took
// after it.
TEST_F(CursorWatchBinding, ADiscardByAListenerDropsTheRestOfThePolledBurst) {
    std::vector<CursorWatchEvent> received;
    const Subscription subscription = _watch.events().listen([&](const CursorWatchEvent& seen) {
        received.push_back(seen);
        if (seen.type == CursorWatchEventType::down) _watch.discardEventsUntil(110);
    });
    ASSERT_TRUE(_watch.start());
    queue(event(CursorWatchEventType::move, 1, 0, 0), 100);
    queue(event(CursorWatchEventType::down, 2, 0, 1), 110);
    queue(event(CursorWatchEventType::move, 3, 0, 0), 110);
    ASSERT_TRUE(processEventsUntil([&] { return received.size() == 2; }));
    queue(event(CursorWatchEventType::move, 4, 0, 0), 111);

    ASSERT_TRUE(processEventsUntil([&] { return received.size() == 3; }));
    runEventLoopFor(std::chrono::milliseconds(50));
    EXPECT_EQ(received, (std::vector{event(CursorWatchEventType::move, 1, 0, 0),
                                     event(CursorWatchEventType::down, 2, 0, 1),
                                     event(CursorWatchEventType::move, 4, 0, 0)}));
}

TEST(CursorWatchEventText, ReadsLikeTheEventsOfTheLog) {
    EXPECT_EQ(
        CursorWatchEvent({CursorWatchEventType::down, 100, 200.5, 1}).toString(),
        "CursorWatchEvent(type: CursorWatchEventType.down, x: 100.0, y: 200.5, buttonMask: 1)");
}

// The ring itself, through the exports, with the test playing the hook.
TEST(CursorWatchRing, KeepsTheOldest99AndTakesMoreOnceRead) {
    cursorwatch_dispose();
    ASSERT_EQ(cursorwatch_init(), CURSORWATCH_OK);
    ASSERT_EQ(cursorwatch_start_tracking(), CURSORWATCH_OK);
    for (int i = 0; i < 150; ++i) cursorwatch_fake_queue(MOUSE_EVENT_MOVE, i, 0, 0, 1);
    // A null output takes nothing, so no event is lost to it.
    EXPECT_EQ(cursorwatch_get_event(nullptr, nullptr, nullptr, nullptr), 0);

    std::vector<double> read;
    auto take = [&](int count) {
        std::int32_t type = 0;
        double x = 0;
        double y = 0;
        std::int32_t mask = 0;
        for (int i = 0; i < count && cursorwatch_get_event(&type, &x, &y, &mask) == 1; ++i) {
            read.push_back(x);
        }
    };
    take(60);
    for (int i = 150; i < 220; ++i) cursorwatch_fake_queue(MOUSE_EVENT_MOVE, i, 0, 0, 1);
    take(1000);

    std::vector<double> expected;
    for (int i = 0; i < 99; ++i) expected.push_back(i);     // the first fill
    for (int i = 150; i < 210; ++i) expected.push_back(i);  // 60 slots freed by reading
    EXPECT_EQ(read, expected);
    cursorwatch_dispose();
}

// Discarding through the exports, with the test playing the hook: time stamps
// on a millisecond clock that wraps.
TEST(CursorWatchRing, DiscardDropsWhatIsStampedUpToTheTimeUntilALaterEventCame) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> queuedBefore;
        std::uint32_t discardTime;
        std::vector<std::uint32_t> arrivingAfter;
        std::vector<std::uint32_t> kept;
    };
    const std::vector<Case> cases = {
        {"queued up to the time", {5, 9, 10, 11}, 10, {}, {11}},
        {"late arrivals from before", {5}, 10, {8, 10, 12, 9}, {12, 9}},
        {"across the wrap", {0xFFFFFFF0u, 3}, 0xFFFFFFF5u, {0xFFFFFFF4u, 2}, {3, 2}},
        {"time 0: what is queued now", {5, 9}, 0, {7}, {7}},
    };
    for (const Case& c : cases) {
        cursorwatch_dispose();
        ASSERT_EQ(cursorwatch_init(), CURSORWATCH_OK);
        ASSERT_EQ(cursorwatch_start_tracking(), CURSORWATCH_OK);
        // The x coordinate carries the time stamp so that the test can tell events apart.
        for (std::uint32_t time : c.queuedBefore) cursorwatch_fake_queue(0, time, 0, 0, time);
        cursorwatch_discard_events_until(c.discardTime);
        for (std::uint32_t time : c.arrivingAfter) cursorwatch_fake_queue(0, time, 0, 0, time);

        std::vector<double> kept(c.kept.begin(), c.kept.end());
        EXPECT_EQ(takeQueuedXs(), kept) << c.what;
    }
    cursorwatch_dispose();
}

// The wake-up comes when an event lands in an empty ring, and not again until
// the host has emptied it.
TEST(CursorWatchRing, CallsTheHostWhenAnEventLandsInAnEmptyRing) {
    cursorwatch_dispose();
    ASSERT_EQ(cursorwatch_init(), CURSORWATCH_OK);
    ASSERT_EQ(cursorwatch_start_tracking(), CURSORWATCH_OK);
    int calls = 0;
    cursorwatch_set_event_callback([](void* count) { ++*static_cast<int*>(count); }, &calls);
    cursorwatch_fake_queue(0, 1, 0, 0, 1);
    cursorwatch_fake_queue(0, 2, 0, 0, 2);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(takeQueuedXs(), (std::vector<double>{1, 2}));
    cursorwatch_fake_queue(0, 3, 0, 0, 3);
    EXPECT_EQ(calls, 2);
    cursorwatch_set_event_callback(nullptr, nullptr);
    cursorwatch_dispose();
}

}  // namespace
}  // namespace quorvel
