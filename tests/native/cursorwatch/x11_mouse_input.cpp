// Drives the X11 library with XTest input on the test display.
// gtest first: the X headers define macros such as None and Bool.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
// clang-format on

#include <cstdlib>
#include <optional>
#include <string>

#include "cursorwatch.h"
#include "mouse_input_driver.h"

namespace quorvel::testing {
namespace {

// Maps the driver's button to an X core button number; the return after the switch only covers a
// value outside the three enumerators, which falls back to Button1.
unsigned int coreButton(MouseButton button) {
    switch (button) {
        case MouseButton::left:
            return Button1;
        case MouseButton::middle:
            return Button2;
        case MouseButton::right:
            return Button3;
    }
    return Button1;
}

// Both members stay unset when DISPLAY is missing or the server cannot be opened, and the input
// methods hand _display straight to Xlib, so callers check unavailableReason first, as the test
// below does.
class XTestInput : public MouseInputDriver {
  public:
    XTestInput() {
        // XOpenDisplay with no name reads DISPLAY, so it is only tried when that variable holds
        // text.
        if (displaySet()) _display = XOpenDisplay(nullptr);
        if (_display == nullptr) return;
        // An unmapped window of its own, whose property changes tell the server time.
        _clockWindow =
            XCreateSimpleWindow(_display, DefaultRootWindow(_display), 0, 0, 1, 1, 0, 0, 0);
        // PropertyChangeMask makes the server send this connection a PropertyNotify for the
        // window, which eventClockNow waits on.
        XSelectInput(_display, _clockWindow, PropertyChangeMask);
    }
    ~XTestInput() override {
        if (_display != nullptr) XCloseDisplay(_display);
    }

    std::string unavailableReason() const override {
        if (!displaySet()) {
            return "DISPLAY is not set: these tests need an X server (scripts/test.sh starts one)";
        }
        // Reaching here means displaySet held, so getenv returns a non-null string to append.
        if (_display == nullptr)
            return "cannot open the X display " + std::string(std::getenv("DISPLAY"));
        return {};
    }
    // Screen -1 moves the pointer on its current screen, and CurrentTime sends the motion with no
    // delay.
    void moveTo(int x, int y) override { XTestFakeMotionEvent(_display, -1, x, y, CurrentTime); }
    void press(MouseButton button) override {
        XTestFakeButtonEvent(_display, coreButton(button), True, CurrentTime);
    }
    void release(MouseButton button) override {
        XTestFakeButtonEvent(_display, coreButton(button), False, CurrentTime);
    }
    void scrollWheel() override {
        XTestFakeButtonEvent(_display, Button4, True, CurrentTime);
        XTestFakeButtonEvent(_display, Button4, False, CurrentTime);
    }
    void flush() override { XFlush(_display); }
    // Unlike flush, which only sends the queued requests, XSync waits until the server has
    // answered them, so the faked input has been handled before the next step.
    void settle() override { XSync(_display, False); }
    // Appending zero bytes still counts as a change, so the server stamps a PropertyNotify with
    // its own time, and XWindowEvent blocks until that event arrives on the clock window.
    std::uint32_t eventClockNow() override {
        const Atom property = XInternAtom(_display, "QUORVEL_TEST_CLOCK", False);
        XChangeProperty(_display, _clockWindow, property, XA_STRING, 8, PropModeAppend, nullptr, 0);
        XEvent event;
        XWindowEvent(_display, _clockWindow, PropertyChangeMask, &event);
        return static_cast<std::uint32_t>(event.xproperty.time);
    }
    std::string hookInstallLinesPattern() const override {
        return R"(\[Native\] Opening X connections\.\.\.
\[Native\] X connection obtained: Display@[0-9a-f]+
\[Native\] RECORD context enabled, hook: XRecordContext@[0-9a-f]+)";
    }

  private:
    static bool displaySet() {
        const char* display = std::getenv("DISPLAY");
        return display != nullptr && *display != '\0';
    }

    Display* _display = nullptr;
    Window _clockWindow = 0;
};

// Sets an environment variable for one scope.
class ScopedEnvironment {
  public:
    // The old value is copied before setenv, which may reuse the storage getenv pointed into;
    // _name stays a pointer, so the string it names must outlive the object.
    ScopedEnvironment(const char* name, const char* value) : _name(name) {
        if (const char* old = std::getenv(name)) _old = old;
        setenv(name, value, 1);
    }
    ~ScopedEnvironment() {
        if (_old) {
            setenv(_name, _old->c_str(), 1);
        } else {
            unsetenv(_name);
        }
    }

  private:
    const char* _name;
    std::optional<std::string> _old;
};

// Disposing first gives a known start; the unreachable display makes start fail, and once DISPLAY
// is restored, stop answering CURSORWATCH_ERR_NOT_TRACKING shows the library stayed initialised
// with nothing tracked.
TEST(X11MouseHook, NoReachableServerFailsToInstallAndLeavesTheLibraryInitialised) {
    cursorwatch_dispose();
    ASSERT_EQ(cursorwatch_init(), CURSORWATCH_OK);
    {
        const ScopedEnvironment noServer("DISPLAY", ":4711");
        EXPECT_EQ(cursorwatch_start_tracking(), CURSORWATCH_ERR_INIT);
        EXPECT_STREQ(cursorwatch_get_error(), "Failed to install mouse hook");
    }
    EXPECT_EQ(cursorwatch_stop_tracking(), CURSORWATCH_ERR_NOT_TRACKING);
    cursorwatch_dispose();
}

// Stopping disables the recording and starting enables it again on the same
// connections, so a start at every stroke opens none.
TEST(X11MouseHook, StartAfterStopKeepsTheConnections) {
    XTestInput input;
    if (const std::string reason = input.unavailableReason(); !reason.empty())
        GTEST_SKIP() << reason;
    cursorwatch_dispose();
    ASSERT_EQ(cursorwatch_init(), CURSORWATCH_OK);
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(cursorwatch_start_tracking(), CURSORWATCH_OK);
    ASSERT_EQ(cursorwatch_stop_tracking(), CURSORWATCH_OK);
    ASSERT_EQ(cursorwatch_start_tracking(), CURSORWATCH_OK);
    const std::string lines = ::testing::internal::GetCapturedStderr();

    const std::string opening = "[Native] Opening X connections...\n";
    // find and rfind agree only when the opening line occurs at most once; two occurrences would
    // give find a smaller index than rfind.
    EXPECT_EQ(lines.find(opening), lines.rfind(opening)) << lines;
    EXPECT_NE(lines.find("[Native] Reusing X connection: Display@"), std::string::npos) << lines;
    cursorwatch_dispose();
}

}  // namespace

std::unique_ptr<MouseInputDriver> makeMouseInputDriver() {
    return std::make_unique<XTestInput>();
}

}  // namespace quorvel::testing
