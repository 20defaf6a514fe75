// Set-up by title, the show timers, z-order and the window events of the Win32
// host, with windows made by a test engine on the UI thread.
#include <gmock/gmock.h>

#include <vector>

#include "../support/monitor_areas.h"
#include "host/win32/win32_text.h"
#include "host/window_registry.h"
#include "win32_host_fixture.h"

namespace quorvel::host::win32::testing {
namespace {

using engine::EncodableMap;
using engine::EncodableValue;
using ::testing::HasSubstr;

// Titles the host recognises: the toolbar title and overlay titles whose "(Display N)" suffix
// picks the monitor, with Display 1 meaning index 0.
constexpr char kToolbar[] = "Quorvel Toolbar";
constexpr char kOverlay1[] = "Quorvel Secondary Window (Display 1)";
constexpr char kOverlay2[] = "Quorvel Secondary Window (Display 2)";

// The rect starts zeroed, so a failed GetWindowRect returns all zeros rather than stack garbage.
RECT rectOf(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

// RECT has no operator==, so all four edges are compared one by one.
bool sameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

LONG_PTR styleOf(HWND window) {
    return GetWindowLongPtrW(window, GWL_STYLE);
}

LONG_PTR exStyleOf(HWND window) {
    return GetWindowLongPtrW(window, GWL_EXSTYLE);
}

// Position of a window in the z-order, 0 at the top.
int zPosition(HWND window) {
    // Walks the desktop's top-level windows from the top with GW_HWNDNEXT, counting steps. A
    // window that is not a top-level window is never met, so the result is -1.
    int position = 0;
    for (HWND current = GetTopWindow(nullptr); current != nullptr;
         current = GetWindow(current, GW_HWNDNEXT), ++position) {
        if (current == window) return position;
    }
    return -1;
}

// Checks only which alternative the variant holds. Fields whose value varies with timing, such as
// style or visibility, are checked this way, and std::monostate stands for an absent field.
template <typename T>
bool holds(const EncodableValue& value) {
    return std::holds_alternative<T>(value);
}

// From the cases: the index is the display number minus one, so 1 gives 0, 0 gives -1 and -2 gives
// -3. Leading spaces and a '+' are accepted and text after the digits is ignored, so "  +4
// screens)" gives 3. A missing marker, non-digits, an unclosed parenthesis or a number too large
// to fit all give 0.
TEST(ParseDisplayIndexFromTitle, ReadsTheDisplayNumberOfTheTitle) {
    const struct {
        const char* title;
        std::int32_t index;
    } cases[] = {
        {"Quorvel Secondary Window (Display 1)", 0},
        {"Quorvel Secondary Window (Display 3)", 2},
        {"Quorvel Secondary Window (Display 0)", -1},
        {"Quorvel Secondary Window", 0},
        {"Secondary Window (Display x)", 0},
        {"Secondary Window (Display 99999999999)", 0},
        {"Secondary Window (Display  +4 screens)", 3},
        {"Secondary Window (Display -2)", -3},
        {"Secondary Window (Display 5", 0},
        {"Secondary Window (Display ", 0},
        {"(Display)", 0},
        {"short", 0},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(parseDisplayIndexFromTitle(entry.title), entry.index) << entry.title;
    }
}

// Stdout is captured from before the first creation, so the host's set-up messages for all three
// windows land in the log.
TEST_F(Win32HostTest, ToolbarAndOverlaysAreSetUpByTitle) {
    const std::vector<RECT> monitors = monitorAreas();
    ASSERT_FALSE(monitors.empty());
    ::testing::internal::CaptureStdout();
    // The toolbar is given an explicit 600 by 80 size; the overlays use the engine's default size
    // until the host places them.
    HWND toolbar = engine.createWindow(kToolbar, 600, 80);
    HWND overlay1 = engine.createWindow(kOverlay1);
    HWND overlay2 = engine.createWindow(kOverlay2);
    ASSERT_TRUE(awaitCreated(3));
    const std::string log = ::testing::internal::GetCapturedStdout();

    // The toolbar: frameless with a resize border, topmost.
    EXPECT_EQ(styleOf(toolbar) & (WS_POPUP | WS_THICKFRAME), WS_POPUP | WS_THICKFRAME);
    // None of the caption, system-menu or minimize/maximize bits may remain on the toolbar.
    EXPECT_EQ(styleOf(toolbar) & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);
    EXPECT_TRUE(exStyleOf(toolbar) & WS_EX_TOPMOST);
    // Wine ignores changes to the creation record, so the start geometry stays
    // the engine's; the overlays are placed after their creation.
    // Wine 8 shows the rig's two displays as one monitor; an index beyond the
    // monitors falls back to the primary one after one refresh.
    const RECT& second = monitors.size() > 1 ? monitors[1] : monitors[0];
    const std::vector<std::pair<HWND, RECT>> overlays{{overlay1, monitors[0]}, {overlay2, second}};
    for (const auto& [overlay, monitor] : overlays) {
        // Only WS_POPUP may be set among these three bits, so an overlay has neither a resize
        // border nor a caption.
        EXPECT_EQ(styleOf(overlay) & (WS_POPUP | WS_THICKFRAME | WS_CAPTION), WS_POPUP);
        EXPECT_EQ(exStyleOf(overlay) & (WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT | WS_EX_TOPMOST),
                  WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT | WS_EX_TOPMOST);
        // Layered, fully opaque: the transparent style lets the mouse through only so.
        EXPECT_TRUE(exStyleOf(overlay) & WS_EX_LAYERED);
        // GetLayeredWindowAttributes fills alpha and flags only for a window that has layered
        // attributes set, so the zero starting values make a missing setup fail the checks.
        BYTE alpha = 0;
        DWORD flags = 0;
        EXPECT_TRUE(GetLayeredWindowAttributes(overlay, nullptr, &alpha, &flags));
        EXPECT_EQ(alpha, 255);
        // LWA_ALPHA alone means no colour key is in use, only uniform opacity.
        EXPECT_EQ(flags, static_cast<DWORD>(LWA_ALPHA));
        // Each overlay must cover its monitor exactly, after the host moved it there following
        // creation.
        EXPECT_TRUE(sameRect(rectOf(overlay), monitor));
    }
    // Wine cannot leave windows out of captures and says so.
    EXPECT_THAT(log, HasSubstr("[WindowManager] Failed to set capture affinity (error: 8)"));
    EXPECT_THAT(log, HasSubstr("[WindowManager] Intercepting window creation for HWND: "));
    // This fallback line appears only when Display 2 names a monitor that does not exist, which is
    // the single-monitor case.
    if (monitors.size() == 1) {
        EXPECT_THAT(log, HasSubstr("[WindowManager] Index 1 still out of bounds after refresh, "
                                   "using primary monitor"));
    }

    // Indices follow creation order: toolbar 0, then the overlays 1 and 2.
    const WindowRegistry& registry = windowManager->core().registry();
    EXPECT_EQ(registry.indexOf(handleOf(toolbar)), 0);
    EXPECT_EQ(registry.indexOf(handleOf(overlay1)), 1);
    EXPECT_EQ(registry.indexOf(handleOf(overlay2)), 2);
}

// A click on a set-up overlay reaches the window below it.
TEST_F(Win32HostTest, APointOverASetUpOverlayReachesTheWindowBelow) {
    // A static control that takes the mouse (SS_NOTIFY), below the overlay.
    HWND below =
        CreateWindowExW(0, L"STATIC", L"below", WS_POPUP | WS_VISIBLE | SS_NOTIFY, 100, 100, 300,
                        300, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    // The static control spans 100..400 on both axes, so the probe point (200, 200) lies inside
    // it.
    ASSERT_NE(below, nullptr);
    HWND overlay = engine.createWindow(kOverlay1);
    ASSERT_TRUE(awaitCreated(1));
    // Showing is delayed by the host, so the test pumps messages until the overlay is visible
    // before probing.
    ASSERT_TRUE(pumpUntil([&] { return IsWindowVisible(overlay) != FALSE; }, 5s));
    RECT area{};
    GetWindowRect(overlay, &area);
    // Without this, the hit test below would pass even if the overlay did not cover the point at
    // all.
    ASSERT_TRUE(area.left <= 200 && 200 < area.right && area.top <= 200 && 200 < area.bottom)
        << "the overlay covers the window below";
    // The overlay must be above the control; otherwise the control would be hit regardless of
    // click-through.
    EXPECT_LT(zPosition(overlay), zPosition(below));
    // WindowFromPoint skips the layered, transparent overlay only if its set-up took effect;
    // otherwise the overlay itself is returned.
    HWND hit = WindowFromPoint({200, 200});
    wchar_t className[64] = L"";
    GetClassNameW(hit, className, 64);
    // The extra stream output names the class and parent of whatever was hit, to tell a wrong hit
    // apart.
    EXPECT_EQ(hit, below) << "hit " << hit << " of class " << wideToUtf8(className) << ", overlay "
                          << overlay << ", parent " << GetParent(hit);
    DestroyWindow(below);
}

TEST_F(Win32HostTest, OnlyTopLevelWindowsOfTheEngineClassAreTracked) {
    HWND toolbar = engine.createWindow(kToolbar);
    // A message-only and a child window of the engine's class, and a top-level
    // window of another class: none is tracked or reported.
    HWND messageOnly = CreateWindowExW(0, kEngineClasses.hostWindow.c_str(), L"Secondary Window", 0,
                                       0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    // WS_CHILD with the toolbar as parent: it has the engine's class but is not top-level.
    HWND child = CreateWindowExW(0, kEngineClasses.hostWindow.c_str(), L"Secondary Window",
                                 WS_CHILD, 0, 0, 10, 10, toolbar, nullptr, nullptr, nullptr);
    // A top-level popup of another class, given a title the host would otherwise match.
    HWND other = CreateWindowExW(0, L"STATIC", L"Secondary Window", WS_POPUP, 0, 0, 10, 10, nullptr,
                                 nullptr, nullptr, nullptr);
    HWND overlay = engine.createWindow(kOverlay1);
    // Only the toolbar and the overlay count as created; waiting for two proves the other three
    // did not add to the count first.
    ASSERT_TRUE(awaitCreated(2));
    // Extra pumping gives any late event from the untracked windows time to arrive before the
    // count is checked.
    pumpFor(50ms);

    EXPECT_EQ(app.windowEvents.size(), 2u);
    const WindowRegistry& registry = windowManager->core().registry();
    // The overlay gets index 1 because the toolbar already holds 0; the untracked windows took no
    // index in between.
    EXPECT_EQ(registry.indexOf(handleOf(overlay)), 1);
    for (HWND untracked : {messageOnly, child, other}) {
        EXPECT_FALSE(registry.indexOf(handleOf(untracked)).has_value());
    }
    // These two were not made by the engine, so the test destroys them itself.
    DestroyWindow(messageOnly);
    DestroyWindow(other);
}

TEST_F(Win32HostTest, WindowShownAtOnceStaysHiddenUntilItsShowTimer) {
    HWND window = engine.createWindow(kToolbar);
    // The engine shows the window right away, but the host holds it hidden.
    ShowWindow(window, SW_SHOW);
    const auto created = std::chrono::steady_clock::now();
    EXPECT_FALSE(IsWindowVisible(window));
    pumpFor(100ms);
    EXPECT_FALSE(IsWindowVisible(window));
    ASSERT_TRUE(pumpUntil([&] { return IsWindowVisible(window) != FALSE; }, 1s));
    // Measured from just after ShowWindow, the window may become visible no sooner than 190 ms
    // later.
    EXPECT_GE(std::chrono::steady_clock::now() - created, 190ms);
}

TEST_F(Win32HostTest, WindowNeverShownByTheEngineIsShownWhenReady) {
    HWND window = engine.createWindow("Some panel");
    // Even without a ShowWindow call, the host shows the window itself within a second.
    ASSERT_TRUE(pumpUntil([&] { return IsWindowVisible(window) != FALSE; }, 1s));
}

TEST_F(Win32HostTest, ToolbarStaysAboveTheOverlaysWhenAnOverlayIsActivated) {
    HWND toolbar = engine.createWindow(kToolbar, 600, 80);
    HWND overlay1 = engine.createWindow(kOverlay1);
    HWND overlay2 = engine.createWindow(kOverlay2);
    ASSERT_TRUE(awaitCreated(3));
    // Restacking is checked only once the windows are ready, so the show timers do not interfere.
    awaitReady();

    for (HWND activated : {overlay1, overlay2}) {
        ::testing::internal::CaptureStdout();
        SetForegroundWindow(activated);
        pumpFor(100ms);
        const std::string log = ::testing::internal::GetCapturedStdout();
        // The count in the message is the number of overlays, 2 here.
        EXPECT_THAT(log, HasSubstr("[WindowManager] Ensured primary window stays above 2 secondary "
                                   "window(s)"));
        EXPECT_LT(zPosition(toolbar), zPosition(overlay1));
        EXPECT_LT(zPosition(toolbar), zPosition(overlay2));
        // Overlays are restacked in order: a later one above an earlier one.
        EXPECT_LT(zPosition(overlay2), zPosition(overlay1));
    }
}

TEST_F(Win32HostTest, WindowEventsCarryTheirKeysWithFixedIntegerWidths) {
    HWND toolbar = engine.createWindow(kToolbar, 600, 80);
    ASSERT_TRUE(awaitCreated(1));
    // The first event is the creation of the toolbar.
    const EncodableValue created = app.windowEvents.at(0);
    EXPECT_EQ(field(created, "eventType"), EncodableValue("created"));
    // Handles travel as 64-bit integers.
    EXPECT_EQ(field(created, "hwnd"), EncodableValue(std::int64_t{handleOf(toolbar)}));
    EXPECT_EQ(field(created, "className"), EncodableValue("QuorvelTestEngineWindow"));
    EXPECT_EQ(field(created, "title"), EncodableValue(kToolbar));
    const RECT rect = rectOf(toolbar);
    // Dimensions are 32-bit x, y, width and height derived from the window rect; for example, a
    // rect of 10,20 to 610,100 gives width 600 and height 80.
    EXPECT_EQ(field(created, "dimensions"),
              EncodableValue(EncodableMap{{"x", std::int32_t{rect.left}},
                                          {"y", std::int32_t{rect.top}},
                                          {"width", std::int32_t{rect.right - rect.left}},
                                          {"height", std::int32_t{rect.bottom - rect.top}}}));
    // WS_POPUP is the top bit: the style arrives sign-extended, so negative.
    ASSERT_TRUE(holds<std::int64_t>(field(created, "style")));
    // A positive value would mean the style was zero-extended or sent with the wrong width.
    EXPECT_LT(std::get<std::int64_t>(field(created, "style")), 0);
    EXPECT_TRUE(holds<std::int64_t>(field(created, "exStyle")));
    EXPECT_EQ(field(created, "processId"), EncodableValue(std::int64_t{GetCurrentProcessId()}));
    EXPECT_EQ(field(created, "threadId"), EncodableValue(std::int64_t{GetCurrentThreadId()}));
    // Whether the window is visible at this point depends on the show timer, so only the type is
    // checked.
    EXPECT_TRUE(holds<bool>(field(created, "isVisible")));
    EXPECT_EQ(field(created, "isEnabled"), EncodableValue(true));
    // A top-level window with no owner reports both parent and owner as absent rather than zero.
    EXPECT_TRUE(holds<std::monostate>(field(created, "parentHwnd")));
    EXPECT_TRUE(holds<std::monostate>(field(created, "ownerHwnd")));

    // The log is cleared after ready, so the move event is not mixed up with set-up events.
    awaitReady();
    app.windowEvents.clear();
    // The flags make this a pure move: size, z-order and activation stay unchanged.
    SetWindowPos(toolbar, nullptr, 40, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(pumpUntil([&] { return !app.windowEvents.empty(); }));
    const EncodableValue moved = app.windowEvents.back();
    EXPECT_EQ(field(moved, "eventType"), EncodableValue("moved"));
    EXPECT_EQ(field(field(moved, "dimensions"), "x"), EncodableValue(std::int32_t{40}));
    EXPECT_EQ(field(field(moved, "dimensions"), "y"), EncodableValue(std::int32_t{50}));
    EXPECT_TRUE(holds<bool>(field(moved, "isVisible")));
    // Style fields are sent only in creation events; move events carry them as absent.
    EXPECT_TRUE(holds<std::monostate>(field(moved, "style")));

    app.windowEvents.clear();
    // The tick count is read before destruction, so the event's timestamp can only be equal to or
    // later than it.
    const auto before = static_cast<std::int64_t>(GetTickCount64());
    DestroyWindow(toolbar);
    ASSERT_TRUE(pumpUntil([&] { return !app.windowEvents.empty(); }));
    const EncodableValue destroyed = app.windowEvents.back();
    EXPECT_EQ(field(destroyed, "eventType"), EncodableValue("destroyed"));
    EXPECT_EQ(field(destroyed, "hwnd"), EncodableValue(std::int64_t{handleOf(toolbar)}));
    EXPECT_EQ(field(destroyed, "title"), EncodableValue(kToolbar));
    ASSERT_TRUE(holds<std::int64_t>(field(destroyed, "timestamp")));
    EXPECT_GE(std::get<std::int64_t>(field(destroyed, "timestamp")), before);
    // A destroyed window's rect can no longer be read, so dimensions are absent.
    EXPECT_TRUE(holds<std::monostate>(field(destroyed, "dimensions")));
    // Destroying the toolbar also clears the registry's primary window.
    EXPECT_FALSE(windowManager->core().registry().primaryWindow().has_value());
}

TEST_F(Win32HostTest, DestroyedWindowsIndexIsNeverGivenAgain) {
    HWND toolbar = engine.createWindow(kToolbar);
    engine.createWindow(kOverlay1);
    ASSERT_TRUE(awaitCreated(2));
    DestroyWindow(toolbar);
    HWND later = engine.createWindow(kOverlay2);
    ASSERT_TRUE(awaitCreated(3));
    // Before destruction the toolbar had index 0 and the overlay index 1; the new window gets 2,
    // not the freed 0.
    EXPECT_EQ(windowManager->core().registry().indexOf(handleOf(later)), 2);
}

TEST_F(Win32HostTest, SecondInitialisationChangesNothing) {
    ::testing::internal::CaptureStdout();
    // The fixture has already initialised the manager; calling again returns true and prints
    // nothing, so no second set-up runs.
    EXPECT_TRUE(windowManager->initialize(engine.hostMessenger(), GetModuleHandleW(nullptr)));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

}  // namespace
}  // namespace quorvel::host::win32::testing

namespace quorvel::host::win32::testing {
namespace {

TEST_F(Win32HostTest, DpiChangeShowsAWaitingWindowAtOnce) {
    HWND window = engine.createWindow("Some window");
    ASSERT_TRUE(awaitCreated(1));
    // The window is still under its show timer here.
    EXPECT_FALSE(IsWindowVisible(window));
    RECT suggested{};
    GetWindowRect(window, &suggested);
    // SendMessageW is synchronous, and the suggested rect is the window's own so no resize
    // results; the visibility checks can follow immediately.
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_TRUE(windowManager->hostWindows().isReady(window));
}

// The default handling of a title or icon repaints a visible frame; the window
// must not flash before it is shown, and keeps its style afterwards.
LONG_PTR styleSeenDuringSetText = 0;
// Reset by the timer test before it starts counting; incremented only by recordingEngineProc.
int timersSeenByTheEngine = 0;

// Stands in for the engine's window procedure: it records the style seen during WM_SETTEXT, counts
// WM_TIMER messages and leaves the rest to DefWindowProcW.
LRESULT CALLBACK recordingEngineProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SETTEXT) styleSeenDuringSetText = GetWindowLongPtrW(window, GWL_STYLE);
    if (message == WM_TIMER) ++timersSeenByTheEngine;
    return DefWindowProcW(window, message, wParam, lParam);
}

// Puts the recording procedure behind the host's subclass, as the engine's own.
void recordEngineMessages(Win32WindowManager& windowManager, HWND window) {
    // The procedure is replaced before subclassing, so the host's subclass ends up in front of the
    // recording procedure; doing it the other way round would put the recording procedure in front
    // of the host.
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(recordingEngineProc));
    windowManager.hostWindows().subclass(window);
}

TEST_F(Win32HostTest, TitleIsSetWithoutTheVisibleStyle) {
    // Made directly with the engine's class and without WS_VISIBLE, so visibility comes only from
    // the host's show.
    HWND window = CreateWindowExW(0, kEngineClasses.hostWindow.c_str(), L"Panel", WS_POPUP, 0, 0,
                                  100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(awaitCreated(1));
    awaitReady();
    recordEngineMessages(*windowManager, window);
    ASSERT_TRUE(IsWindowVisible(window));
    const LONG_PTR before = GetWindowLongPtrW(window, GWL_STYLE);
    SetWindowTextW(window, L"Panel 2");
    // While the default title handling runs, the visible bit is cleared so the frame is not
    // repainted.
    EXPECT_FALSE(styleSeenDuringSetText & WS_VISIBLE);
    // Afterwards the style, visible bit included, must be exactly what it was before.
    EXPECT_EQ(GetWindowLongPtrW(window, GWL_STYLE), before);
    DestroyWindow(window);
}

TEST_F(Win32HostTest, EveryTimerOfAHostWindowIsTheHosts) {
    HWND window = engine.createWindow("Some window");
    ASSERT_TRUE(awaitCreated(1));
    recordEngineMessages(*windowManager, window);
    timersSeenByTheEngine = 0;
    // A private timer id set on the host window; none of its ticks may reach the engine procedure,
    // since the host keeps every WM_TIMER of the window.
    SetTimer(window, 77, 10, nullptr);
    pumpFor(100ms);
    KillTimer(window, 77);
    EXPECT_EQ(timersSeenByTheEngine, 0);
}

class Win32HostWithoutListenerTest : public Win32HostTest {
  protected:
    // Replaces the fixture's SetUp so that only initialize runs; the test itself calls
    // listenToWindowEvents later.
    void SetUp() override {
        ASSERT_TRUE(windowManager->initialize(engine.hostMessenger(), GetModuleHandleW(nullptr)));
    }
};

TEST_F(Win32HostWithoutListenerTest, WindowMadeWhileNobodyListensIsNeverReported) {
    HWND early = engine.createWindow("Quorvel Toolbar");
    pumpFor(50ms);
    // Listening starts only after the window already exists.
    app.listenToWindowEvents();
    pumpFor(50ms);
    EXPECT_TRUE(app.windowEvents.empty());
    // Because the window was made while nobody listened, it is never given a registry index.
    EXPECT_FALSE(windowManager->core().registry().indexOf(handleOf(early)).has_value());
    // Its destruction is reported now that the application listens.
    DestroyWindow(early);
    ASSERT_TRUE(pumpUntil([&] { return !app.windowEvents.empty(); }));
    // The first event to arrive is the destruction, with no creation event before it.
    EXPECT_EQ(field(app.windowEvents[0], "eventType"), EncodableValue("destroyed"));
}

}  // namespace
}  // namespace quorvel::host::win32::testing
