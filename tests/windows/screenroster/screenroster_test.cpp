// The display-list library under Wine: its worker window, its records, and the
// callbacks that refreshes and display-change broadcasts bring.
#include "screenroster.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

#include "../../support/eventually.h"

namespace {

using quorvel::testing::eventually;

// Generous: a loaded machine under Wine takes seconds for what is normally quick.
constexpr std::chrono::seconds kEventWait{20};
// How long a "nothing more happens" check waits before looking once.
constexpr DWORD kQuietWaitMs = 300;

// Top-level windows of this process with the library's class.
std::vector<HWND> workerWindows() {
    // EnumWindows visits only top-level windows, so a message-only worker window would not be
    // found here.
    std::vector<HWND> found;
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            // The class name is read into 64 characters, enough for the library's class name;
            // longer names are truncated and cannot match.
            wchar_t className[64] = {};
            GetClassNameW(window, className, 64);
            if (process == GetCurrentProcessId() &&
                lstrcmpW(className, L"ScreenrosterClass") == 0) {
                reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// What the platform does after a display-settings change: send WM_DISPLAYCHANGE to
// every top-level window. Kept to this process's windows so that programs of other
// tests sharing the Wine session are left alone.
void broadcastDisplayChange() {
    // The lParam packs the primary screen's width and height as WM_DISPLAYCHANGE expects; the
    // wParam of 32 is the bits per pixel.
    const LPARAM size = MAKELPARAM(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            if (process == GetCurrentProcessId()) {
                // SMTO_ABORTIFHUNG with a 5 s limit keeps a hung window from blocking the
                // broadcast.
                SendMessageTimeoutW(window, WM_DISPLAYCHANGE, 32, param, SMTO_ABORTIFHUNG, 5000,
                                    nullptr);
            }
            return TRUE;
        },
        size);
}

bool waitForWorkerWindows(std::size_t count) {
    // Waits for an exact count, so 0 confirms a worker has ended.
    return eventually([count] { return workerWindows().size() == count; }, kEventWait);
}

// For what must not happen: true when the condition still holds after a while.
bool holdsAfterAWhile(const std::function<bool()>& condition) {
    // Sleeps first and checks once, so a condition that only later becomes false is still caught
    // if it breaks within the wait.
    Sleep(kQuietWaitMs);
    return condition();
}

// What the callback saw, copied inside the call as a host must.
struct CallbackLog {
    // Guards calls and threads, which the worker's callback writes and the test reads.
    std::mutex mutex;
    std::vector<std::vector<display_info_t>> calls;
    std::vector<DWORD> threads;

    void reset() {
        std::lock_guard lock(mutex);
        calls.clear();
        threads.clear();
    }
    std::size_t size() {
        std::lock_guard lock(mutex);
        return calls.size();
    }
    // At least count calls; staysAt checks for exactly count.
    bool waitForCalls(std::size_t count) {
        return eventually([this, count] { return size() >= count; }, kEventWait);
    }
    // True when no further call arrives for a while.
    bool staysAt(std::size_t count) {
        return holdsAfterAWhile([this, count] { return size() == count; });
    }
};

// Global, since the callback is a plain function pointer with no context argument.
CallbackLog g_log;

void recordCall(const display_info_t* records, int32_t count) {
    std::lock_guard lock(g_log.mutex);
    // The records are copied during the call into a vector built from the range records to records
    // + count.
    g_log.calls.emplace_back(records, records + count);
    g_log.threads.push_back(GetCurrentThreadId());
}

std::vector<display_info_t> currentDisplays() {
    // Room for SCREENROSTER_MAX_DISPLAYS records; count goes in as the room and comes back as the
    // total, to which the vector is then cut.
    std::vector<display_info_t> records(SCREENROSTER_MAX_DISPLAYS);
    int32_t count = SCREENROSTER_MAX_DISPLAYS;
    EXPECT_EQ(screenroster_get_displays(records.data(), &count), SCREENROSTER_OK);
    records.resize(static_cast<std::size_t>(count));
    return records;
}

bool sameRecords(const std::vector<display_info_t>& a, const std::vector<display_info_t>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Records are compared byte for byte, all fields at once.
        if (memcmp(&a[i], &b[i], sizeof(display_info_t)) != 0) return false;
    }
    return true;
}

class ScreenrosterTest : public ::testing::Test {
  protected:
    // Each test starts with an empty log.
    void SetUp() override { g_log.reset(); }
    void TearDown() override {
        // After each test the worker must be gone, so the next test starts without one.
        screenroster_shutdown();
        EXPECT_TRUE(waitForWorkerWindows(0)) << "the worker did not end after shutdown";
    }
};

TEST_F(ScreenrosterTest, ReportsEveryMonitorOfTheVirtualScreen) {
    ASSERT_EQ(screenroster_init(), SCREENROSTER_OK);
    const std::vector<display_info_t> displays = currentDisplays();

    // The number of records equals the platform's monitor count.
    ASSERT_EQ(displays.size(), static_cast<std::size_t>(GetSystemMetrics(SM_CMONITORS)));
    EXPECT_EQ(screenroster_get_display_count(), static_cast<int32_t>(displays.size()));
    int primaries = 0;
    for (std::size_t i = 0; i < displays.size(); ++i) {
        const display_info_t& display = displays[i];
        // Ids run 0, 1, 2 in list order.
        EXPECT_EQ(display.id, static_cast<int32_t>(i));
        EXPECT_GT(display.width, 0);
        EXPECT_GT(display.height, 0);
        EXPECT_EQ(display.scale_factor, 1.0);
        // is_primary is 1 or 0, and the one primary sits at the origin with the primary screen's
        // size.
        if (display.is_primary == 1) {
            ++primaries;
            EXPECT_EQ(display.x, 0);
            EXPECT_EQ(display.y, 0);
            EXPECT_EQ(display.width, GetSystemMetrics(SM_CXSCREEN));
            EXPECT_EQ(display.height, GetSystemMetrics(SM_CYSCREEN));
        } else {
            EXPECT_EQ(display.is_primary, 0);
        }
    }
    EXPECT_EQ(primaries, 1);
}

TEST_F(ScreenrosterTest, InitTwiceStartsOneHiddenTopLevelWindowOnItsOwnThread) {
    ASSERT_EQ(screenroster_init(), SCREENROSTER_OK);
    ASSERT_EQ(screenroster_init(), SCREENROSTER_OK);

    const std::vector<HWND> windows = workerWindows();
    ASSERT_EQ(windows.size(), 1u);
    const HWND window = windows.front();
    wchar_t title[64] = {};
    GetWindowTextW(window, title, 64);
    EXPECT_STREQ(title, L"Screenroster");
    EXPECT_FALSE(IsWindowVisible(window));
    // A message-only window would have the message window as its parent and would not get
    // broadcast WM_DISPLAYCHANGE, so the worker must be a plain top-level window.
    EXPECT_EQ(GetAncestor(window, GA_PARENT), GetDesktopWindow()) << "must not be message-only";
    EXPECT_NE(GetWindowThreadProcessId(window, nullptr), GetCurrentThreadId());
}

TEST_F(ScreenrosterTest, RefreshCallsBackOnTheWorkerThreadWithTheList) {
    ASSERT_EQ(screenroster_init(), SCREENROSTER_OK);
    // The callback is set after init; refresh below triggers its first call.
    screenroster_set_callback(recordCall);

    screenroster_refresh();

    ASSERT_TRUE(g_log.waitForCalls(1));
    // The lock is held while the log's first entry is read.
    std::lock_guard lock(g_log.mutex);
    EXPECT_TRUE(sameRecords(g_log.calls.front(), currentDisplays()));
    const std::vector<HWND> windows = workerWindows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(g_log.threads.front(), GetWindowThreadProcessId(windows.front(), nullptr));
    EXPECT_NE(g_log.threads.front(), GetCurrentThreadId());
}

TEST_F(ScreenrosterTest, EveryDisplayChangeBroadcastGivesOneCallback) {
    ASSERT_EQ(screenroster_init(), SCREENROSTER_OK);
    screenroster_set_callback(recordCall);

    constexpr int kChanges = 3;
    // Three broadcasts in a row; each one is sent synchronously to the worker.
    for (int i = 0; i < kChanges; ++i) broadcastDisplayChange();

    EXPECT_TRUE(g_log.waitForCalls(kChanges));
    // Exactly one callback per broadcast and no extra ones after.
    EXPECT_TRUE(g_log.staysAt(kChanges));
}

TEST_F(ScreenrosterTest, GetDisplaysCopiesNoMoreThanTheRoomGiven) {
    ASSERT_EQ(screenroster_init(), SCREENROSTER_OK);
    const int32_t total = screenroster_get_display_count();
    ASSERT_GE(total, 1);

    // Room 0 and room 1: at most room records are written, so out[room] must keep its 0xAB fill;
    // with room 1, out[0] is written and out[1] is not.
    for (const int32_t room : {0, 1}) {
        display_info_t out[2];
        memset(out, 0xAB, sizeof(out));
        const display_info_t untouched = out[1];
        int32_t count = room;
        ASSERT_EQ(screenroster_get_displays(out, &count), SCREENROSTER_OK);
        // count always comes back as the total, whatever the room.
        EXPECT_EQ(count, total) << "room " << room;
        EXPECT_EQ(memcmp(&out[room], &untouched, sizeof(display_info_t)), 0) << "room " << room;
    }
    int32_t count = 0;
    // A null buffer with room 0 is allowed and serves as a count query.
    EXPECT_EQ(screenroster_get_displays(nullptr, &count), SCREENROSTER_OK);
    EXPECT_EQ(count, total);
}

TEST_F(ScreenrosterTest, GetDisplaysRejectsBadArgumentsWithoutWriting) {
    display_info_t out;
    memset(&out, 0xAB, sizeof(out));
    const display_info_t untouched = out;
    struct Case {
        display_info_t* records;
        bool withCount;
        int32_t requested;
    };
    // Rejected: a negative count or INT32_MIN, a null buffer with room 1, or a missing count
    // pointer.
    for (const Case& c : {Case{&out, true, -1}, Case{&out, true, INT32_MIN}, Case{nullptr, true, 1},
                          Case{&out, false, 0}}) {
        int32_t count = c.requested;
        EXPECT_EQ(screenroster_get_displays(c.records, c.withCount ? &count : nullptr),
                  SCREENROSTER_ERROR_ARGUMENT)
            << "requested " << c.requested;
        // A rejected call writes to neither count nor the buffer.
        EXPECT_EQ(count, c.requested);
        EXPECT_EQ(memcmp(&out, &untouched, sizeof(out)), 0);
    }
}

TEST_F(ScreenrosterTest, CountBeforeInitStartsTheLibrary) {
    // Asking for the count before init starts the library, and with it one worker.
    EXPECT_EQ(screenroster_get_display_count(), GetSystemMetrics(SM_CMONITORS));
    EXPECT_EQ(workerWindows().size(), 1u);
}

TEST_F(ScreenrosterTest, AfterShutdownNothingIsCalledAndInitStartsANewWorker) {
    ASSERT_EQ(screenroster_init(), SCREENROSTER_OK);
    screenroster_set_callback(recordCall);
    // The first worker's handle, to show that a later init makes a new window.
    const HWND first = workerWindows().front();

    screenroster_shutdown();
    ASSERT_TRUE(waitForWorkerWindows(0));
    screenroster_refresh();
    broadcastDisplayChange();
    // After shutdown, neither refresh nor a broadcast may reach the callback.
    EXPECT_TRUE(g_log.staysAt(0));

    ASSERT_EQ(screenroster_init(), SCREENROSTER_OK);
    const std::vector<HWND> windows = workerWindows();
    ASSERT_EQ(windows.size(), 1u);
    // A new worker window, not the old one.
    EXPECT_NE(windows.front(), first);
    screenroster_refresh();
    // Shutdown also clears the callback, so it must be set again before any call arrives.
    EXPECT_TRUE(g_log.staysAt(0)) << "shutdown must have cleared the callback";
    screenroster_set_callback(recordCall);
    screenroster_refresh();
    EXPECT_TRUE(g_log.waitForCalls(1));
}

// A host frees what its callback touches right after shutdown; a callback still
// under way then would use freed memory.
std::atomic<bool> g_slowCallbackEntered{false};
// Set only after the callback's sleep ends, so it shows whether shutdown waited for the callback.
std::atomic<bool> g_slowCallbackFinished{false};
void slowCallback(const display_info_t*, int32_t) {
    g_slowCallbackEntered = true;
    Sleep(300);
    g_slowCallbackFinished = true;
}

TEST_F(ScreenrosterTest, ShutdownReturnsOnlyAfterACallbackUnderWayHasFinished) {
    ASSERT_EQ(screenroster_init(), SCREENROSTER_OK);
    screenroster_set_callback(slowCallback);
    screenroster_refresh();
    // Shutdown is called only once the callback is running.
    ASSERT_TRUE(eventually([] { return g_slowCallbackEntered.load(); }, kEventWait));

    screenroster_shutdown();

    // Read right after shutdown returns: a shutdown that did not wait would find it still false.
    EXPECT_TRUE(g_slowCallbackFinished);
}

// Holds (or refuses) the creation of the worker's window until the test lets it
// go, so that a start times out whatever the machine's speed.
std::atomic<bool> g_refuseCreation{false};
// Counts worker window creations the hook saw, including refused ones.
std::atomic<int> g_creationsSeen{0};
// Manual-reset event: a single SetEvent lets every held creation through, now and later.
HANDLE g_releaseCreation = nullptr;
// lpszClass may be an atom rather than a string; IS_INTRESOURCE keeps such values from being read
// as text.
bool isWorkerWindowClass(LPCWSTR className) {
    return !IS_INTRESOURCE(className) && lstrcmpW(className, L"ScreenrosterClass") == 0;
}
// The CBT hook runs on the creating thread during window creation. For the worker's class,
// returning nonzero refuses the creation, and otherwise the thread blocks until released.
LRESULT CALLBACK holdWorkerWindow(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND &&
        isWorkerWindowClass(reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs->lpszClass)) {
        ++g_creationsSeen;
        if (g_refuseCreation) return 1;
        WaitForSingleObject(g_releaseCreation, INFINITE);
    }
    // Windows of other classes, and released ones, go on to the next hook.
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// A hook for every thread, since the worker's is not known beforehand; windows
// of other classes pass straight on.
class HeldWorkerWindow {
  public:
    explicit HeldWorkerWindow(bool refuse) {
        // The globals are set before the hook is installed, so the first creation already sees
        // them.
        g_refuseCreation = refuse;
        g_creationsSeen = 0;
        g_releaseCreation = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        // Thread id 0 installs the hook for all threads in the desktop; the module handle is this
        // program's own.
        _hook = SetWindowsHookExW(WH_CBT, holdWorkerWindow, GetModuleHandleW(nullptr), 0);
    }
    ~HeldWorkerWindow() {
        // Releases before unhooking, so a creation still held is not left waiting forever.
        release();
        UnhookWindowsHookEx(_hook);
        CloseHandle(g_releaseCreation);
    }
    bool installed() const { return _hook != nullptr && g_releaseCreation != nullptr; }
    void release() { SetEvent(g_releaseCreation); }

  private:
    HHOOK _hook;
};

TEST_F(ScreenrosterTest, RetryAfterATimedOutStartWaitsForTheSameWorker) {
    HeldWorkerWindow held(false);
    ASSERT_TRUE(held.installed());

    // The creation is held, so the start times out with SCREENROSTER_ERROR_WINDOW.
    EXPECT_EQ(screenroster_init(), SCREENROSTER_ERROR_WINDOW);
    // The worker has reached creation once before it is released.
    ASSERT_TRUE(eventually([] { return g_creationsSeen == 1; }, kEventWait));
    held.release();
    // The retry waits for the worker still in creation and succeeds.
    EXPECT_EQ(screenroster_init(), SCREENROSTER_OK);

    // A second worker, had the retry started one, would come to make its window too.
    EXPECT_TRUE(holdsAfterAWhile([] { return g_creationsSeen == 1; }));
    EXPECT_EQ(workerWindows().size(), 1u);
}

TEST_F(ScreenrosterTest, RetryAfterTheWorkerFailedStartsANewOne) {
    {
        HeldWorkerWindow refuse(true);
        ASSERT_TRUE(refuse.installed());
        // Creation is refused, so the worker fails and init reports SCREENROSTER_ERROR_WINDOW.
        EXPECT_EQ(screenroster_init(), SCREENROSTER_ERROR_WINDOW);
        // The count call also tries to start the library; with creation refused it returns -1.
        EXPECT_EQ(screenroster_get_display_count(), -1);
        // Two creations are seen: the one from init and the one from the count call.
        EXPECT_TRUE(eventually([] { return g_creationsSeen == 2; }, kEventWait));
    }
    // With the hook gone, a new worker starts and init succeeds.
    EXPECT_EQ(screenroster_init(), SCREENROSTER_OK);
    EXPECT_EQ(workerWindows().size(), 1u);
}

}  // namespace
