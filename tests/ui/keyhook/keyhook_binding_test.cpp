// The keyhook binding over a fake library of the test's own: loading, start-up
// once per process, registrations passed through, and presses reported on the
// library's thread turned into events on the UI loop.
#include "keyhook_binding.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <string>
#include <vector>

#include "base/errors.h"
#include "fake_keyhook_library.h"
#include "process_events_until.h"

namespace quorvel {
namespace {

// The fake's state outlives each test, and one test makes init fail, so every test starts again
// from a succeeding keyhook_init.
class KeyhookBindingTest : public ::testing::Test {
  protected:
    void SetUp() override { _fake.setInitResult(KEYHOOK_OK); }

    // Runs the UI loop until `count` events arrived or a second passed.
    std::vector<int> receive(Keyhook& keyhook, const std::vector<int32_t>& presses,
                             std::size_t count) {
        std::vector<int> ids;
        bool onUiThread = true;
        Subscription subscription = keyhook.events().listen([&](const KeyhookEvent& event) {
            ids.push_back(event.id);
            onUiThread = onUiThread && QThread::currentThread() == qApp->thread();
        });
        // The fake joins its worker before returning, so the callbacks have already run here; an
        // empty list shows that nothing reached the listener inside them.
        _fake.press(presses);
        EXPECT_TRUE(ids.empty()) << "delivered inside the library's call";
        // The one-second cap keeps a lost event from hanging the test; the caller's comparison
        // then reports the short list.
        testing::processEventsUntil([&] { return ids.size() >= count; }, 1000);
        EXPECT_TRUE(onUiThread);
        return ids;
    }

    FakeKeyhookLibrary _fake{FAKE_KEYHOOK_PATH};
};

TEST_F(KeyhookBindingTest, MissingLibraryRaisesUnsupportedErrorWithTheBuildCommand) {
    const std::string expectedStart = "Could not load libkeyhook.so. Build with: ";
    // Each of the two attempts must raise UnsupportedError with this message, not only the first.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            Keyhook::instance().registerHotkey(1, 0x31, 7);
            FAIL() << "no error raised";
        } catch (const UnsupportedError& error) {
            EXPECT_EQ(std::string(error.what()).rfind(expectedStart, 0), 0u) << error.what();
        }
    }
}

TEST_F(KeyhookBindingTest, RegisteringStartsTheLibraryOnceAndPassesTheValuesUnchanged) {
    Keyhook keyhook({FAKE_KEYHOOK_PATH});
    const int initCallsBefore = _fake.initCalls();

    // Registering before init starts the library itself; the explicit init and the later
    // registration must not start it again, so the count grows by exactly one.
    EXPECT_EQ(keyhook.registerHotkey(3, 0x33, 7), KEYHOOK_OK);
    keyhook.init();
    // A negative id and values beyond a byte must arrive as given, with nothing masked.
    EXPECT_EQ(keyhook.registerHotkey(-8, 0x1FF, 0x4007), KEYHOOK_OK);

    EXPECT_EQ(_fake.initCalls(), initCallsBefore + 1);
    EXPECT_EQ(_fake.lastRegistration(), (std::vector<int32_t>{-8, 0x1FF, 0x4007}));
}

TEST_F(KeyhookBindingTest, FailedStartRaisesStateErrorAndIsTriedAgainNextTime) {
    Keyhook keyhook({FAKE_KEYHOOK_PATH});
    _fake.setInitResult(KEYHOOK_ERROR_WINDOW);

    try {
        keyhook.init();
        FAIL() << "no error raised";
    } catch (const StateError& error) {
        // The fake's KEYHOOK_ERROR_WINDOW result appears in the message as its number.
        EXPECT_STREQ(error.what(), "keyhook_init failed: -2");
    }
    // A failed start leaves registration failing with StateError as well.
    EXPECT_THROW(keyhook.registerHotkey(1, 0x31, 7), StateError);

    _fake.setInitResult(KEYHOOK_OK);
    const int initCallsBefore = _fake.initCalls();
    // Once the fake succeeds, init calls keyhook_init again instead of keeping the earlier
    // failure.
    EXPECT_NO_THROW(keyhook.init());
    EXPECT_EQ(_fake.initCalls(), initCallsBefore + 1);
}

TEST_F(KeyhookBindingTest, PressesOnTheLibrarysThreadArriveInOrderOnTheUiLoop) {
    Keyhook keyhook({FAKE_KEYHOOK_PATH});
    keyhook.init();

    EXPECT_EQ(receive(keyhook, {3, 1, 5}, 3), (std::vector<int>{3, 1, 5}));
}

TEST_F(KeyhookBindingTest, PressWhileNobodyListensIsLost) {
    Keyhook keyhook({FAKE_KEYHOOK_PATH});
    keyhook.init();
    // This press finds no listener; processing events here lets anything it left run now, so the
    // next receive must see only 2.
    _fake.press({4});
    QCoreApplication::processEvents();

    EXPECT_EQ(receive(keyhook, {2}, 1), (std::vector<int>{2}));
}

TEST_F(KeyhookBindingTest, LibraryWithoutTheRegistrationExportRaisesWhenItIsNeeded) {
    Keyhook keyhook({FAKE_KEYHOOK_WITHOUT_REGISTER_PATH});
    // Without keyhook_register_hotkey the library still loads and starts; the missing export fails
    // only at the first registration.
    EXPECT_NO_THROW(keyhook.init());

    try {
        keyhook.registerHotkey(1, 0x31, 7);
        FAIL() << "no error raised";
    } catch (const UnsupportedError& error) {
        EXPECT_EQ(std::string(error.what()).rfind("Could not resolve keyhook_register_hotkey", 0),
                  0u)
            << error.what();
    }
}

}  // namespace
}  // namespace quorvel
