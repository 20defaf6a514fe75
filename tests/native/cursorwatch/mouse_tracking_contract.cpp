// What every platform's cursorwatch library must do, driven by that platform's
// own input: status codes and texts, log lines, the queued event sequence and the ring.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "cursorwatch.h"
#include "mouse_input_driver.h"

namespace quorvel::testing {
namespace {

// One event as cursorwatch_get_event hands it out; the defaulted == lets whole expected and taken
// sequences be compared at once.
struct QueuedEvent {
    std::int32_t type;
    double x;
    double y;
    std::int32_t buttonMask;
    bool operator==(const QueuedEvent&) const = default;
};

// gtest finds PrintTo by argument-dependent lookup, so failed comparisons show each event as its
// type, position and mask rather than raw bytes.
void PrintTo(const QueuedEvent& event, std::ostream* out) {
    *out << "{type " << event.type << ", " << event.x << ", " << event.y << ", mask "
         << event.buttonMask << "}";
}

// Builders of expected events; a move always carries mask 0.
QueuedEvent move(double x, double y) {
    return {MOUSE_EVENT_MOVE, x, y, 0};
}
QueuedEvent down(double x, double y, std::int32_t mask) {
    return {MOUSE_EVENT_DOWN, x, y, mask};
}
QueuedEvent up(double x, double y, std::int32_t mask) {
    return {MOUSE_EVENT_UP, x, y, mask};
}

// Empties the ring: the loop goes on while get_event answers 1 and stops at the first other
// answer, so the result is all that was queued at that moment, in the order the library hands it
// out.
std::vector<QueuedEvent> takeAllEvents() {
    std::vector<QueuedEvent> events;
    QueuedEvent event{};
    while (cursorwatch_get_event(&event.type, &event.x, &event.y, &event.buttonMask) == 1) {
        events.push_back(event);
    }
    return events;
}

// getline splits on newlines and yields no empty last line after a final newline, so "a\nb\n"
// gives two lines.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// Time enough for any event on a loaded machine; without a fault events arrive
// within a millisecond or two.
constexpr auto kArrivalDeadline = std::chrono::seconds(3);

// The input is flushed on each 1 ms turn, so anything still buffered keeps going out; done is
// asked once more after the loop, and in takeArrivingEvents each asking takes events off the ring,
// so that last one can only add events.
bool waitUntil(MouseInputDriver& input, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kArrivalDeadline;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        input.flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// Each expected line is a regular expression matched against the whole line.
void expectLinesMatch(const std::vector<std::string>& lines,
                      const std::vector<std::string>& expected) {
    // The count is checked first, so a missing or extra line fails with the whole list printed
    // before any line is matched.
    ASSERT_EQ(lines.size(), expected.size()) << ::testing::PrintToString(lines);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(std::regex_match(lines[i], std::regex(expected[i])))
            << "line " << i << ": " << lines[i] << "\nexpected: " << expected[i];
    }
}

class MouseTracking : public ::testing::Test {
  protected:
    void SetUp() override {
        _input = makeMouseInputDriver();
        // A platform that cannot send input here skips every test with its reason instead of
        // failing.
        if (const std::string reason = _input->unavailableReason(); !reason.empty()) {
            GTEST_SKIP() << reason;
        }
        cursorwatch_dispose();  // every test begins with the library uninitialised
    }
    // Disposing again leaves the library uninitialised for the next test even when an ASSERT ended
    // this one early.
    void TearDown() override { cursorwatch_dispose(); }

    // Starts tracking with the pointer resting away from where the test moves it.
    void startTracking() {
        _input->moveTo(5, 5);
        _input->settle();  // not to be recorded
        // Init must come before start; start before init answers CURSORWATCH_ERR_NOT_INITIALIZED,
        // as the wrong-state test checks.
        ASSERT_EQ(cursorwatch_init(), CURSORWATCH_OK);
        ASSERT_EQ(cursorwatch_start_tracking(), CURSORWATCH_OK);
    }

    // Takes events off the ring while tracking runs, as the host's poll does,
    // until `count` have arrived or the deadline has passed; the input was only
    // flushed, so nothing but the library itself brings them in.
    std::vector<QueuedEvent> takeArrivingEvents(std::size_t count) {
        _input->flush();
        std::vector<QueuedEvent> events;
        waitUntil(*_input, [&] {
            // Events from each poll are appended, so several polls can make up the count, and more
            // than count come back when they arrive together.
            for (const QueuedEvent& event : takeAllEvents()) events.push_back(event);
            return events.size() >= count;
        });
        return events;
    }

    std::unique_ptr<MouseInputDriver> _input;
};

TEST_F(MouseTracking, CallsInTheWrongStateAnswerTheirCodeAndText) {
    struct Step {
        const char* what;
        std::function<std::int32_t()> call;
        std::int32_t code;
        const char* error;
    };
    // The steps run as one sequence, each on the state the earlier ones left: "init again" still
    // answers OK, and "start after dispose" shows dispose returns the library to its state before
    // init.
    const std::vector<Step> steps = {
        {"start before init", cursorwatch_start_tracking, CURSORWATCH_ERR_NOT_INITIALIZED,
         "Not initialized"},
        {"stop before init", cursorwatch_stop_tracking, CURSORWATCH_ERR_NOT_INITIALIZED,
         "Not initialized"},
        {"init", cursorwatch_init, CURSORWATCH_OK, "No error"},
        {"init again", cursorwatch_init, CURSORWATCH_OK, "No error"},
        {"stop while not tracking", cursorwatch_stop_tracking, CURSORWATCH_ERR_NOT_TRACKING,
         "Not tracking"},
        {"start", cursorwatch_start_tracking, CURSORWATCH_OK, "No error"},
        {"start while tracking", cursorwatch_start_tracking, CURSORWATCH_ERR_ALREADY_TRACKING,
         "Already tracking"},
        {"stop", cursorwatch_stop_tracking, CURSORWATCH_OK, "No error"},
        {"stop again", cursorwatch_stop_tracking, CURSORWATCH_ERR_NOT_TRACKING, "Not tracking"},
        {"start after dispose",
         [] {
             cursorwatch_dispose();
             return cursorwatch_start_tracking();
         },
         CURSORWATCH_ERR_NOT_INITIALIZED, "Not initialized"},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(step.call(), step.code) << step.what;
        // The error text must follow the last call's code, including "No error" after a success.
        EXPECT_STREQ(cursorwatch_get_error(), step.error) << step.what;
    }
}

TEST_F(MouseTracking, InitPrintsItsLinesAndTheSecondInitSaysSo) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(cursorwatch_init(), CURSORWATCH_OK);
    EXPECT_EQ(cursorwatch_init(), CURSORWATCH_OK);
    // The lock is printed as a name and a hexadecimal address that changes between runs, so it is
    // matched by pattern; the two address lines need not show the same address.
    const std::string lock = R"(mouse\.Spinlock@[0-9a-f]+)";
    expectLinesMatch(linesOf(::testing::internal::GetCapturedStderr()),
                     {
                         R"(\[Native\] cursorwatch_init\(\) ENTRY)",
                         R"(\[Native\] queue_lock address: )" + lock,
                         R"(\[Native\] is_initialized: false)",
                         R"(\[Native\] Spinlock initialized at address: )" + lock,
                         R"(\[Native\] Set is_initialized = true)",
                         R"(\[Native\] cursorwatch_init\(\) returning CURSORWATCH_OK)",
                         R"(\[Native\] cursorwatch_init\(\) ENTRY)",
                         R"(\[Native\] queue_lock address: )" + lock,
                         R"(\[Native\] is_initialized: true)",
                         R"(\[Native\] Already initialized, returning OK)",
                     });
}

TEST_F(MouseTracking, StartAndStopPrintTheirLinesInOrder) {
    // Init runs before the capture, so only the lines of start and stop are compared.
    ASSERT_EQ(cursorwatch_init(), CURSORWATCH_OK);
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(cursorwatch_start_tracking(), CURSORWATCH_OK);
    ASSERT_EQ(cursorwatch_stop_tracking(), CURSORWATCH_OK);
    const std::vector<std::string> lines = linesOf(::testing::internal::GetCapturedStderr());

    std::vector<std::string> expected = {
        R"(\[Native\] cursorwatch_start_tracking\(\) ENTRY)",
        R"(\[Native\] queue_lock address: mouse\.Spinlock@[0-9a-f]+)",
        R"(\[Native\] is_initialized: true, is_tracking: false)",
        R"(\[Native\] About to acquire spinlock\.\.\.)",
        R"(\[Native\] Spinlock acquired)",
        R"(\[Native\] Initialization check passed)",
        R"(\[Native\] Tracking check passed)",
        R"(\[Native\] Clearing event queue\.\.\.)",
        R"(\[Native\] Event queue cleared)",
    };
    // The lines printed while the hook is installed differ per platform, so the driver supplies
    // them as patterns, one per line, placed before the shared success line.
    const std::vector<std::string> hookLines = linesOf(_input->hookInstallLinesPattern());
    expected.insert(expected.end(), hookLines.begin(), hookLines.end());
    expected.insert(expected.end(),
                    {
                        R"(\[Native\] Hook installed successfully)",
                        R"(\[Native\] Releasing spinlock\.\.\.)",
                        R"(\[Native\] cursorwatch_start_tracking\(\) returning CURSORWATCH_OK)",
                        R"(\[Native\] cursorwatch_stop_tracking\(\) ENTRY)",
                        R"(\[Native\] Spinlock acquired)",
                        R"(\[Native\] Initialization check passed)",
                        R"(\[Native\] Tracking check passed)",
                        R"(\[Native\] Unhooking mouse hook\.\.\.)",
                        R"(\[Native\] Mouse hook unhooked)",
                        R"(\[Native\] Releasing spinlock\.\.\.)",
                        R"(\[Native\] cursorwatch_stop_tracking\(\) returning CURSORWATCH_OK)",
                    });
    expectLinesMatch(lines, expected);
}

TEST_F(MouseTracking, MovesAndClicksArriveInOrderAndTheWheelDoesNot) {
    startTracking();
    _input->moveTo(100, 200);
    _input->press(MouseButton::left);
    _input->moveTo(110, 210);  // a move with a button held carries no mask
    _input->release(MouseButton::left);
    _input->press(MouseButton::right);
    _input->release(MouseButton::right);
    _input->press(MouseButton::middle);
    _input->release(MouseButton::middle);
    // The wheel comes between the middle release and the last move and must add nothing to the
    // sequence.
    _input->scrollWheel();
    _input->moveTo(120, 220);

    // Each press and release carries the position of the move before it and that button's own
    // mask.
    const std::vector<QueuedEvent> expected = {
        move(100, 200),
        down(100, 200, MOUSE_BUTTON_LEFT),
        move(110, 210),
        up(110, 210, MOUSE_BUTTON_LEFT),
        down(110, 210, MOUSE_BUTTON_RIGHT),
        up(110, 210, MOUSE_BUTTON_RIGHT),
        down(110, 210, MOUSE_BUTTON_MIDDLE),
        up(110, 210, MOUSE_BUTTON_MIDDLE),
        move(120, 220),
    };
    // Waits for the nine expected events or the deadline; a missing, extra or reordered event
    // fails the comparison.
    EXPECT_EQ(takeArrivingEvents(expected.size()), expected);
    EXPECT_EQ(cursorwatch_stop_tracking(), CURSORWATCH_OK);
    // Stopping itself queues nothing, and every event was already taken.
    EXPECT_EQ(takeAllEvents(), std::vector<QueuedEvent>{});
}

// The last event of a burst, such as the release that ends a stroke, arrives
// with no other input or traffic after it.
TEST_F(MouseTracking, EachEventArrivesOnItsOwn) {
    startTracking();
    // Each step sends one input and waits for its single event before the next input, so no later
    // input can carry an earlier event in.
    const std::vector<std::pair<std::function<void()>, QueuedEvent>> steps = {
        {[&] { _input->moveTo(80, 90); }, move(80, 90)},
        {[&] { _input->press(MouseButton::left); }, down(80, 90, MOUSE_BUTTON_LEFT)},
        {[&] { _input->moveTo(85, 95); }, move(85, 95)},
        {[&] { _input->release(MouseButton::left); }, up(85, 95, MOUSE_BUTTON_LEFT)},
    };
    for (const auto& [input, expected] : steps) {
        input();
        EXPECT_EQ(takeArrivingEvents(1), std::vector<QueuedEvent>{expected});
    }
    EXPECT_EQ(cursorwatch_stop_tracking(), CURSORWATCH_OK);
}

TEST_F(MouseTracking, AFullRingKeepsTheOldest99Events) {
    startTracking();
    // 150 moves, with x from 11 to 160, sent in one burst.
    for (int i = 1; i <= 150; ++i) _input->moveTo(10 + i, 300);
    _input->flush();
    // At least one event has arrived, so tracking has begun to fill the ring.
    ASSERT_TRUE(waitUntil(*_input, [] { return cursorwatch_has_event() == 1; }));
    _input->settle();  // all 150 handled, so stopping sees the ones the ring dropped

    EXPECT_EQ(cursorwatch_stop_tracking(), CURSORWATCH_OK);
    const std::vector<QueuedEvent> events = takeAllEvents();
    // The first 99 moves remain, x from 11 to 109, and moves 100 to 150 are the ones dropped.
    ASSERT_EQ(events.size(), 99u);
    for (int i = 1; i <= 99; ++i) EXPECT_EQ(events[i - 1], move(10 + i, 300)) << i;

    // Sentinel values: an empty ring must answer 0 from both calls and leave all four outputs
    // untouched.
    std::int32_t type = -7;
    double x = -7;
    double y = -7;
    std::int32_t mask = -7;
    EXPECT_EQ(cursorwatch_has_event(), 0);
    EXPECT_EQ(cursorwatch_get_event(&type, &x, &y, &mask), 0);
    EXPECT_EQ(std::make_tuple(type, x, y, mask), std::make_tuple(-7, -7.0, -7.0, -7));
}

TEST_F(MouseTracking, EventsOutliveStopUntilTheNextStart) {
    startTracking();
    _input->moveTo(40, 50);
    _input->flush();
    ASSERT_TRUE(waitUntil(*_input, [] { return cursorwatch_has_event() == 1; }));
    ASSERT_EQ(cursorwatch_stop_tracking(), CURSORWATCH_OK);
    // Stopping leaves the queued event in place for the host to read.
    EXPECT_EQ(cursorwatch_has_event(), 1);

    ASSERT_EQ(cursorwatch_start_tracking(), CURSORWATCH_OK);
    // Starting again clears what the earlier tracking left.
    EXPECT_EQ(cursorwatch_has_event(), 0);
    _input->moveTo(60, 70);
    EXPECT_EQ(takeArrivingEvents(1), std::vector<QueuedEvent>{move(60, 70)});
    EXPECT_EQ(cursorwatch_stop_tracking(), CURSORWATCH_OK);
}

// The host's wake-up, called from wherever the hook runs when an event lands in
// an empty ring.
TEST_F(MouseTracking, AnEventArrivingInAnEmptyRingCallsTheHost) {
    // Statics, because the callback is a lambda without captures that must still reach the count;
    // atomic because the library calls it from wherever its hook runs.
    static std::atomic<int> calls{0};
    static int context = 0;
    calls = 0;
    cursorwatch_set_event_callback(
        [](void* given) {
            // Counts only calls that pass back the context given at registration.
            if (given == &context) ++calls;
        },
        &context);
    startTracking();
    for (int i = 1; i <= 2; ++i) {
        _input->moveTo(30 + i, 40);
        _input->flush();
        // Each move lands in an empty ring, because the event before it was taken, so the calls go
        // up by exactly one per move.
        ASSERT_TRUE(waitUntil(*_input, [&] { return calls == i; })) << i;
        EXPECT_EQ(takeAllEvents(), std::vector<QueuedEvent>{move(30 + i, 40)});
    }

    // Null unregisters the callback: the next event is still queued, but calls stays at 2.
    cursorwatch_set_event_callback(nullptr, nullptr);
    _input->moveTo(33, 43);
    ASSERT_EQ(takeArrivingEvents(1), std::vector<QueuedEvent>{move(33, 43)});
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(cursorwatch_stop_tracking(), CURSORWATCH_OK);
}

// A host drops what came before a press of its own without stopping tracking:
// queued events, and those still on their way, up to the press's time stamp.
TEST_F(MouseTracking, DiscardingUpToATimeKeepsTrackingAndLaterEvents) {
    startTracking();
    _input->moveTo(20, 20);
    _input->flush();
    ASSERT_TRUE(waitUntil(*_input, [] { return cursorwatch_has_event() == 1; }));
    _input->moveTo(21, 21);  // maybe queued, maybe still on its way
    // The clock is read after the move to 21,21 was sent, so that move's time stamp is at or
    // before pressTime and it is discarded whether already queued or still on its way, along with
    // 20,20.
    const std::uint32_t pressTime = _input->eventClockNow();
    cursorwatch_discard_events_until(pressTime);
    // Later input must carry a later time stamp.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));

    _input->moveTo(22, 22);
    // Only the later move arrives, and without a new start, so tracking was never stopped.
    EXPECT_EQ(takeArrivingEvents(1), std::vector<QueuedEvent>{move(22, 22)});
    EXPECT_EQ(cursorwatch_stop_tracking(), CURSORWATCH_OK);
}

}  // namespace
}  // namespace quorvel::testing
