// Drives the Win32 library with SendInput. The hook runs on this thread, during
// message retrieval, so flushing means pumping this thread's messages.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "cursorwatch.h"
#include "mouse_input_driver.h"

namespace quorvel::testing {
namespace {

struct ButtonFlags {
    DWORD down;
    DWORD up;
};

ButtonFlags flagsOf(MouseButton button) {
    switch (button) {
        case MouseButton::left:
            return {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP};
        case MouseButton::right:
            return {MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP};
        case MouseButton::middle:
            return {MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP};
    }
    return {0, 0};
}

void sendMouse(DWORD flags, LONG dx = 0, LONG dy = 0, DWORD data = 0) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = dx;
    input.mi.dy = dy;
    input.mi.mouseData = data;
    input.mi.dwFlags = flags;
    SendInput(1, &input, sizeof(input));
}

// Absolute coordinates are 0..65535 across the primary display; rounding up
// lands exactly on the wanted pixel.
LONG normalised(int pixel, int extent) {
    return static_cast<LONG>((static_cast<long long>(pixel) * 65536 + extent - 1) / extent);
}

class SendInputMouse : public MouseInputDriver {
  public:
    std::string unavailableReason() const override { return {}; }
    void moveTo(int x, int y) override {
        sendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE,
                  normalised(x, GetSystemMetrics(SM_CXSCREEN)),
                  normalised(y, GetSystemMetrics(SM_CYSCREEN)));
        flush();
    }
    void press(MouseButton button) override {
        sendMouse(flagsOf(button).down);
        flush();
    }
    void release(MouseButton button) override {
        sendMouse(flagsOf(button).up);
        flush();
    }
    void scrollWheel() override {
        sendMouse(MOUSEEVENTF_WHEEL, 0, 0, WHEEL_DELTA);
        flush();
    }
    void flush() override {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
    void settle() override { flush(); }
    // SendInput stamps input with the tick count when it is given no time.
    std::uint32_t eventClockNow() override { return GetTickCount(); }
    std::string hookInstallLinesPattern() const override {
        return R"(\[Native\] Getting module handle\.\.\.
\[Native\] Module handle obtained: HMODULE@[0-9a-f]+
\[Native\] Calling SetWindowsHookExW\(\)\.\.\.
\[Native\] SetWindowsHookExW\(\) completed, hook: HHOOK@[0-9a-f]+)";
    }
};

// The hook passes every message on, so the pointer still goes where it was sent.
TEST(Win32MouseHook, InputPassesThroughTheHook) {
    SendInputMouse input;
    cursorwatch_dispose();
    ASSERT_EQ(cursorwatch_init(), CURSORWATCH_OK);
    ASSERT_EQ(cursorwatch_start_tracking(), CURSORWATCH_OK);
    input.moveTo(321, 234);
    POINT cursor{};
    GetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, 321);
    EXPECT_EQ(cursor.y, 234);
    EXPECT_EQ(cursorwatch_has_event(), 1);
    cursorwatch_dispose();
}

}  // namespace

std::unique_ptr<MouseInputDriver> makeMouseInputDriver() {
    return std::make_unique<SendInputMouse>();
}

}  // namespace quorvel::testing
