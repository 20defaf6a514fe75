// The display-list library on X11, against a private Xorg server of the rig whose
// second display the tests switch on and off (so other tests on the shared display
// are not disturbed).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "eventually.h"
#include "private_x_server.h"
#include "screenroster.h"

namespace {

using namespace std::chrono_literals;

// The fields of a display record the tests compare, with defaulted equality so whole lists compare
// in order; primary holds the record's is_primary value, 1 or 0.
struct Geometry {
    int32_t x, y, width, height, primary;
    bool operator==(const Geometry&) const = default;
};

// Keeps the records' order, so comparing with {kFirst, kSecond} also checks which display came
// first; ids and scale are dropped and checked on their own.
std::vector<Geometry> geometry(const std::vector<display_info_t>& records) {
    std::vector<Geometry> result;
    for (const display_info_t& r : records)
        result.push_back({r.x, r.y, r.width, r.height, r.is_primary});
    return result;
}

// The threads of this process: the library's worker is one while it runs.
std::size_t threadCount() {
    // Each entry under /proc/self/task is one thread of this process, so the entry count is the
    // thread count.
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

// The layout the tests expect when both displays are on: the second starts at x 1920, where the
// 1920-wide first ends, and only the first is primary.
const Geometry kFirst{0, 0, 1920, 1080, 1};
const Geometry kSecond{1920, 0, 1024, 768, 0};

// What the callback saw, copied inside the call.
class CallbackLog {
  public:
    // The records pointer is only used inside the call, so the list is copied while the lock is
    // held; the calling thread is kept so a test can check that callbacks run off the test's
    // thread. The waiters are woken after the lock is released.
    static void record(const display_info_t* records, int32_t count) {
        CallbackLog& log = instance();
        {
            std::lock_guard lock(log._mutex);
            log._calls.emplace_back(records, records + count);
            log._threads.push_back(std::this_thread::get_id());
        }
        log._changed.notify_all();
    }
    static CallbackLog& instance() {
        // One log for the whole program: the callback is a plain function pointer with no user
        // data to reach a per-test object.
        static CallbackLog log;
        return log;
    }

    void clear() {
        std::lock_guard lock(_mutex);
        _calls.clear();
        _threads.clear();
    }
    // The first list that came with the given geometry, if one comes within 5 s.
    std::vector<display_info_t> waitFor(const std::vector<Geometry>& expected) {
        std::unique_lock lock(_mutex);
        std::vector<display_info_t> found;
        // The predicate scans every list recorded so far, not only the latest, so a matching list
        // followed by others still counts; on timeout found stays empty, and the callers' size
        // checks fail instead of hanging.
        _changed.wait_for(lock, 5s, [&] {
            for (const auto& call : _calls) {
                if (geometry(call) == expected) {
                    found = call;
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    std::size_t size() {
        std::lock_guard lock(_mutex);
        return _calls.size();
    }
    std::vector<std::thread::id> threads() {
        std::lock_guard lock(_mutex);
        return _threads;
    }

  private:
    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<std::vector<display_info_t>> _calls;
    std::vector<std::thread::id> _threads;
};

class ScreenrosterX11Test : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Without DISPLAY no server starts and _rig stays null, which SetUp turns into a skip.
        // DISPLAY is pointed at the private server before any library call, and the thread count
        // is taken before the first screenroster_init as the baseline for workerEnded.
        if (!std::getenv("DISPLAY")) return;
        _rig = new quorvel::testing::PrivateXServer();
        setenv("DISPLAY", _rig->display().c_str(), 1);
        _threadsWithoutWorker = threadCount();
    }
    static void TearDownTestSuite() {
        if (_rig == nullptr) return;
        // The library is shut down only here, once for the suite; TearDown leaves it running.
        screenroster_shutdown();
        // The worker closes its connection before the server goes.
        EXPECT_TRUE(workerEnded());
        // Deleting the rig runs the rig's stop command, which is why the worker must be gone
        // first.
        delete _rig;
        _rig = nullptr;
    }

    void SetUp() override {
        if (_rig == nullptr) GTEST_SKIP() << "DISPLAY is not set: no X server for these tests";
        if (!_rig->hasTwoDisplays()) {
            GTEST_SKIP() << "the rig could not start Xorg with the dummy driver: "
                         << _rig->startOutput();
        }
        // The log is cleared before the callback is set, so each test sees no list recorded for an
        // earlier test.
        ASSERT_EQ(screenroster_init(), SCREENROSTER_OK);
        CallbackLog::instance().clear();
        screenroster_set_callback(&CallbackLog::record);
    }
    void TearDown() override {
        if (IsSkipped()) return;
        // Puts back DUMMY0 as primary and the second display on, the state kFirst and kSecond
        // describe, whatever the test changed; the callback is removed only after these changes
        // are made.
        xrandr("--output DUMMY0 --primary");
        _rig->setSecondDisplay(true);
        screenroster_set_callback(nullptr);
    }

    // The worker's thread, which ends once it has closed its connection, is gone.
    static bool workerEnded() {
        return quorvel::testing::eventually([] { return threadCount() == _threadsWithoutWorker; });
    }

    // 2>&1 folds xrandr's error text into run's output.
    static void xrandr(const std::string& arguments) { _rig->run("xrandr " + arguments + " 2>&1"); }
    static void xrdb(const std::string& resources) {
        // -merge adds the resource to the server's existing ones instead of replacing them, and
        // -nocpp skips the preprocessor.
        _rig->run("echo '" + resources + "' | xrdb -nocpp -merge 2>&1");
    }

    static std::vector<display_info_t> currentDisplays() {
        // The buffer holds SCREENROSTER_MAX_DISPLAYS records and count starts at that capacity;
        // the library writes back how many it filled, and the vector is cut to that count.
        std::vector<display_info_t> records(SCREENROSTER_MAX_DISPLAYS);
        int32_t count = SCREENROSTER_MAX_DISPLAYS;
        EXPECT_EQ(screenroster_get_displays(records.data(), &count), SCREENROSTER_OK);
        records.resize(static_cast<std::size_t>(count));
        return records;
    }

    static inline quorvel::testing::PrivateXServer* _rig = nullptr;
    static inline std::size_t _threadsWithoutWorker = 0;
};

TEST_F(ScreenrosterX11Test, AddingAndRemovingASecondDisplayCallsBackWithTheList) {
    // The list is read directly first, before any change, then each change is checked through the
    // callback.
    EXPECT_EQ(geometry(currentDisplays()), (std::vector{kFirst, kSecond}));

    _rig->setSecondDisplay(false);
    const auto one = CallbackLog::instance().waitFor({kFirst});
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].id, 0);

    _rig->setSecondDisplay(true);
    const auto two = CallbackLog::instance().waitFor({kFirst, kSecond});
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].id, 0);
    EXPECT_EQ(two[1].id, 1);
    EXPECT_EQ(geometry(currentDisplays()), (std::vector{kFirst, kSecond}));
    // Every recorded call ran on a thread other than the test's own.
    for (const std::thread::id thread : CallbackLog::instance().threads()) {
        EXPECT_NE(thread, std::this_thread::get_id());
    }
}

// RandR lists the primary monitor first, so ids follow the enumeration, not the
// physical display.
TEST_F(ScreenrosterX11Test, APrimaryDisplayIsAlwaysChosen) {
    struct Case {
        const char* change;
        std::vector<Geometry> expected;
    };
    const Geometry firstPlain{0, 0, 1920, 1080, 0};
    const Geometry secondPrimary{1920, 0, 1024, 768, 1};
    // The first case makes DUMMY1 primary and expects it listed first with id 0; the second
    // removes every primary mark and expects the first display marked primary. Each case clears
    // the log so waitFor cannot match a list from the case before.
    for (const Case& c : {Case{"--output DUMMY1 --primary", {secondPrimary, firstPlain}},
                          Case{"--noprimary", {kFirst, kSecond}}}) {
        CallbackLog::instance().clear();
        xrandr(c.change);
        const auto displays = CallbackLog::instance().waitFor(c.expected);
        ASSERT_EQ(displays.size(), 2u) << c.change;
        EXPECT_EQ(displays[0].id, 0);
        EXPECT_EQ(displays[1].id, 1);
    }
}

TEST_F(ScreenrosterX11Test, ScaleFollowsTheXftDpiResource) {
    // 120 dpi over the usual 96 gives 1.25; the last case sets 96 back, leaving the resource as
    // the other tests expect.
    for (const auto& [dpi, scale] : {std::pair{"120", 1.25}, std::pair{"96", 1.0}}) {
        xrdb(std::string("Xft.dpi: ") + dpi);
        CallbackLog::instance().clear();
        // A resource change alters no display, so the test asks the library to read the list
        // again.
        screenroster_refresh();
        const auto displays = CallbackLog::instance().waitFor({kFirst, kSecond});
        ASSERT_EQ(displays.size(), 2u) << "dpi " << dpi;
        for (const display_info_t& display : displays) EXPECT_EQ(display.scale_factor, scale);
    }
}

// A monitor defined on an output changes no RandR output or CRTC, only the monitor
// list and the root window's configuration; a dock that re-tiles one output does
// the same.
TEST_F(ScreenrosterX11Test, AMonitorOnlyChangeCallsBackWithTheNewList) {
    // Not marked primary by xrandr: the library makes the first display primary.
    const Geometry leftHalf{0, 0, 960, 1080, 1};
    // Defines a monitor 960 by 1080 pixels at 0,0 on DUMMY0, the left half of the first display.
    xrandr("--setmonitor left-half 960/254x1080/286+0+0 DUMMY0");
    EXPECT_EQ(CallbackLog::instance().waitFor({leftHalf, kSecond}).size(), 2u);
    EXPECT_EQ(geometry(currentDisplays()), (std::vector{leftHalf, kSecond}));

    // Deleting the monitor brings back DUMMY0's full 1920x1080 entry.
    xrandr("--delmonitor left-half");
    EXPECT_EQ(CallbackLog::instance().waitFor({kFirst, kSecond}).size(), 2u);
}

TEST_F(ScreenrosterX11Test, TheListIsThereAsSoonAsInitReturns) {
    // The list is read right after init with no wait or callback, so init must have enumerated
    // before returning; both displays are on here, so count is 2.
    screenroster_shutdown();
    ASSERT_EQ(screenroster_init(), SCREENROSTER_OK);
    display_info_t records[SCREENROSTER_MAX_DISPLAYS];
    int32_t count = SCREENROSTER_MAX_DISPLAYS;
    ASSERT_EQ(screenroster_get_displays(records, &count), SCREENROSTER_OK);
    EXPECT_EQ(count, 2);
}

TEST_F(ScreenrosterX11Test, AfterShutdownNothingIsCalledAndInitWatchesAgain) {
    // Waiting for the worker to exit first means any call after this point comes from a running
    // library; the callback is still set from SetUp, so shutdown alone must stop calls.
    screenroster_shutdown();
    ASSERT_TRUE(workerEnded());
    _rig->setSecondDisplay(false);
    EXPECT_EQ(CallbackLog::instance().size(), 0u);

    // After the second init the list already shows one display, and the callback is set again
    // before the display comes back.
    ASSERT_EQ(screenroster_init(), SCREENROSTER_OK);
    EXPECT_EQ(geometry(currentDisplays()), (std::vector{kFirst}));
    screenroster_set_callback(&CallbackLog::record);
    _rig->setSecondDisplay(true);
    EXPECT_EQ(CallbackLog::instance().waitFor({kFirst, kSecond}).size(), 2u);
}

}  // namespace
