// Every method of the window manager's channel on Win32: replies, error codes and
// what each does to real windows under Wine.
#include <gmock/gmock.h>

#include <functional>
#include <vector>

#include "win32_host_fixture.h"

namespace quorvel::host::win32::testing {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using ::testing::HasSubstr;

RECT rectOf(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

class Win32MethodsTest : public Win32HostTest {
  protected:
    void SetUp() override {
        Win32HostTest::SetUp();
        window = engine.createWindow("Some window", 400, 300);
        ASSERT_TRUE(awaitCreated(1));
    }

    // Puts the fixture window's handle under "hwnd", replacing any given; the map is taken by
    // value, so the caller's copy is untouched.
    EncodableMap withWindow(EncodableMap arguments = {}) const {
        arguments[EncodableValue("hwnd")] = EncodableValue(handleOf(window));
        return arguments;
    }

    // The answered check is an ASSERT so an unanswered call stops the helper before its empty
    // error fields are compared.
    void expectError(const Reply& reply, const std::string& code, const std::string& message) {
        ASSERT_TRUE(reply.answered);
        EXPECT_FALSE(reply.succeeded);
        EXPECT_EQ(reply.error.code, code);
        EXPECT_EQ(reply.error.message, message);
    }

    // With the default value, a method that has no result must answer with an empty value.
    void expectSuccess(const Reply& reply, const EncodableValue& value = {}) {
        ASSERT_TRUE(reply.answered);
        ASSERT_TRUE(reply.succeeded) << reply.error.code << ": " << reply.error.message;
        EXPECT_EQ(reply.value, value);
    }

    HWND window = nullptr;
};

TEST_F(Win32MethodsTest, ArgumentChecksAnswerWithThePartsErrors) {
    const EncodableValue notAMap("text");
    const EncodableValue noWindow = EncodableMap{};
    // A handle value with no live window behind it, which must fail like a missing one.
    const EncodableValue deadWindow = EncodableMap{{"hwnd", std::int64_t{0x7ffffff0}}};
    // The noSuchMethod rows show the order of checks: without a map it gets INVALID_ARGUMENTS and
    // without a handle INVALID_HWND before its name is rejected. A non-string title counts as
    // missing, and getWindowPosition's handle message differs from the other methods'.
    const struct {
        const char* method;
        EncodableValue arguments;
        const char* code;
        const char* message;
    } cases[] = {
        {"getWindowPosition", notAMap, "INVALID_ARGUMENTS", "Arguments must be a map with 'hwnd'"},
        {"getWindowPosition", noWindow, "INVALID_HWND", "Invalid window handle"},
        {"showTooltip", notAMap, "INVALID_ARGUMENTS",
         "Arguments must be a map with 'text', 'x', 'y'"},
        {"showTooltip", EncodableMap{{"x", 1}}, "INVALID_TEXT", "Tooltip text cannot be empty"},
        {"ensurePrimaryAboveSecondary", notAMap, "INVALID_ARGUMENTS", "Arguments must be a map"},
        {"cancelFilePicker", EncodableValue(), "INVALID_ARGUMENTS", "Arguments must be a map"},
        {"registerTitlelessWindow", noWindow, "INVALID_ARGS", "Missing title parameter"},
        {"registerPanelWindow", EncodableMap{{"title", 5}}, "INVALID_ARGS",
         "Missing title parameter"},
        {"registerOverlayWindow", noWindow, "INVALID_ARGS", "Missing title parameter"},
        {"setWindowSize", noWindow, "INVALID_HWND", "Invalid or null window handle"},
        {"setWindowSize", deadWindow, "INVALID_HWND", "Invalid or null window handle"},
        {"showWindow", EncodableMap{{"hwnd", "not a handle"}}, "INVALID_HWND",
         "Invalid or null window handle"},
        {"noSuchMethod", EncodableValue(), "INVALID_ARGUMENTS", "Arguments must be a map"},
        {"noSuchMethod", noWindow, "INVALID_HWND", "Invalid or null window handle"},
        {"noSuchMethod", withWindow(), "UNSUPPORTED_METHOD", "Method not supported: noSuchMethod"},
        {"setWindowSize", withWindow({{"width", 0}, {"height", 10}}), "INVALID_SIZE",
         "Width and height must be positive"},
        {"setWindowBounds", withWindow({{"width", 10}}), "INVALID_SIZE",
         "Width and height must be positive"},
        // Wine exports the composition call but fails it.
        {"setWindowTransparent", withWindow({{"transparent", true}}), "TRANSPARENCY_FAILED",
         "Failed to set transparent background"},
        {"setWindowEffect", withWindow({{"effect", "mica"}}), "EFFECT_FAILED",
         "Failed to apply window effect"},
        {"setAutoWindowEffect", withWindow(), "EFFECT_FAILED",
         "Failed to apply auto window effect"},
    };
    for (const auto& entry : cases) {
        // Names the method in any failure, since one loop runs every row.
        SCOPED_TRACE(entry.method);
        expectError(app.call(entry.method, entry.arguments), entry.code, entry.message);
    }
}

TEST_F(Win32MethodsTest, DragsAndResizesNeedAForegroundWindowOfThisProcess) {
    // A window of another thread's making stands in for another program's.
    ASSERT_NE(GetForegroundWindow(), window);
    // If the foreground window belongs to this process the methods would find one to act on, so
    // the test is skipped; a null foreground still runs.
    const HWND foreground = GetForegroundWindow();
    DWORD owner = 0;
    GetWindowThreadProcessId(foreground, &owner);
    if (foreground != nullptr && owner == GetCurrentProcessId()) GTEST_SKIP();

    expectError(app.call("startDragging", withWindow()), "NO_FOREGROUND_WINDOW",
                "No foreground window to drag");
    expectError(app.call("startStylusDragging"), "NO_FOREGROUND_WINDOW",
                "No foreground window to drag");
    expectError(app.call("startResizing"), "NO_FOREGROUND_WINDOW",
                "No foreground window to resize");
    // Stopping answers success even with no drag in progress.
    expectSuccess(app.call("stopStylusDragging"));
}

TEST_F(Win32MethodsTest, GeometryMethodsMoveAndSizeTheWindow) {
    // Width 301 is checked exactly, so the size is applied as given.
    expectSuccess(app.call("setWindowBounds",
                           withWindow({{"x", 10}, {"y", 20}, {"width", 301}, {"height", 1}})));
    RECT rect = rectOf(window);
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.right - rect.left, 301);

    expectSuccess(app.call("setWindowPosition", withWindow({{"x", 30}, {"y", 40}})));
    // A 64-bit width is cut to its low 32 bits: 2^32 + 250 is 250.
    expectSuccess(app.call("setWindowSize", withWindow({{"width", std::int64_t{(1LL << 32) + 250}},
                                                        {"height", std::int64_t{120}}})));
    // Positions and sizes come back as 32-bit integers.
    expectSuccess(app.call("getWindowPosition", withWindow()),
                  EncodableMap{{"x", std::int32_t{30}}, {"y", std::int32_t{40}}});
    expectSuccess(app.call("getWindowSize", withWindow()),
                  EncodableMap{{"width", std::int32_t{250}}, {"height", std::int32_t{120}}});
    // The same window by a 32-bit handle.
    expectSuccess(app.call("getWindowSize",
                           EncodableMap{{"hwnd", static_cast<std::int32_t>(handleOf(window))}}),
                  EncodableMap{{"width", std::int32_t{250}}, {"height", std::int32_t{120}}});

    // Read before centring, from the monitor nearest the window, so the expected position can be
    // worked out.
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    expectSuccess(app.call("centerWindow", withWindow()));
    rect = rectOf(window);
    const RECT& work = monitor.rcWork;
    // Centring uses integer halves of the work area's leftover space: a work area 1920 wide puts
    // the 250-wide window (1920 - 250) / 2 = 835 from its left edge.
    EXPECT_EQ(rect.left, work.left + ((work.right - work.left) - 250) / 2);
    EXPECT_EQ(rect.top, work.top + ((work.bottom - work.top) - 120) / 2);

    expectSuccess(app.call("setWindowMaximized", withWindow()));
    // Maximising fills the whole monitor rectangle, not just the work area; rect is refreshed
    // inside the call.
    EXPECT_TRUE(EqualRect(&monitor.rcMonitor, &(rect = rectOf(window))));

    expectSuccess(app.call("finalizeWindowPosition", withWindow({{"displayIndex", 0}})));
    const Reply missing = app.call("finalizeWindowPosition", withWindow({{"displayIndex", 5}}));
    expectError(missing, "DISPLAY_NOT_FOUND", "Display index not found");
    // The index that was not found comes back in the error's details.
    EXPECT_EQ(missing.error.details, EncodableValue(std::int64_t{5}));
}

TEST_F(Win32MethodsTest, StyleAndStateMethodsChangeTheWindow) {
    expectSuccess(app.call("setWindowTopmost", withWindow({{"topmost", true}})));
    EXPECT_TRUE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
    expectSuccess(app.call("setWindowTopmost", withWindow({{"topmost", false}})));
    EXPECT_FALSE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST);

    expectSuccess(app.call("setWindowMousePassthrough", withWindow({{"passthrough", true}})));
    // On a plain window passthrough adds both the layered and transparent styles and removes both
    // again; a window with its own per-pixel layering keeps it, as the last test shows.
    EXPECT_EQ(GetWindowLongPtrW(window, GWL_EXSTYLE) & (WS_EX_LAYERED | WS_EX_TRANSPARENT),
              WS_EX_LAYERED | WS_EX_TRANSPARENT);
    expectSuccess(app.call("setWindowMousePassthrough", withWindow({{"passthrough", false}})));
    EXPECT_EQ(GetWindowLongPtrW(window, GWL_EXSTYLE) & (WS_EX_LAYERED | WS_EX_TRANSPARENT), 0);

    expectSuccess(app.call("setWindowFocusable", withWindow({{"focusable", false}})));
    EXPECT_TRUE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_NOACTIVATE);
    // With no "focusable" argument the window becomes focusable again.
    expectSuccess(app.call("setWindowFocusable", withWindow()));
    EXPECT_FALSE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_NOACTIVATE);

    // Already opaque: nothing to restore.
    expectSuccess(app.call("setWindowTransparent", withWindow({{"transparent", false}})),
                  EncodableValue(true));

    // Waits out the show timer first, so a pending show cannot make the window visible again after
    // hideWindow.
    awaitReady();
    expectSuccess(app.call("hideWindow", withWindow()));
    EXPECT_FALSE(IsWindowVisible(window));
    expectSuccess(app.call("showWindow", withWindow()));
    EXPECT_TRUE(IsWindowVisible(window));
    expectSuccess(app.call("activateWindow", withWindow()));
    EXPECT_EQ(GetForegroundWindow(), window);

    expectSuccess(app.call("setMouseCapture", withWindow({{"capture", true}})));
    EXPECT_EQ(GetCapture(), window);
    expectSuccess(app.call("setMouseCapture", withWindow({{"capture", false}})));
    EXPECT_EQ(GetCapture(), nullptr);

    expectSuccess(app.call("closeWindow", withWindow()));
    // The registry drops the window at once, while the window itself is destroyed later, hence the
    // pump below.
    EXPECT_FALSE(windowManager->core().registry().indexOf(handleOf(window)).has_value());
    EXPECT_TRUE(pumpUntil([&] { return !IsWindow(window); }));
}

TEST_F(Win32MethodsTest, RegistrationsAndPlainQueriesSucceed) {
    // Registrations are keyed by title and made before any such window exists; the configs take
    // effect when a window with that title is created below.
    expectSuccess(app.call("registerTitlelessWindow", EncodableMap{{"title", "A"}}));
    expectSuccess(app.call("registerPanelWindow", EncodableMap{{"title", "Panel"}}));
    expectSuccess(app.call("registerOverlayWindow",
                           EncodableMap{{"title", "Overlay"}, {"focusable", false}}));
    expectSuccess(app.call("markWindowAsReplacement", withWindow()));
    expectSuccess(app.call("ensurePrimaryAboveSecondary", EncodableMap{}));
    expectSuccess(app.call("startCursorWatch", withWindow()));
    expectSuccess(app.call("stopCursorWatch", withWindow()));
    // A fresh Wine prefix reports Windows 7.
    expectSuccess(app.call("getWindowsVersion", withWindow()),
                  EncodableMap{{"buildNumber", std::int32_t{7601}}, {"isWindows11", false}});
    // The test display's size; the first entry of getDisplays must match its 1920 width.
    expectSuccess(app.call("getScreenWidth"), EncodableValue(std::int32_t{1920}));
    expectSuccess(app.call("getScreenHeight"), EncodableValue(std::int32_t{1080}));

    // A registered panel is topmost once made; an overlay config makes its window
    // click-through and never activated.
    HWND panel = engine.createWindow("Panel");
    HWND overlay = engine.createWindow("Overlay");
    // Three created events: the fixture's window plus these two.
    ASSERT_TRUE(awaitCreated(3));
    EXPECT_TRUE(GetWindowLongPtrW(panel, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ(GetWindowLongPtrW(overlay, GWL_EXSTYLE) & (WS_EX_NOACTIVATE | WS_EX_TRANSPARENT),
              WS_EX_NOACTIVATE | WS_EX_TRANSPARENT);
}

TEST_F(Win32MethodsTest, GetDisplaysListsTheMonitorsWithTheirKeys) {
    const Reply reply = app.call("getDisplays");
    ASSERT_TRUE(reply.succeeded);
    const auto& displays = std::get<EncodableList>(reply.value);
    ASSERT_FALSE(displays.empty());
    int primaries = 0;
    for (const EncodableValue& display : displays) {
        // Ids are 64-bit integers, while every bounds and work-area value is a 32-bit integer.
        EXPECT_TRUE(std::holds_alternative<std::int64_t>(field(display, "id")));
        for (const char* key : {"boundsLeft", "boundsTop", "boundsWidth", "boundsHeight",
                                "workAreaLeft", "workAreaTop", "workAreaWidth", "workAreaHeight"}) {
            EXPECT_TRUE(std::holds_alternative<std::int32_t>(field(display, key))) << key;
        }
        // Wine has no per-monitor DPI: the screen's 96 stands in.
        EXPECT_EQ(field(display, "dpiX"), EncodableValue(96.0));
        EXPECT_EQ(field(display, "dpiY"), EncodableValue(96.0));
        EXPECT_TRUE(std::holds_alternative<std::string>(field(display, "deviceName")));
        if (field(display, "isPrimary") == EncodableValue(true)) ++primaries;
    }
    // Exactly one display may be primary.
    EXPECT_EQ(primaries, 1);
    EXPECT_EQ(field(displays[0], "boundsWidth"), EncodableValue(std::int32_t{1920}));
}

TEST_F(Win32MethodsTest, CancelFilePickerWithoutADialogAnswersFalse) {
    ::testing::internal::CaptureStdout();
    expectSuccess(app.call("cancelFilePicker", EncodableMap{}), EncodableValue(false));
    EXPECT_THAT(::testing::internal::GetCapturedStdout(),
                HasSubstr("[WindowManager] No file picker dialog found to cancel"));
}

// The system counts hides and shows; the channel's hide and show are states, so
// two hides and one show leave the cursor shown.
TEST_F(Win32MethodsTest, HidingTheSystemCursorIsIdempotent) {
    // ShowCursor returns the display counter after its change, starting from 0: two state-based
    // hides leave it at -1, so the probe's show gives 0 and the FALSE after it puts it back to -1.
    expectSuccess(app.call("hideSystemCursor"));
    expectSuccess(app.call("hideSystemCursor"));
    EXPECT_EQ(ShowCursor(TRUE), 0) << "one hide only";
    ShowCursor(FALSE);
    // Two shows bring the counter only to 0, so the probe's hide gives -1; the final
    // ShowCursor(TRUE) restores 0 for later tests.
    expectSuccess(app.call("showSystemCursor"));
    expectSuccess(app.call("showSystemCursor"));
    EXPECT_EQ(ShowCursor(FALSE), -1) << "one show only";
    ShowCursor(TRUE);
    expectSuccess(app.call("isSystemCursorVisible"), EncodableValue(true));
}

TEST_F(Win32MethodsTest, TooltipIsCentredOnItsPointWithTransparentCorners) {
    // Hiding with no tooltip shown still succeeds.
    expectSuccess(app.call("hideTooltip"));
    expectSuccess(app.call("showTooltip", EncodableMap{{"text", "Pen"}, {"x", 500}, {"y", 300}}));
    HWND tooltip = windowManager->tooltip().window();
    ASSERT_TRUE(IsWindowVisible(tooltip));
    const RECT rect = rectOf(tooltip);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // Centred on x by half its width and hanging from y: its top is exactly 300.
    EXPECT_EQ(rect.left, 500 - width / 2);
    EXPECT_EQ(rect.top, 300);

    // Measures "Pen" in a 16-pixel Segoe UI, the font the tooltip is expected to draw with; the
    // tooltip must be 24 pixels wider and 14 taller than that text.
    HDC context = GetDC(tooltip);
    HFONT font = CreateFontW(-16, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                             DEFAULT_PITCH | FF_DONTCARE, L"Segoe UI");
    const HGDIOBJ previous = SelectObject(context, font);
    RECT text{0, 0, 300, 0};
    DrawTextW(context, L"Pen", 3, &text, DT_CALCRECT | DT_NOPREFIX);
    SelectObject(context, previous);
    DeleteObject(font);
    ReleaseDC(tooltip, context);
    EXPECT_EQ(width, text.right + 24);
    EXPECT_EQ(height, text.bottom + 14);

    // One 32-bit value per pixel in row order, so at(x, y) is pixels[y * width + x], with alpha in
    // the top byte.
    const std::vector<std::uint32_t> pixels = windowManager->tooltip().pixels(width, height);
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(width * height));
    const auto at = [&](int x, int y) { return pixels[y * width + x]; };
    for (const auto& [x, y] :
         {std::pair{0, 0}, {width - 1, 0}, {0, height - 1}, {width - 1, height - 1}}) {
        // Each corner pixel has zero alpha.
        EXPECT_EQ(at(x, y) >> 24, 0u) << x << "," << y;
    }
    // The top row is already painted seven pixels in, past the cleared corner.
    EXPECT_EQ(at(7, 0), 0xF02A2A2Du);
    // Drawing the text clears the alpha it touches; its brightness gives the
    // alpha back: white text is opaque.
    std::uint32_t brightest = 0;
    // The search covers the inside, 12 pixels in from each side and 6 from top and bottom, and
    // keeps the pixel with the highest low byte.
    for (int y = 6; y < height - 6; ++y) {
        for (int x = 12; x < width - 12; ++x) {
            if ((at(x, y) & 0xFF) > (brightest & 0xFF)) brightest = at(x, y);
        }
    }
    // That pixel is pure white in its colour bytes, with alpha 212 restored from its brightness.
    EXPECT_EQ(brightest & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(brightest >> 24, 212u) << std::hex << brightest;

    expectSuccess(app.call("hideTooltip"));
    EXPECT_FALSE(IsWindowVisible(tooltip));
}

}  // namespace
}  // namespace quorvel::host::win32::testing

namespace quorvel::host::win32::testing {
namespace {

// Gives the window per-pixel alpha content, as the engine paints its overlays.
void paintWithPerPixelAlpha(HWND window) {
    // The layered style has to be in place before UpdateLayeredWindow can paint the window.
    SetWindowLongPtrW(window, GWL_EXSTYLE, GetWindowLongPtrW(window, GWL_EXSTYLE) | WS_EX_LAYERED);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    // A 50 by 50 bitmap compatible with the screen; only the per-pixel alpha mode matters here,
    // not its content.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 50, 50);
    const HGDIOBJ previous = SelectObject(memory, bitmap);
    POINT source{0, 0};
    SIZE size{50, 50};
    // AC_SRC_ALPHA lets the bitmap's own alpha decide each pixel, under a constant alpha of 255.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    UpdateLayeredWindow(window, screen, nullptr, &size, memory, &source, 0, &blend, ULW_ALPHA);
    // Restores the old bitmap before freeing it and the memory DC, then releases the screen DC.
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

// Layered attributes on a window that updates itself with per-pixel alpha would
// freeze its content: click-through leaves its layering alone.
TEST_F(Win32MethodsTest, PassthroughKeepsAPerPixelAlphaWindowsOwnLayering) {
    paintWithPerPixelAlpha(window);
    BYTE alpha = 0;
    // GetLayeredWindowAttributes fails on a window painted by UpdateLayeredWindow, so this
    // confirms the per-pixel mode is in place.
    ASSERT_FALSE(GetLayeredWindowAttributes(window, nullptr, &alpha, nullptr));

    expectSuccess(app.call("setWindowMousePassthrough", withWindow({{"passthrough", true}})));
    EXPECT_TRUE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TRANSPARENT);
    // Still failing: passthrough never called SetLayeredWindowAttributes, which would have taken
    // the window out of per-pixel mode.
    EXPECT_FALSE(GetLayeredWindowAttributes(window, nullptr, &alpha, nullptr));

    expectSuccess(app.call("setWindowMousePassthrough", withWindow({{"passthrough", false}})));
    // Turning passthrough off clears only the transparent style; the window's own layered style
    // stays.
    EXPECT_EQ(GetWindowLongPtrW(window, GWL_EXSTYLE) & (WS_EX_LAYERED | WS_EX_TRANSPARENT),
              WS_EX_LAYERED);
}

}  // namespace
}  // namespace quorvel::host::win32::testing
