// keyhook.dll under Wine: hotkeys pressed through SendInput reach the callback on
// the worker, combinations held elsewhere stay silent, and unregistering frees them.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <mutex>
#include <thread>
#include <vector>

#include "keyhook.h"
#include "keyhook_test_support.h"

using namespace keyhook_test;

namespace {

// One callback call: the hotkey id and the thread it ran on.
struct Delivery {
    int32_t id;
    DWORD thread;
};

// The callback runs on keyhook's worker thread while the tests read from the main thread, so every
// access to deliveries goes through this mutex.
std::mutex deliveriesMutex;
std::vector<Delivery> deliveries;

void recordHotkey(int32_t id) {
    const std::lock_guard lock(deliveriesMutex);
    deliveries.push_back({id, GetCurrentThreadId()});
}

// Copies the matches while holding the lock, so callers can inspect the result without holding it.
std::vector<Delivery> deliveriesOf(int32_t id) {
    const std::lock_guard lock(deliveriesMutex);
    std::vector<Delivery> matching;
    for (const Delivery& delivery : deliveries) {
        if (delivery.id == id) matching.push_back(delivery);
    }
    return matching;
}

// Another "program": a thread of its own whose window holds one combination.
class ForeignHotkeyOwner {
  public:
    ForeignHotkeyOwner(UINT modifiers, UINT key) {
        // The window, hotkey and message loop all live on this thread, because WM_HOTKEY is posted
        // to the thread that owns the registering window.
        _thread = std::thread([this, modifiers, key] {
            const HWND window = CreateWindowExW(0, L"STATIC", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE,
                                                nullptr, nullptr, nullptr);
            // The thread id is stored before _ready is set, so once the constructor returns, the
            // destructor can always post WM_QUIT to it.
            _threadId = GetCurrentThreadId();
            _registered = RegisterHotKey(window, 1, modifiers, key);
            _ready = true;
            MSG message;
            // GetMessageW returns 0 on WM_QUIT, which ends the loop; the hotkey is then
            // unregistered and the window destroyed on its own thread.
            while (GetMessageW(&message, nullptr, 0, 0) > 0) {
                if (message.message == WM_HOTKEY) ++_presses;
            }
            UnregisterHotKey(window, 1);
            DestroyWindow(window);
        });
        // Blocks until the thread has tried to register, so registered() is meaningful right after
        // construction.
        eventually([this] { return _ready.load(); });
    }
    ~ForeignHotkeyOwner() {
        // WM_QUIT is posted to the thread rather than the window, because the loop reads the
        // thread's whole queue.
        PostThreadMessageW(_threadId, WM_QUIT, 0, 0);
        _thread.join();
    }
    ForeignHotkeyOwner(const ForeignHotkeyOwner&) = delete;
    ForeignHotkeyOwner& operator=(const ForeignHotkeyOwner&) = delete;

    bool registered() const { return _registered; }
    int presses() const { return _presses; }

  private:
    std::thread _thread;
    // Atomics, since the owner thread writes these while the test thread reads them.
    std::atomic<DWORD> _threadId{0};
    std::atomic<bool> _registered{false};
    std::atomic<bool> _ready{false};
    std::atomic<int> _presses{0};
};

class KeyhookHotkeyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The callback is set before init, so no delivery can arrive without one.
        keyhook_set_callback(recordHotkey);
        ASSERT_EQ(keyhook_init(), KEYHOOK_OK);
    }
};

TEST_F(KeyhookHotkeyTest, ChordCallsBackOnceWithItsIdOnTheWorkerThread) {
    ASSERT_EQ(keyhook_register_hotkey(1, '1', ctrlAltShift), KEYHOOK_OK);

    // Registration takes effect only once the worker handles it, so the chord is repeated until a
    // delivery shows up.
    ASSERT_TRUE(pressUntil(ctrlAltShiftChord('1'), [] { return !deliveriesOf(1).empty(); }));
    const std::vector<HWND> windows = workerWindows();
    // Exactly one worker window in this process; its thread is the one expected to run the
    // callback.
    ASSERT_EQ(windows.size(), 1u);
    const std::vector<Delivery> delivered = deliveriesOf(1);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].thread, threadOf(windows[0]));
    // The callback must not run on the test's thread.
    EXPECT_NE(delivered[0].thread, GetCurrentThreadId());
}

TEST_F(KeyhookHotkeyTest, CombinationHeldByAnotherThreadIsReportedHeldAndNeverCallsBack) {
    const ForeignHotkeyOwner owner(ctrlAltShift, '2');
    ASSERT_TRUE(owner.registered());

    // The foreign thread holds this combination, so registration fails at once with
    // KEYHOOK_ERROR_HELD.
    EXPECT_EQ(keyhook_register_hotkey(2, '2', ctrlAltShift), KEYHOOK_ERROR_HELD);
    // A hotkey of keyhook's own, registered after it, tells when the worker got there.
    ASSERT_EQ(keyhook_register_hotkey(20, 'Q', ctrlAltShift), KEYHOOK_OK);
    ASSERT_TRUE(pressUntil(ctrlAltShiftChord('Q'), [] { return !deliveriesOf(20).empty(); }));

    pressChord(ctrlAltShiftChord('2'));
    // The foreign owner receives this press, proving it still holds the combination.
    ASSERT_TRUE(eventually([&owner] { return owner.presses() == 1; }));
    // Another Q delivery after the '2' press shows the worker has handled everything queued before
    // it, so a stray delivery for id 2 would have arrived by now.
    const std::size_t syncPresses = deliveriesOf(20).size();
    ASSERT_TRUE(
        pressUntil(ctrlAltShiftChord('Q'), [&] { return deliveriesOf(20).size() > syncPresses; }));
    EXPECT_TRUE(deliveriesOf(2).empty());
}

TEST_F(KeyhookHotkeyTest, UnregisteredHotkeyGivesItsCombinationBack) {
    ASSERT_EQ(keyhook_register_hotkey(5, 'U', ctrlAltShift), KEYHOOK_OK);
    ASSERT_TRUE(pressUntil(ctrlAltShiftChord('U'), [] { return !deliveriesOf(5).empty(); }));

    EXPECT_EQ(keyhook_unregister_hotkey(5), KEYHOOK_OK);

    // Freeing the combination happens on the worker, so the check is retried until it succeeds.
    EXPECT_TRUE(eventually([] { return combinationIsFree(ctrlAltShift, 'U'); }));
}

TEST_F(KeyhookHotkeyTest, UnregisterAllRemovesTheFirst32RegistrationsOnly) {
    // Clears registrations left by earlier tests, so the 32 below are the first ones in the table.
    keyhook_unregister_all();  // start from an empty id table
    constexpr UINT modifiers = MOD_CONTROL | MOD_WIN;
    std::vector<UINT> keys;
    for (UINT key = 'A'; key <= 'Z'; ++key) keys.push_back(key);
    // After the 26 letters, F1 onward fills the list up to 32 keys, which means F1 through F6.
    for (UINT key = VK_F1; keys.size() < 32; ++key) keys.push_back(key);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // Ids 100..131 are given in order to the 32 keys.
        ASSERT_EQ(keyhook_register_hotkey(100 + static_cast<int32_t>(i),
                                          static_cast<int32_t>(keys[i]), modifiers),
                  KEYHOOK_OK);
    }
    // The 33rd registration, one past the first 32.
    constexpr int32_t unrecordedId = 132;
    ASSERT_EQ(keyhook_register_hotkey(unrecordedId, '9', modifiers), KEYHOOK_OK);
    const keyhook_test::Chord chord{VK_CONTROL, VK_LWIN, '9'};
    ASSERT_TRUE(pressUntil(chord, [] { return !deliveriesOf(unrecordedId).empty(); }));

    // The unregistration is not confirmed by its return; it takes effect on the worker.
    keyhook_unregister_all();

    // Queued behind the request, a further press proves it done and the 33rd kept.
    const std::size_t before = deliveriesOf(unrecordedId).size();
    ASSERT_TRUE(pressUntil(chord, [&] { return deliveriesOf(unrecordedId).size() > before; }));
    // All 32 combinations are free again and the test thread can take each one.
    for (const UINT key : keys) EXPECT_TRUE(combinationIsFree(modifiers, key)) << key;
    // The 33rd registration, with '9', is still held by the worker.
    EXPECT_FALSE(combinationIsFree(modifiers, '9'));
}

TEST(KeyhookArgumentTest, RequestsThatCannotTravelIntactAreRefused) {
    struct Case {
        int32_t id, virtualKey, modifiers;
    };
    // Rejected inputs: a negative id, including INT_MIN; a virtual key of 256 or -1; and modifier
    // values 0x10 or 0x10000.
    for (const Case& request : {Case{-1, '1', 7}, Case{INT_MIN, '1', 7}, Case{1, 256, 7},
                                Case{1, -1, 7}, Case{1, '1', 0x10}, Case{1, '1', 0x10000}}) {
        EXPECT_EQ(keyhook_register_hotkey(request.id, request.virtualKey, request.modifiers),
                  KEYHOOK_ERROR_ARGUMENT)
            << request.id << " " << request.virtualKey << " " << request.modifiers;
    }
    EXPECT_EQ(keyhook_unregister_hotkey(-1), KEYHOOK_ERROR_ARGUMENT);
    // The boundary cases that are accepted: id INT_MAX with NOREPEAT and ALT.
    EXPECT_EQ(keyhook_register_hotkey(INT_MAX, 'Z', KEYHOOK_MOD_NOREPEAT | KEYHOOK_MOD_ALT),
              KEYHOOK_OK);
}

}  // namespace
