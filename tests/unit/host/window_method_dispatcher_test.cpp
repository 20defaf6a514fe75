/*
 * Drives the window method dispatcher through WindowManager from the application side: each call
 * is encoded onto the real method channel, carried by draining the manual task runner and decoded
 * back into a Reply. The fixture initialises the manager against a fake backend holding one window
 * and two monitors, and tests then change the backend's outcomes, monitors, dialogs and foreground
 * window to reach each branch. Together the tests fix the order of the argument checks, the code,
 * message and details of each failure, the integer widths accepted and sent, and the side effects
 * recorded by the backend and the registry.
 */
#include "host/window_method_dispatcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "engine/channels/manual_task_runner.h"
#include "engine/channels/messenger_pair.h"
#include "engine/channels/method_channel.h"
#include "fake_window_backend.h"
#include "host/window_manager.h"

namespace quorvel::host {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using ::testing::ElementsAre;
using ::testing::Pair;

// The one window the fixture gives the backend; kOtherWindow starts absent, so as a handle it is
// invalid until a test adds it.
constexpr std::int32_t kWindow = 0x4a0001;
constexpr std::int32_t kOtherWindow = 0x4a0002;

// One decoded reply of the host.
struct Reply {
    std::optional<EncodableValue> value;
    std::optional<engine::MethodError> error;

    // Returns "<success>" when there is no error, so success and failure rows of one table compare
    // with a single EXPECT_EQ.
    std::string code() const { return error ? error->code : "<success>"; }
    std::string message() const { return error ? error->message : ""; }
};

// The application's end: every call goes through the real messenger pair and
// channel, so the replies are the encoded and decoded ones.
class WindowMethodsTest : public ::testing::Test {
  protected:
    // Initialisation logs to stdout; the capture only keeps that noise out of the test output.
    void SetUp() override {
        ::testing::internal::CaptureStdout();
        windowManager.initialize(messengers.host(), backend);
        ::testing::internal::GetCapturedStdout();
        // The window sits at (10, 20) and is 300 by 200.
        backend.windows[kWindow] = {10, 20, 300, 200};
        // Two side-by-side monitors given as bounds and work area: 1920 by 1080 at the origin with
        // a 1040-high work area, and 1024 by 768 starting at x 1920.
        backend.monitors = {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}},
                            {{1920, 0, 1024, 768}, {1920, 0, 1024, 768}}};
    }

    // Fails the test on a not-implemented answer, since every name, known or not, reaches the
    // dispatcher and must get a success or an error.
    Reply call(const std::string& method, const EncodableValue& arguments = {}) {
        Reply reply;
        bool answered = false;
        channel.invokeMethod(method, arguments,
                             std::make_unique<engine::MethodResultFunctions>(
                                 [&](const EncodableValue& value) {
                                     reply.value = value;
                                     answered = true;
                                 },
                                 [&](const engine::MethodError& error) {
                                     reply.error = error;
                                     answered = true;
                                 },
                                 [&] { ADD_FAILURE() << method << " answered not-implemented"; }));
        // The call and its reply travel only while the runner is drained, so answered is set by
        // the time runAll returns or not at all.
        runner.runAll();
        EXPECT_TRUE(answered) << method;
        return reply;
    }

    // Adds or overwrites "hwnd" with the fixture's window, so callers pass only the method's own
    // keys.
    static EncodableMap withWindow(EncodableMap arguments = {}) {
        arguments["hwnd"] = kWindow;
        return arguments;
    }

    engine::ManualTaskRunner runner;
    engine::MessengerPair messengers{runner};
    FakeWindowBackend backend;
    WindowManager windowManager;
    engine::MethodChannel channel{messengers.application(), contract::channel::kWindowManager};
};

struct DispatchCase {
    const char* method;
    EncodableValue arguments;
    const char* code;
    const char* message;
};

// The rows show the check order: first whether the arguments are a map, then whether "hwnd" holds
// a live integer handle, and only then whether the name is served, so an unknown name with bad
// arguments reports the argument error.
TEST_F(WindowMethodsTest, ChecksTheArgumentGroupsInOrder) {
    const DispatchCase cases[] = {
        // A name nobody serves meets the map check, then the handle check.
        {"noSuchMethod", EncodableValue(), "INVALID_ARGUMENTS", "Arguments must be a map"},
        {"noSuchMethod", EncodableMap{}, "INVALID_HWND", "Invalid or null window handle"},
        {"noSuchMethod", EncodableMap{{"hwnd", kWindow}}, "UNSUPPORTED_METHOD",
         "Method not supported: noSuchMethod"},
        // Names are matched exactly.
        {"ShowWindow", EncodableMap{{"hwnd", kWindow}}, "UNSUPPORTED_METHOD",
         "Method not supported: ShowWindow"},
        // Map needed, no handle.
        {"cancelFilePicker", EncodableList{}, "INVALID_ARGUMENTS", "Arguments must be a map"},
        {"registerPanelWindow", EncodableValue("title"), "INVALID_ARGUMENTS",
         "Arguments must be a map"},
        // Live handle needed.
        {"showWindow", EncodableValue(), "INVALID_ARGUMENTS", "Arguments must be a map"},
        {"showWindow", EncodableMap{{"hwnd", 0}}, "INVALID_HWND", "Invalid or null window handle"},
        {"showWindow", EncodableMap{{"hwnd", kOtherWindow}}, "INVALID_HWND",
         "Invalid or null window handle"},
        {"showWindow", EncodableMap{{"hwnd", "4a0001"}}, "INVALID_HWND",
         "Invalid or null window handle"},
        // Needing no map, with their own argument messages.
        {"getWindowPosition", EncodableValue(), "INVALID_ARGUMENTS",
         "Arguments must be a map with 'hwnd'"},
        {"getWindowPosition", EncodableMap{{"hwnd", kOtherWindow}}, "INVALID_HWND",
         "Invalid window handle"},
        {"showTooltip", EncodableValue(), "INVALID_ARGUMENTS",
         "Arguments must be a map with 'text', 'x', 'y'"},
        {"showTooltip", EncodableMap{{"text", ""}}, "INVALID_TEXT", "Tooltip text cannot be empty"},
        {"showTooltip", EncodableMap{{"text", "Pen"}}, "TOOLTIP_FAILED", "Failed to show tooltip"},
        {"startDragging", EncodableValue(), "NO_FOREGROUND_WINDOW", "No foreground window to drag"},
        {"startStylusDragging", EncodableValue(), "NO_FOREGROUND_WINDOW",
         "No foreground window to drag"},
        {"startResizing", EncodableValue(), "NO_FOREGROUND_WINDOW",
         "No foreground window to resize"},
        // Registrations need a title.
        {"registerTitlelessWindow", EncodableMap{}, "INVALID_ARGS", "Missing title parameter"},
        {"registerPanelWindow", EncodableMap{{"title", 5}}, "INVALID_ARGS",
         "Missing title parameter"},
        {"registerOverlayWindow", EncodableMap{{"title", ""}}, "INVALID_ARGS",
         "Missing title parameter"},
    };
    // SCOPED_TRACE names the method in any failure, since several rows share one method.
    for (const DispatchCase& c : cases) {
        SCOPED_TRACE(c.method);
        const Reply reply = call(c.method, c.arguments);
        EXPECT_EQ(reply.code(), c.code);
        EXPECT_EQ(reply.message(), c.message);
    }
}

// These methods skip the map check, so a plain string as arguments still succeeds.
TEST_F(WindowMethodsTest, MethodsNeedingNoMapIgnoreTheirArguments) {
    for (const char* method : {"hideTooltip", "getScreenWidth", "getDisplays",
                               "isSystemCursorVisible", "stopStylusDragging"}) {
        SCOPED_TRACE(method);
        EXPECT_FALSE(call(method, EncodableValue("not a map")).error);
    }
}

TEST_F(WindowMethodsTest, AcceptsEitherIntegerWidthAndCutsWideValuesToTheirLow32Bits) {
    // A handle that fits in 32 bits is accepted whether it arrives as a 32-bit or a 64-bit
    // integer.
    EXPECT_FALSE(call("showWindow", EncodableMap{{"hwnd", std::int64_t{kWindow}}}).error);

    // 2^32 + 100 arrives as a 64-bit value and is read as 100.
    const std::int64_t wideWidth = (std::int64_t{1} << 32) + 100;
    EXPECT_FALSE(call("setWindowSize", withWindow({{"width", wideWidth}, {"height", 50}})).error);
    ASSERT_FALSE(backend.placements.empty());
    // The window keeps its origin (10, 20) and takes the cut width 100 and the height 50.
    EXPECT_EQ(backend.placements.back().second, (ScreenRect{10, 20, 100, 50}));

    // A handle too large for 32 bits addresses its window only as a 64-bit value.
    const std::int64_t wideHandle = 0x100000042;
    backend.windows[wideHandle] = {0, 0, 10, 10};
    const Reply size = call("getWindowSize", EncodableMap{{"hwnd", wideHandle}});
    EXPECT_EQ(size.value, EncodableValue(EncodableMap{{"width", 10}, {"height", 10}}));
}

TEST_F(WindowMethodsTest, RepliesWithThirtyTwoBitGeometryAndSixtyFourBitDisplayIds) {
    // Position and screen sizes come back as 32-bit integers, the type EncodableValue builds from
    // int.
    EXPECT_EQ(call("getWindowPosition", withWindow()).value,
              EncodableValue(EncodableMap{{"x", 10}, {"y", 20}}));
    // With two monitors the screen size is the first monitor's bounds, 1920 by 1080.
    EXPECT_EQ(call("getScreenWidth").value, EncodableValue(1920));
    EXPECT_EQ(call("getScreenHeight").value, EncodableValue(1080));

    // The display id is sent as a 64-bit integer even though this one fits in 32 bits, while
    // bounds and work area stay 32-bit.
    backend.displayRecords = {{.id = 0x10001,
                               .bounds = {1920, 0, 1024, 768},
                               .workArea = {1920, 0, 1024, 740},
                               .dpiX = 96.0,
                               .dpiY = 96.0,
                               .isPrimary = false,
                               .deviceName = "DUMMY1"}};
    const Reply displays = call("getDisplays");
    const EncodableMap expected{{"id", std::int64_t{0x10001}},
                                {"boundsLeft", 1920},
                                {"boundsTop", 0},
                                {"boundsWidth", 1024},
                                {"boundsHeight", 768},
                                {"workAreaLeft", 1920},
                                {"workAreaTop", 0},
                                {"workAreaWidth", 1024},
                                {"workAreaHeight", 740},
                                {"dpiX", 96.0},
                                {"dpiY", 96.0},
                                {"isPrimary", false},
                                {"deviceName", "DUMMY1"}};
    EXPECT_EQ(displays.value, EncodableValue(EncodableList{expected}));

    // The version map holds the build as a 32-bit integer beside a boolean flag.
    EXPECT_EQ(call("getWindowsVersion", withWindow()).value,
              EncodableValue(EncodableMap{{"buildNumber", 22631}, {"isWindows11", true}}));
}

TEST_F(WindowMethodsTest, ScreenSizeFallsBackWithoutAReadableMonitor) {
    // With no monitor to read, the sizes fall back to 1920 by 1080 instead of failing.
    backend.monitors.clear();
    EXPECT_EQ(call("getScreenWidth").value, EncodableValue(1920));
    EXPECT_EQ(call("getScreenHeight").value, EncodableValue(1080));
    backend.monitors = {{{0, 0, 2560, 1440}, {0, 0, 2560, 1400}}};
    // The height comes from the monitor's bounds, 1440, not its 1400-high work area.
    EXPECT_EQ(call("getScreenHeight").value, EncodableValue(1440));
}

TEST_F(WindowMethodsTest, SizesMustBePositive) {
    // Width 0 fails the positive check before anything is placed.
    EXPECT_EQ(call("setWindowSize", withWindow({{"width", 0}, {"height", 10}})).code(),
              "INVALID_SIZE");
    // A missing height also fails with INVALID_SIZE, so a size has no default.
    EXPECT_EQ(call("setWindowBounds", withWindow({{"width", 10}})).code(), "INVALID_SIZE");
    // Neither rejected call reached the backend.
    EXPECT_TRUE(backend.placements.empty());

    // Negative coordinates are allowed; only width and height must be positive.
    EXPECT_FALSE(
        call("setWindowBounds", withWindow({{"x", -5}, {"y", 7}, {"width", 3}, {"height", 1}}))
            .error);
    EXPECT_EQ(backend.windows[kWindow], (ScreenRect{-5, 7, 3, 1}));
    // Moving keeps the size set by the previous call, 3 by 1.
    EXPECT_FALSE(call("setWindowPosition", withWindow({{"x", 40}, {"y", 50}})).error);
    EXPECT_EQ(backend.windows[kWindow], (ScreenRect{40, 50, 3, 1}));
}

TEST_F(WindowMethodsTest, PlacementFailuresCarryTheSystemErrorCode) {
    // Every placement now fails with system code 1400; setWindowPosition without x and y still
    // gets as far as placement.
    backend.placeOutcome = PlatformOutcome::failure(1400);
    const struct {
        const char* method;
        EncodableMap arguments;
        const char* message;
    } cases[] = {
        {"setWindowSize", withWindow({{"width", 5}, {"height", 5}}), "Failed to resize window"},
        {"setWindowPosition", withWindow(), "Failed to move window"},
        {"setWindowBounds", withWindow({{"width", 5}, {"height", 5}}),
         "Failed to set window bounds"},
        {"setWindowTopmost", withWindow({{"topmost", true}}), "Failed to set window topmost"},
        {"setWindowMaximized", withWindow(), "Failed to maximize window"},
        {"centerWindow", withWindow(), "Failed to center window"},
    };
    // Each method maps the placement failure to the same code but to its own message, with the
    // system code in details as a 64-bit integer.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        const Reply reply = call(c.method, c.arguments);
        EXPECT_EQ(reply.code(), "SET_WINDOW_POS_FAILED");
        EXPECT_EQ(reply.message(), c.message);
        ASSERT_TRUE(reply.error);
        EXPECT_EQ(reply.error->details, EncodableValue(std::int64_t{1400}));
    }
}

TEST_F(WindowMethodsTest, CentresInTheWorkAreaWithIntegerDivision) {
    // A single 1000 by 800 monitor whose work area is 760 high.
    backend.monitors = {{{0, 0, 1000, 800}, {0, 0, 1000, 760}}};
    backend.windows[kWindow] = {5, 5, 301, 101};
    EXPECT_FALSE(call("centerWindow", withWindow()).error);
    // Centring uses the work area with integer division: x = (1000 - 301) / 2 = 349 and y = (760 -
    // 101) / 2 = 329, the halves dropped.
    EXPECT_EQ(backend.windows[kWindow], (ScreenRect{349, 329, 301, 101}));

    // With no monitor the two methods fail for the same cause with different codes.
    backend.monitors.clear();
    EXPECT_EQ(call("centerWindow", withWindow()).code(), "NO_MONITOR");
    EXPECT_EQ(call("setWindowMaximized", withWindow()).code(), "GET_MONITOR_FAILED");
}

TEST_F(WindowMethodsTest, MonitorInformationFailuresHaveTheirOwnCodes) {
    // Makes the next two monitor-information reads keyed 100 fail, one for each call below.
    backend.failingAreaReads[100] = 2;
    EXPECT_EQ(call("centerWindow", withWindow()).code(), "MONITOR_INFO_FAILED");
    // setWindowMaximized shares the message; its code is not checked here.
    EXPECT_EQ(call("setWindowMaximized", withWindow()).message(), "Failed to get monitor info");
}

TEST_F(WindowMethodsTest, FinalizesOnTheMonitorOfTheDisplayIndex) {
    // Index 1 is the second monitor: the window takes its full bounds, after one refresh of the
    // monitor list.
    EXPECT_FALSE(call("finalizeWindowPosition", withWindow({{"displayIndex", 1}})).error);
    EXPECT_EQ(backend.windows[kWindow], (ScreenRect{1920, 0, 1024, 768}));
    EXPECT_EQ(backend.monitorRefreshes, 1);

    // Without an index the first display.
    EXPECT_FALSE(call("finalizeWindowPosition", withWindow()).error);
    // For index 0 the window gets the bounds 1920 by 1080, not the 1040-high work area.
    EXPECT_EQ(backend.windows[kWindow], (ScreenRect{0, 0, 1920, 1080}));
}

TEST_F(WindowMethodsTest, FinalizeReportsAMissingDisplayWithItsIndex) {
    // An index past the end and a negative one fail alike.
    for (const std::int32_t index : {5, -1}) {
        const Reply reply = call("finalizeWindowPosition", withWindow({{"displayIndex", index}}));
        EXPECT_EQ(reply.code(), "DISPLAY_NOT_FOUND");
        EXPECT_EQ(reply.message(), "Display index not found");
        ASSERT_TRUE(reply.error);
        // The missing index comes back in details widened to 64 bits.
        EXPECT_EQ(reply.error->details, EncodableValue(std::int64_t{index}));
    }
    // No placement was attempted for a missing display.
    EXPECT_TRUE(backend.placements.empty());
}

TEST_F(WindowMethodsTest, FinalizeRetriesOnceAfterAFailedMonitorRead) {
    // One failed read keyed 101 makes the handler refresh the monitor list again and read once
    // more, which succeeds, so two refreshes in all.
    backend.failingAreaReads[101] = 1;
    EXPECT_FALSE(call("finalizeWindowPosition", withWindow({{"displayIndex", 1}})).error);
    EXPECT_EQ(backend.monitorRefreshes, 2);
    EXPECT_EQ(backend.windows[kWindow], (ScreenRect{1920, 0, 1024, 768}));

    // Two failures exhaust the single retry; the backend's system error is the one the log lines
    // report.
    backend.failingAreaReads[101] = 2;
    backend.systemError = 1461;
    ::testing::internal::CaptureStderr();
    const Reply twice = call("finalizeWindowPosition", withWindow({{"displayIndex", 1}}));
    // Both attempts are logged to stderr with the display index and system error, and the second
    // also with the monitor count.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[WindowManager] GetMonitorInfo failed for display 1 (error: 1461), refreshing "
              "monitor list and retrying...\n"
              "[WindowManager] GetMonitorInfo still failed after retry for display 1 (error: "
              "1461), available monitors: 2\n");
    EXPECT_EQ(twice.code(), "GET_MONITOR_INFO_FAILED");
    EXPECT_EQ(twice.message(), "Failed to get monitor info after retry");

    // The read recovers on the retry but placement then fails, and its system code 5 becomes the
    // details.
    backend.failingAreaReads[101] = 1;
    backend.placeOutcome = PlatformOutcome::failure(5);
    const Reply placeFailed = call("finalizeWindowPosition", withWindow({{"displayIndex", 1}}));
    EXPECT_EQ(placeFailed.code(), "FINALIZE_POSITION_FAILED");
    EXPECT_EQ(placeFailed.message(), "Failed to finalize window position after retry");
    EXPECT_EQ(placeFailed.error->details, EncodableValue(std::int64_t{5}));
}

TEST_F(WindowMethodsTest, DraggingMovesTheForegroundWindowNotTheGivenOne) {
    backend.windows[kOtherWindow] = {100, 200, 50, 50};
    backend.foreground = kOtherWindow;
    // The hwnd argument is ignored; the backend's foreground window is the one dragged.
    EXPECT_FALSE(call("startDragging", withWindow()).error);
    EXPECT_THAT(backend.moveDrags, ElementsAre(kOtherWindow));

    EXPECT_FALSE(call("startStylusDragging").error);
    // The manager keeps the stylus drag state: the dragged window and, at the start, a start point
    // and the window's origin, whose y is 200 from kOtherWindow's rect.
    const StylusDrag& drag = windowManager.stylusDrag();
    EXPECT_TRUE(drag.active);
    EXPECT_EQ(drag.window, kOtherWindow);
    EXPECT_EQ(drag.startPoint.x, 640);
    EXPECT_EQ(drag.startOrigin.y, 200);

    // Stopping clears both the active flag and the window.
    EXPECT_FALSE(call("stopStylusDragging").error);
    EXPECT_FALSE(drag.active);
    EXPECT_FALSE(drag.window);

    // A foreground window that is gone is no window to drag.
    backend.foreground = 0x999;
    EXPECT_EQ(call("startDragging").code(), "NO_FOREGROUND_WINDOW");
}

TEST_F(WindowMethodsTest, ResizeEdgesMapToHitTestCodes) {
    // Resizing acts on the foreground window, here the fixture's own.
    backend.foreground = kWindow;
    // No arguments and an unknown edge name both fall back to bottomRight, whose enum value is 17.
    const std::pair<EncodableValue, ResizeEdge> cases[] = {
        {EncodableValue(), ResizeEdge::bottomRight},
        {EncodableMap{{"edge", "middle"}}, ResizeEdge::bottomRight},
        {EncodableMap{{"edge", "topLeft"}}, ResizeEdge::topLeft},
        {EncodableMap{{"edge", "bottom"}}, ResizeEdge::bottom},
    };
    for (const auto& [arguments, edge] : cases) {
        EXPECT_FALSE(call("startResizing", arguments).error);
        EXPECT_EQ(backend.resizeEdges.back(), edge);
    }
    EXPECT_EQ(static_cast<int>(ResizeEdge::bottomRight), 17);
}

TEST_F(WindowMethodsTest, EffectNamesMapToEffectNumbers) {
    // Names match exactly: "Mica" is not "mica" and falls back to 6, the same number as "auto".
    const std::pair<const char*, std::int32_t> cases[] = {
        {"disabled", 0}, {"transparent", 1}, {"acrylic", 2}, {"mica", 3},
        {"micaAlt", 4},  {"tabbed", 5},      {"auto", 6},    {"Mica", 6}};
    for (const auto& [name, number] : cases) {
        EXPECT_FALSE(call("setWindowEffect", withWindow({{"effect", name}})).error);
        EXPECT_EQ(backend.effects.back().second, number) << name;
    }

    // With effects failing both methods report failure; withWindow() has no "effect" key, so the
    // fallback effect is used.
    backend.effectsWork = false;
    EXPECT_EQ(call("setWindowEffect", withWindow()).message(), "Failed to apply window effect");
    EXPECT_EQ(call("setAutoWindowEffect", withWindow()).message(),
              "Failed to apply auto window effect");
    // The failing auto call still passed effect 6 to the backend before reporting failure.
    EXPECT_EQ(backend.effects.back().second, 6);
}

TEST_F(WindowMethodsTest, TransparencyRepliesByOutcome) {
    const struct {
        TransparencyChange change;
        bool transparent;
        const char* code;
    } cases[] = {
        {TransparencyChange::unavailable, true, "FUNCTION_NOT_LOADED"},
        {TransparencyChange::failed, true, "TRANSPARENCY_FAILED"},
        {TransparencyChange::failed, false, "TRANSPARENCY_RESTORE_FAILED"},
        {TransparencyChange::unchanged, true, "<success>"},
        {TransparencyChange::applied, false, "<success>"},
    };
    for (const auto& c : cases) {
        backend.transparencyChange = c.change;
        const Reply reply =
            call("setWindowTransparent", withWindow({{"transparent", c.transparent}}));
        EXPECT_EQ(reply.code(), c.code);
        if (!reply.error) {
            // A success always replies true, also when nothing changed.
            EXPECT_EQ(reply.value, EncodableValue(true));
        }
    }
}

TEST_F(WindowMethodsTest, HidingTheSystemCursorIsAStateNotACounter) {
    // The first show finds the cursor already shown and records nothing; the second hide and the
    // last show are no-ops in the same way.
    for (const char* method : {"showSystemCursor", "hideSystemCursor", "hideSystemCursor",
                               "showSystemCursor", "showSystemCursor"}) {
        EXPECT_FALSE(call(method).error) << method;
    }
    // One show balances any number of hides.
    EXPECT_THAT(backend.cursorVisibilityChanges, ElementsAre(false, true));
}

TEST_F(WindowMethodsTest, SystemCursorVisibilityDefaultsToVisibleWhenUnreadable) {
    backend.cursorVisible = false;
    EXPECT_EQ(call("isSystemCursorVisible").value, EncodableValue(false));
    // An unreadable visibility answers true.
    backend.cursorVisible.reset();
    EXPECT_EQ(call("isSystemCursorVisible").value, EncodableValue(true));
}

TEST_F(WindowMethodsTest, CancelFilePickerClosesEveryOpenDialog) {
    // With no dialog open the reply is false and nothing is closed.
    EXPECT_EQ(call("cancelFilePicker", EncodableMap{}).value, EncodableValue(false));
    backend.dialogs = {0x51, 0x52};
    EXPECT_EQ(call("cancelFilePicker", EncodableMap{}).value, EncodableValue(true));
    // Close requests follow the backend's dialog order.
    EXPECT_THAT(backend.closeRequests, ElementsAre(0x51, 0x52));
}

TEST_F(WindowMethodsTest, RegistrationsAreKeptByExactTitle) {
    // Each registration keys the registry by the exact title string.
    EXPECT_FALSE(call("registerOverlayWindow", EncodableMap{{"title", "Picker"}}).error);
    EXPECT_FALSE(call("registerPanelWindow", EncodableMap{{"title", "Panel"}}).error);
    EXPECT_FALSE(call("registerTitlelessWindow", EncodableMap{{"title", "Bare"}}).error);

    const WindowRegistry& registry = windowManager.registry();
    const std::optional<OverlayConfig> config = registry.overlayConfig("Picker");
    ASSERT_TRUE(config);
    // An overlay registered without flags is unfocusable, passes the mouse through and is not
    // activated on show.
    EXPECT_FALSE(config->focusable);
    EXPECT_TRUE(config->passthrough);
    EXPECT_FALSE(config->activateOnShow);
    EXPECT_TRUE(registry.isPanelTitle("Panel"));
    EXPECT_FALSE(registry.isPanelTitle("panel"));
    EXPECT_TRUE(registry.isTitleless("Bare"));

    // Registering the same title again replaces its config, here turning passthrough off.
    EXPECT_FALSE(call("registerOverlayWindow",
                      EncodableMap{{"title", "Picker"}, {"mousePassthrough", false}})
                     .error);
    EXPECT_FALSE(registry.overlayConfig("Picker")->passthrough);
}

TEST_F(WindowMethodsTest, PassthroughOfAnOverlayRestacksTheToolbarAboveIt) {
    WindowRegistry& registry = windowManager.registry();
    // kOtherWindow is tracked as the toolbar and kWindow as a secondary window.
    registry.track(kOtherWindow, "Quorvel Toolbar");
    registry.track(kWindow, "Secondary Window (Display 1)");

    EXPECT_FALSE(call("setWindowMousePassthrough", withWindow({{"passthrough", true}})).error);
    EXPECT_THAT(backend.passthrough, ElementsAre(Pair(kWindow, true)));
    // Making the secondary window passthrough also enforces the z-order once.
    EXPECT_EQ(backend.zOrderEnforcements, 1);
    // Without the flag the default is false.
    EXPECT_FALSE(call("setWindowMousePassthrough", withWindow()).error);
    EXPECT_FALSE(backend.passthrough[kWindow]);
}

TEST_F(WindowMethodsTest, CloseWindowForgetsTheWindowAndAsksItToClose) {
    WindowRegistry& registry = windowManager.registry();
    backend.windows[kOtherWindow] = {};
    registry.track(kWindow, "Quorvel Toolbar");
    registry.track(kOtherWindow, "Secondary Window (Display 1)");

    // closeWindow drops kWindow's slot from the registry and asks the backend to close it.
    EXPECT_FALSE(call("closeWindow", withWindow()).error);
    EXPECT_THAT(backend.closeRequests, ElementsAre(kWindow));
    EXPECT_FALSE(registry.primaryWindow());
    EXPECT_FALSE(registry.indexOf(kWindow));
    // The secondary moves from index 1 to 0, because a closed window's slot is removed.
    EXPECT_EQ(registry.indexOf(kOtherWindow), 0);
}

}  // namespace
}  // namespace quorvel::host
