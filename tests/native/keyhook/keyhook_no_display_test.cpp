// libkeyhook.so without an X display: the worker cannot start, and every call
// says so instead of ending the process.
#include <gtest/gtest.h>

#include "keyhook.h"

TEST(KeyhookNoDisplayTest, StartFailsCleanlyAndCanBeTriedAgain) {
    EXPECT_EQ(keyhook_unregister_hotkey(1), KEYHOOK_OK);
    EXPECT_EQ(keyhook_init(), KEYHOOK_ERROR_WINDOW);
    EXPECT_EQ(
        keyhook_register_hotkey(1, '1', KEYHOOK_MOD_CONTROL | KEYHOOK_MOD_ALT | KEYHOOK_MOD_SHIFT),
        KEYHOOK_ERROR_WINDOW);
    EXPECT_EQ(keyhook_init(), KEYHOOK_ERROR_WINDOW);
}
