// keyhook.dll in a fresh process: what the exports do before the library runs.
#include <gtest/gtest.h>

#include "keyhook.h"
#include "keyhook_test_support.h"

using namespace keyhook_test;

TEST(KeyhookStartupTest, UnregisteringBeforeStartStartsNothingAndRegisteringStartsTheWorker) {
    EXPECT_EQ(keyhook_unregister_hotkey(1), KEYHOOK_OK);
    keyhook_unregister_all();
    EXPECT_TRUE(workerWindows().empty());

    EXPECT_EQ(keyhook_register_hotkey(1, 'S', ctrlAltShift), KEYHOOK_OK);

    const std::vector<HWND> windows = workerWindows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_NE(threadOf(windows[0]), GetCurrentThreadId());

    EXPECT_EQ(keyhook_init(), KEYHOOK_OK);
    EXPECT_EQ(workerWindows().size(), 1u);
}
