// What every platform's cursorwatch library must do, driven by that platform's
// own input: status codes and texts, log lines, the queued event sequence and the ring.
#include <gtest/gtest.h>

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

struct QueuedEvent {
    std::int32_t type;
    double x;
    double y;
    std::int32_t buttonMask;
    bool operator==(const QueuedEvent&) const = default;
};

void PrintTo(const QueuedEvent& event, std::ostream* out) {
    *out << "{type " << event.type << ", " << event.x << ", " << event.y << ", mask "
         << event.buttonMask << "}";
}

QueuedEvent move(double x, double y) {
    return {MOUSE_EVENT_MOVE, x, y, 0};
}
QueuedEvent down(double x, double y, std::int32_t mask) {
    return {MOUSE_EVENT_DOWN, x, y, mask};
}
QueuedEvent up(double x, double y, std::int32_t mask) {
    return {MOUSE_EVENT_UP, x, y, mask};
}

std::vector<QueuedEvent> takeAllEvents() {
    std::vector<QueuedEvent> events;
    QueuedEvent event{};
    while (cursorwatch_get_event(&event.type, &event.x, &event.y, &event.buttonMask) == 1) {
        events.push_back(event);
    }
    return events;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// Each expected line is a regular expression matched against the whole line.
void expectLinesMatch(const std::vector<std::string>& lines,
                      const std::vector<std::string>& expected) {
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
        if (const std::string reason = _input->unavailableReason(); !reason.empty()) {
            GTEST_SKIP() << reason;
        }
        cursorwatch_dispose();  // every test begins with the library uninitialised
    }
    void TearDown() override { cursorwatch_dispose(); }

    // Starts tracking with the pointer resting away from where the test moves it.
    void startTracking() {
        _input->moveTo(5, 5);
        _input->flush();
        ASSERT_EQ(cursorwatch_init(), CURSORWATCH_OK);
        ASSERT_EQ(cursorwatch_start_tracking(), CURSORWATCH_OK);
    }

    // Every event the input produced, read after tracking stopped.
    std::vector<QueuedEvent> stopAndTakeEvents() {
        _input->flush();
        EXPECT_EQ(cursorwatch_stop_tracking(), CURSORWATCH_OK);
        return takeAllEvents();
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
        EXPECT_STREQ(cursorwatch_get_error(), step.error) << step.what;
    }
}

TEST_F(MouseTracking, InitPrintsItsLinesAndTheSecondInitSaysSo) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(cursorwatch_init(), CURSORWATCH_OK);
    EXPECT_EQ(cursorwatch_init(), CURSORWATCH_OK);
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

TEST_F(MouseTracking, MovesAndClicksAreQueuedInOrderAndTheWheelIsNot) {
    startTracking();
    _input->moveTo(100, 200);
    _input->press(MouseButton::left);
    _input->moveTo(110, 210);  // a move with a button held carries no mask
    _input->release(MouseButton::left);
    _input->press(MouseButton::right);
    _input->release(MouseButton::right);
    _input->press(MouseButton::middle);
    _input->release(MouseButton::middle);
    _input->scrollWheel();
    _input->moveTo(120, 220);

    EXPECT_EQ(stopAndTakeEvents(), (std::vector<QueuedEvent>{
                                       move(100, 200),
                                       down(100, 200, MOUSE_BUTTON_LEFT),
                                       move(110, 210),
                                       up(110, 210, MOUSE_BUTTON_LEFT),
                                       down(110, 210, MOUSE_BUTTON_RIGHT),
                                       up(110, 210, MOUSE_BUTTON_RIGHT),
                                       down(110, 210, MOUSE_BUTTON_MIDDLE),
                                       up(110, 210, MOUSE_BUTTON_MIDDLE),
                                       move(120, 220),
                                   }));
}

TEST_F(MouseTracking, AFullRingKeepsTheOldest99Events) {
    startTracking();
    for (int i = 1; i <= 150; ++i) _input->moveTo(10 + i, 300);

    const std::vector<QueuedEvent> events = stopAndTakeEvents();
    ASSERT_EQ(events.size(), 99u);
    for (int i = 1; i <= 99; ++i) EXPECT_EQ(events[i - 1], move(10 + i, 300)) << i;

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
    ASSERT_EQ(cursorwatch_stop_tracking(), CURSORWATCH_OK);
    EXPECT_EQ(cursorwatch_has_event(), 1);

    ASSERT_EQ(cursorwatch_start_tracking(), CURSORWATCH_OK);
    EXPECT_EQ(cursorwatch_has_event(), 0);
    _input->moveTo(60, 70);
    EXPECT_EQ(stopAndTakeEvents(), std::vector<QueuedEvent>{move(60, 70)});
}

TEST_F(MouseTracking, EventsCanBeReadWhileTracking) {
    startTracking();
    _input->moveTo(80, 90);
    for (int tries = 0; tries < 500 && cursorwatch_has_event() == 0; ++tries) {
        _input->flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(takeAllEvents(), std::vector<QueuedEvent>{move(80, 90)});
    EXPECT_EQ(cursorwatch_stop_tracking(), CURSORWATCH_OK);
}

}  // namespace
}  // namespace quorvel::testing
