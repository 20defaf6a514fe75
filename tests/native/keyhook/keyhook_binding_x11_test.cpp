// The keyhook binding over the real library on an X server: a capture hotkey
// pressed anywhere gives one event on the UI thread, however long it is held.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <cstdlib>
#include <vector>

#include "keyhook_binding.h"
#include "x_test_client.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;

TEST(KeyhookBindingX11Test, CaptureHotkeyGivesOneEventOnTheUiThreadEvenWhenHeld) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    // Never destroyed, as the application's own binding: the library's worker
    // runs until the process ends, so the library must stay loaded.
    static Keyhook* const keyhookKeptLoaded = new Keyhook({KEYHOOK_LIBRARY_PATH});
    Keyhook& keyhook = *keyhookKeptLoaded;
    std::vector<int> ids;
    bool onUiThread = true;
    const Subscription subscription = keyhook.events().listen([&](const KeyhookEvent& event) {
        ids.push_back(event.id);
        onUiThread = onUiThread && QThread::currentThread() == qApp->thread();
    });
    const auto receivedAny = [&] {
        QCoreApplication::processEvents();
        return !ids.empty();
    };

    keyhook.registerHotkey(5, Keyhook::screenshotHotkeyKeycodes.at(5),
                           KEYHOOK_MOD_CONTROL | KEYHOOK_MOD_ALT | KEYHOOK_MOD_SHIFT);
    keyhook_test::OtherClient client;
    ASSERT_TRUE(client.chordUntil(keyhook_test::ctrlAltShiftKeys, XK_5, receivedAny));
    const std::size_t before = ids.size();
    client.chord(keyhook_test::ctrlAltShiftKeys, XK_5, 1200ms);
    keyhook_test::eventually([&] { return receivedAny() && ids.size() > before + 1; }, 300ms);

    EXPECT_EQ(ids.size(), before + 1);
    EXPECT_EQ(ids.back(), 5);
    EXPECT_TRUE(onUiThread);
}

}  // namespace
}  // namespace quorvel
