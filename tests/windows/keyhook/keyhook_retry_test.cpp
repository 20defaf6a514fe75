// keyhook.dll whose worker is slow to make its window: a failed start, retried,
// waits for that worker instead of starting a second one.
#include <gtest/gtest.h>

#include <thread>

#include "keyhook.h"
#include "keyhook_test_support.h"

using namespace keyhook_test;

namespace {

HANDLE windowCreationAllowed = CreateEventW(nullptr, TRUE, FALSE, nullptr);

// Registered under the worker's class name before the library starts, so the
// worker's window creation waits here until the test lets it go on.
LRESULT CALLBACK slowWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) WaitForSingleObject(windowCreationAllowed, INFINITE);
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

TEST(KeyhookRetryTest, RetryAfterTimeoutWaitsForTheSameWorker) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = slowWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = workerWindowClass;
    ASSERT_NE(RegisterClassW(&windowClass), 0);

    EXPECT_EQ(keyhook_init(), KEYHOOK_ERROR_WINDOW);
    EXPECT_EQ(keyhook_register_hotkey(1, '1', ctrlAltShift), KEYHOOK_ERROR_WINDOW);

    std::thread release([] {
        Sleep(200);
        SetEvent(windowCreationAllowed);
    });
    EXPECT_EQ(keyhook_init(), KEYHOOK_OK);
    release.join();

    Sleep(200);  // a second worker, had one been started, would have made its window by now
    EXPECT_EQ(workerWindows().size(), 1u);
}
