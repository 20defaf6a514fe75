// libkeyhook.so on an X server, driven through XTest: hotkeys report once per
// press on the worker thread, and a combination another client holds is a
// failed registration that leaves the process running.
// GoogleTest comes before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "keyhook.h"
#include "x_test_client.h"

namespace {

using namespace std::chrono_literals;
using keyhook_test::ctrlAltShiftKeys;
using keyhook_test::eventually;
using keyhook_test::OtherClient;

constexpr int ctrlAltShift = KEYHOOK_MOD_CONTROL | KEYHOOK_MOD_ALT | KEYHOOK_MOD_SHIFT;

// Installed before the library starts, so the library's handler must pass the
// errors of this test's own connections on to it.
const XErrorHandler testHandlerInstalled = XSetErrorHandler(keyhook_test::countForeignError);

struct Delivery {
    int32_t id;
    std::thread::id thread;
};
std::mutex deliveriesMutex;
// Filled from the library's callback thread and read by the tests, so every access holds
// deliveriesMutex; it is never cleared, so each test uses ids of its own and counts from the size
// it saw before.
std::vector<Delivery> deliveries;

void recordHotkey(int32_t id) {
    const std::lock_guard lock(deliveriesMutex);
    deliveries.push_back({id, std::this_thread::get_id()});
}

// Copies the matches under the lock, so callers can poll sizes while the callback keeps appending.
std::vector<Delivery> deliveriesOf(int32_t id) {
    const std::lock_guard lock(deliveriesMutex);
    std::vector<Delivery> matching;
    for (const Delivery& delivery : deliveries) {
        if (delivery.id == id) matching.push_back(delivery);
    }
    return matching;
}

// The X state mask for the same chord, with Alt as Mod1, used where this test's own clients grab.
constexpr unsigned int ctrlAltShiftState = ControlMask | Mod1Mask | ShiftMask;

class KeyhookX11Test : public ::testing::Test {
  protected:
    // The callback is set before init, and init runs in every test's SetUp and must answer OK each
    // time.
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        keyhook_set_callback(recordHotkey);
        ASSERT_EQ(keyhook_init(), KEYHOOK_OK);
    }

    OtherClient _client;
};

TEST_F(KeyhookX11Test, ChordCallsBackOnceWithItsIdOnTheWorkerThread) {
    ASSERT_EQ(keyhook_register_hotkey(1, '1', ctrlAltShift), KEYHOOK_OK);

    // Registration takes effect only when the worker gets to it, so the chord repeats until a
    // first delivery proves it has.
    ASSERT_TRUE(
        _client.chordUntil(ctrlAltShiftKeys, XK_1, [] { return !deliveriesOf(1).empty(); }));

    // The pause lets any duplicate arrive; exactly one delivery means the chord that fired was
    // reported once.
    std::this_thread::sleep_for(200ms);
    const std::vector<Delivery> delivered = deliveriesOf(1);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_NE(delivered[0].thread, std::this_thread::get_id());
}

TEST_F(KeyhookX11Test, HeldChordReportsOncePerPress) {
    ASSERT_EQ(keyhook_register_hotkey(3, '3', ctrlAltShift), KEYHOOK_OK);
    ASSERT_TRUE(
        _client.chordUntil(ctrlAltShiftKeys, XK_3, [] { return !deliveriesOf(3).empty(); }));
    const std::size_t before = deliveriesOf(3).size();

    // Holding 1200 ms passes the server's auto-repeat delay, so the server repeats the key while
    // it is held, and those repeats must not add deliveries.
    _client.chord(ctrlAltShiftKeys, XK_3, 1200ms);
    // The second press comes once the first is in: a release and a press in the
    // same millisecond are the server's own auto-repeat, not two presses.
    ASSERT_TRUE(eventually([&] { return deliveriesOf(3).size() >= before + 1; }));
    _client.chord(ctrlAltShiftKeys, XK_3, 1200ms);

    ASSERT_TRUE(eventually([&] { return deliveriesOf(3).size() >= before + 2; }));
    std::this_thread::sleep_for(200ms);
    // After the pause the count must still be before + 2: one per press, none for the repeats.
    EXPECT_EQ(deliveriesOf(3).size(), before + 2);
}

TEST_F(KeyhookX11Test, ChordStillFiresWithCapsLockOn) {
    ASSERT_EQ(keyhook_register_hotkey(4, '4', ctrlAltShift), KEYHOOK_OK);
    ASSERT_TRUE(
        _client.chordUntil(ctrlAltShiftKeys, XK_4, [] { return !deliveriesOf(4).empty(); }));
    const std::size_t before = deliveriesOf(4).size();

    // Caps Lock is toggled on around the chord and off again, so the lock bit is set in the
    // chord's state and later tests start with it off.
    _client.chord({}, XK_Caps_Lock);
    _client.chord(ctrlAltShiftKeys, XK_4);
    _client.chord({}, XK_Caps_Lock);

    EXPECT_TRUE(eventually([&] { return deliveriesOf(4).size() == before + 1; }));
}

TEST_F(KeyhookX11Test, CombinationGrabbedByAnotherClientIsReportedHeldAndNeverCallsBack) {
    OtherClient holder;
    ASSERT_TRUE(holder.grab(XK_2, ctrlAltShiftState));

    // The holder's grab came first, so registering the same chord must fail as held.
    EXPECT_EQ(keyhook_register_hotkey(2, '2', ctrlAltShift), KEYHOOK_ERROR_HELD);
    // A hotkey registered after it tells when the worker got there.
    ASSERT_EQ(keyhook_register_hotkey(20, 'Q', ctrlAltShift), KEYHOOK_OK);
    ASSERT_TRUE(
        _client.chordUntil(ctrlAltShiftKeys, XK_q, [] { return !deliveriesOf(20).empty(); }));

    _client.chord(ctrlAltShiftKeys, XK_2);
    // The chord's key press goes to the holder's grab instead of the library.
    EXPECT_TRUE(eventually([&] { return holder.pendingKeyPresses() > 0; }));
    const std::size_t syncPresses = deliveriesOf(20).size();
    // Events reach the worker in order, so once this later Q chord is delivered, any delivery for
    // id 2 would already have come.
    ASSERT_TRUE(_client.chordUntil(ctrlAltShiftKeys, XK_q,
                                   [&] { return deliveriesOf(20).size() > syncPresses; }));
    EXPECT_TRUE(deliveriesOf(2).empty());
}

TEST_F(KeyhookX11Test, RegistrationSaysWhyAHotkeyWasNotTaken) {
    constexpr int ctrlAlt = KEYHOOK_MOD_CONTROL | KEYHOOK_MOD_ALT;
    ASSERT_EQ(keyhook_register_hotkey(30, 'K', ctrlAlt), KEYHOOK_OK);
    EXPECT_EQ(keyhook_register_hotkey(31, 'K', ctrlAlt), KEYHOOK_ERROR_HELD)
        << "held by an earlier registration";
    EXPECT_EQ(keyhook_register_hotkey(32, 0x07, ctrlAlt), KEYHOOK_ERROR_REFUSED)
        << "a key code without an X key";
    OtherClient prober;
    // The prober failing to grab shows the library held the combination by the time register
    // returned.
    EXPECT_FALSE(prober.grab(XK_k, ControlMask | Mod1Mask)) << "taken before the call returned";
    // Unregistering frees Ctrl+Alt+K for later tests in this process.
    keyhook_unregister_hotkey(30);
}

TEST_F(KeyhookX11Test, UnregisteringGivesTheCombinationsBack) {
    ASSERT_EQ(keyhook_register_hotkey(7, '7', ctrlAltShift), KEYHOOK_OK);
    ASSERT_EQ(keyhook_register_hotkey(8, '8', ctrlAltShift), KEYHOOK_OK);
    ASSERT_EQ(keyhook_register_hotkey(9, '9', ctrlAltShift), KEYHOOK_OK);
    ASSERT_TRUE(
        _client.chordUntil(ctrlAltShiftKeys, XK_9, [] { return !deliveriesOf(9).empty(); }));

    EXPECT_EQ(keyhook_unregister_hotkey(7), KEYHOOK_OK);
    keyhook_unregister_all();

    OtherClient prober;
    for (const KeySym key : {XK_7, XK_8, XK_9}) {
        // eventually retries in case the library releases a grab after the call returns; a grab
        // the prober gets is kept until the prober closes.
        EXPECT_TRUE(eventually([&] { return prober.grab(key, ctrlAltShiftState); })) << key;
    }
}

TEST_F(KeyhookX11Test, UnregisterAllGivesBackEveryCombinationPastThe32nd) {
    constexpr int ctrlSuper = KEYHOOK_MOD_CONTROL | KEYHOOK_MOD_WIN;
    std::vector<KeySym> symbols;
    for (int i = 0; i < 36; ++i) {
        // Indices 0 to 25 give 'A' to 'Z' and 26 to 35 give '0' to '9'; for i = 30 the key is '4'
        // with keysym XK_4, and the ids run from 100 to 135.
        const int32_t virtualKey = i < 26 ? 'A' + i : '0' + (i - 26);
        symbols.push_back(i < 26 ? XK_a + i : XK_0 + (i - 26));
        ASSERT_EQ(keyhook_register_hotkey(100 + i, virtualKey, ctrlSuper), KEYHOOK_OK) << i;
    }

    keyhook_unregister_all();

    OtherClient prober;
    for (const KeySym symbol : symbols) {
        EXPECT_TRUE(eventually([&] { return prober.grab(symbol, ControlMask | Mod4Mask); }))
            << XKeysymToString(symbol);
    }
}

}  // namespace
