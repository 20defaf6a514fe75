// The host's input channels on Win32: the low-level mouse hook behind the
// cursor-watch events (driven by SendInput), and pen samples and pen drags on
// the view children (pointer functions faked: Wine has none).
#include <gmock/gmock.h>

#include <thread>
#include <vector>

#include "win32_host_fixture.h"

namespace quorvel::host::win32::testing {
namespace {

using engine::EncodableMap;
using engine::EncodableValue;
using ::testing::HasSubstr;

// Win32 pointer update, down and up message numbers; the tests send them straight to a view child,
// and whatever the window manager then asks about the pointer is answered by the fake functions
// below.
constexpr UINT kPointerUpdate = 0x0245;
constexpr UINT kPointerDown = 0x0246;
constexpr UINT kPointerUp = 0x0247;

// Scales a pixel into the 0..65536 range of absolute SendInput coordinates, rounding up so that
// scaling back and truncating lands on the same pixel: 321 on a 1920-wide screen gives
// ceil(21037056 / 1920) = 10957, and 10957 * 1920 / 65536 is 321.005; rounding down would give
// 10956, which comes back as 320.
LONG normalised(int pixel, int extent) {
    return static_cast<LONG>((static_cast<long long>(pixel) * 65536 + extent - 1) / extent);
}

// Sends one synthetic mouse event, then pumps for 30 ms so the hook and the window manager have
// handled it before the caller checks anything.
void sendMouse(DWORD flags, int x = 0, int y = 0) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    // Only absolute events get coordinates; button events keep zero offsets and act wherever the
    // cursor already is.
    if (flags & MOUSEEVENTF_ABSOLUTE) {
        input.mi.dx = normalised(x, GetSystemMetrics(SM_CXSCREEN));
        input.mi.dy = normalised(y, GetSystemMetrics(SM_CYSCREEN));
    }
    SendInput(1, &input, sizeof(input));
    pumpFor(30ms);
}

void moveMouseTo(int x, int y) {
    sendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, x, y);
}

TEST_F(Win32HostTest, MouseHookSendsMovesAndTheReleaseThatEndsTracking) {
    HWND window = engine.createWindow("Some window");
    ASSERT_TRUE(awaitCreated(1));
    // Listening starts before the watch so the first move cannot be missed.
    app.listenToCursorWatchEvents();
    const Reply started = app.call("startCursorWatch", EncodableMap{{"hwnd", handleOf(window)}});
    ASSERT_TRUE(started.succeeded);

    moveMouseTo(321, 234);
    // Checked first because back() on an empty list is undefined.
    ASSERT_FALSE(app.cursorWatchEvents.empty());
    EXPECT_EQ(app.cursorWatchEvents.back(),
              EncodableValue(EncodableMap{
                  {"type", "move"}, {"x", 321.0}, {"y", 234.0}, {"buttons", std::int64_t{0}}}));
    // The press and release carry no position, so the release must be reported at 321, where the
    // last move left the cursor.
    sendMouse(MOUSEEVENTF_LEFTDOWN);
    sendMouse(MOUSEEVENTF_LEFTUP);
    // The release can reach the events after the 30 ms pump in sendMouse, so this waits for it.
    ASSERT_TRUE(pumpUntil(
        [&] { return field(app.cursorWatchEvents.back(), "type") == EncodableValue("up"); }));
    EXPECT_EQ(field(app.cursorWatchEvents.back(), "x"), EncodableValue(321.0));

    // One release ends the tracking: later moves send nothing.
    const std::size_t count = app.cursorWatchEvents.size();
    moveMouseTo(100, 100);
    EXPECT_EQ(app.cursorWatchEvents.size(), count);
}

// What the fake pointer functions report.
struct FakePen {
    // Contact is the default, so samples count as touching unless a test clears the flags to make
    // the pen hover.
    std::uint32_t flags = kPointerFlagInContact;
    POINT location{};
    DWORD time = 0;
    std::vector<PenInfoRecord> history;  // newest first, as the system lists it

    // A single instance per process, the only state the fake functions can reach as plain function
    // pointers; Win32PenTest::SetUp resets it so no flags, location or history carry over between
    // tests.
    static FakePen& current() {
        static FakePen pen;
        return pen;
    }
};

// Zeroes the record, then reports a pen with the requested id and FakePen's flags, location and
// time; it never fails.
BOOL WINAPI fakeGetPointerInfo(UINT32 pointerId, PointerInfoRecord* info) {
    *info = {};
    info->pointerType = kPointerTypePen;
    info->pointerId = pointerId;
    info->pointerFlags = FakePen::current().flags;
    info->pixelLocation = FakePen::current().location;
    info->time = FakePen::current().time;
    return TRUE;
}

// Pressure is always 512 and the barrel flag always set, which is why an overlay's "down" event
// reports barrelPressed as true.
BOOL WINAPI fakeGetPointerPenInfo(UINT32 pointerId, PenInfoRecord* pen) {
    *pen = {};
    fakeGetPointerInfo(pointerId, &pen->pointerInfo);
    pen->pressure = 512;
    pen->penFlags = kPenFlagBarrel;
    return TRUE;
}

// With no history this answers FALSE and leaves count alone; otherwise it sets count to the
// history's size and copies every entry when a buffer is given, never reading the incoming count,
// so a buffer must have room for the whole list.
BOOL WINAPI fakeGetPointerPenInfoHistory(UINT32, UINT32* count, PenInfoRecord* records) {
    const std::vector<PenInfoRecord>& history = FakePen::current().history;
    if (history.empty()) return FALSE;
    if (records != nullptr) std::copy(history.begin(), history.end(), records);
    *count = static_cast<UINT32>(history.size());
    return TRUE;
}

// Only type, position, time and pressure are set; the pointer id stays zero, yet the test expects
// id 7 on each event, the id the message carried.
PenInfoRecord historyEntry(int x, int y, DWORD time, std::uint32_t pressure) {
    PenInfoRecord record{};
    record.pointerInfo.pointerType = kPointerTypePen;
    record.pointerInfo.pixelLocation = {x, y};
    record.pointerInfo.time = time;
    record.pressure = pressure;
    return record;
}

// Starts from the real lookup so every other system function stays real, and swaps in only the
// three pen queries.
SystemFunctions fakePenFunctions() {
    SystemFunctions functions = SystemFunctions::lookUp();
    functions.getPointerInfo = fakeGetPointerInfo;
    functions.getPointerPenInfo = fakeGetPointerPenInfo;
    functions.getPointerPenInfoHistory = fakeGetPointerPenInfoHistory;
    return functions;
}

class Win32PenTest : public Win32HostTest {
  protected:
    // Order matters: the fake pen is reset and the manager replaced before the base SetUp, which
    // initialises whatever manager the pointer holds at that moment.
    void SetUp() override {
        FakePen::current() = {};
        windowManager = std::make_unique<Win32WindowManager>(kEngineClasses, fakePenFunctions());
        Win32HostTest::SetUp();
        app.listenToStylusEvents();
        toolbar = engine.createWindow("Quorvel Toolbar", 600, 80);
        overlay1 = engine.createWindow("Quorvel Secondary Window (Display 1)");
        overlay2 = engine.createWindow("Quorvel Secondary Window (Display 2)");
        ASSERT_TRUE(awaitCreated(3));
    }

    // The message goes to the engine's view child, not the top-level window, with the pointer id
    // as wParam; SendMessageW returns only after the handler has run.
    static LRESULT sendPointer(HWND window, UINT message, std::uint16_t pointerId) {
        return SendMessageW(TestEngine::viewChildOf(window), message, pointerId, 0);
    }

    HWND toolbar = nullptr;
    HWND overlay1 = nullptr;
    HWND overlay2 = nullptr;
};

TEST_F(Win32PenTest, CoalescedHistoryIsSentOldestFirst) {
    // Listed newest first like the system's history; the events must come out oldest first, so
    // entry (10, 11, 1000, 512) becomes event 0.
    FakePen::current().history = {historyEntry(40, 41, 4000, 1024), historyEntry(30, 31, 3000, 0),
                                  historyEntry(20, 21, 2000, 256), historyEntry(10, 11, 1000, 512)};
    sendPointer(overlay1, kPointerUpdate, 7);
    pumpUntil([&] { return app.stylusEvents.size() >= 4; });
    // Exactly four, so the message's own sample is not sent on top of its history.
    ASSERT_EQ(app.stylusEvents.size(), 4u);
    const RECT origin = [&] {
        RECT rect{};
        GetWindowRect(overlay1, &rect);
        return rect;
    }();
    // Pressure is the raw value over 1024: 512, 256, 0 and 1024 in oldest-first order give 0.5,
    // 0.25, 0.0 and 1.0.
    const double expectedPressure[] = {0.5, 0.25, 0.0, 1.0};
    for (std::size_t i = 0; i < 4; ++i) {
        const EncodableValue& event = app.stylusEvents[i];
        EXPECT_EQ(field(event, "type"), EncodableValue("update"));
        EXPECT_EQ(field(event, "timestamp"), EncodableValue(std::int64_t(1000 * (i + 1))));
        // Positions are relative to the window's left edge: event 0 at screen x 10 gives 10 minus
        // origin.left.
        EXPECT_EQ(field(event, "x"), EncodableValue(10.0 * (i + 1) - origin.left));
        EXPECT_EQ(field(event, "pressure"), EncodableValue(expectedPressure[i]));
        EXPECT_EQ(field(event, "pointerId"), EncodableValue(std::int64_t{7}));
        EXPECT_EQ(field(event, "targetWindow"), EncodableValue("secondary"));
        EXPECT_EQ(field(event, "targetHwnd"), EncodableValue(handleOf(overlay1)));
    }
}

TEST_F(Win32PenTest, EveryOverlayIsAPenTargetAndTheToolbarIsNot) {
    FakePen::current().location = {50, 60};
    FakePen::current().time = 77;
    sendPointer(toolbar, kPointerDown, 3);
    // A fixed pump, since the check is that nothing arrives.
    pumpFor(50ms);
    EXPECT_TRUE(app.stylusEvents.empty()) << "the toolbar's pen input is the engine's";

    ::testing::internal::CaptureStdout();
    sendPointer(overlay2, kPointerDown, 3);
    pumpUntil([&] { return !app.stylusEvents.empty(); });
    EXPECT_THAT(::testing::internal::GetCapturedStdout(),
                HasSubstr("  -> This event targets window index 2"));
    ASSERT_EQ(app.stylusEvents.size(), 1u);
    const EncodableValue& event = app.stylusEvents[0];
    EXPECT_EQ(field(event, "type"), EncodableValue("down"));
    EXPECT_EQ(field(event, "targetWindow"), EncodableValue("window_2"));
    // The timestamp is FakePen's time of 77; isInverted is false because the fake sets no pen flag
    // but the barrel.
    EXPECT_EQ(field(event, "timestamp"), EncodableValue(std::int64_t{77}));
    EXPECT_EQ(field(event, "barrelPressed"), EncodableValue(true));
    EXPECT_EQ(field(event, "isInverted"), EncodableValue(false));
}

TEST_F(Win32PenTest, PenDragMovesTheWindowWithTheFirstPenInContactUntilItLifts) {
    // The windows must be shown before one can be made foreground, and the stylus drag acts on the
    // foreground window.
    awaitReady();
    SetForegroundWindow(toolbar);
    pumpFor(50ms);
    ASSERT_EQ(GetForegroundWindow(), toolbar);
    POINT cursor{};
    // The pen comes down at the cursor, so the later update is an offset of (30, 20) from it and
    // the toolbar must move by exactly that.
    GetCursorPos(&cursor);
    RECT before{};
    GetWindowRect(toolbar, &before);
    ASSERT_TRUE(app.call("startStylusDragging").succeeded);

    // A hovering pen does not latch: its input is handled as usual.
    FakePen::current().flags = 0;
    FakePen::current().location = {cursor.x + 100, cursor.y + 100};
    sendPointer(overlay1, kPointerUpdate, 9);
    pumpUntil([&] { return !app.stylusEvents.empty(); });
    EXPECT_EQ(field(app.stylusEvents.back(), "type"), EncodableValue("hover"));

    // The first pen in contact latches and moves the window.
    FakePen::current().flags = kPointerFlagInContact;
    FakePen::current().location = cursor;
    sendPointer(overlay1, kPointerDown, 7);
    FakePen::current().location = {cursor.x + 30, cursor.y + 20};
    sendPointer(overlay1, kPointerUpdate, 7);
    // Read with no pump in between: the toolbar has already moved by the time SendMessageW
    // returns.
    RECT moved{};
    GetWindowRect(toolbar, &moved);
    EXPECT_EQ(moved.left, before.left + 30);
    EXPECT_EQ(moved.top, before.top + 20);
    pumpFor(30ms);
    // Only the earlier hover event was sent; pointer 7's down and update went to the drag.
    const std::size_t sent = app.stylusEvents.size();
    EXPECT_EQ(sent, 1u) << "the drag's pen input is consumed";

    // A second pen draws as usual meanwhile.
    sendPointer(overlay1, kPointerUpdate, 8);
    pumpUntil([&] { return app.stylusEvents.size() > sent; });
    EXPECT_EQ(field(app.stylusEvents.back(), "pointerId"), EncodableValue(std::int64_t{8}));

    ::testing::internal::CaptureStdout();
    // Stdout is read right after the synchronous send, so the message is printed while the up is
    // handled.
    sendPointer(overlay1, kPointerUp, 7);
    EXPECT_THAT(::testing::internal::GetCapturedStdout(),
                HasSubstr("[WindowManager] Stylus drag ended (pointer up)"));
    EXPECT_FALSE(windowManager->core().stylusDrag().active);
    // The next stroke of the same pen draws.
    sendPointer(overlay1, kPointerDown, 7);
    pumpUntil([&] { return field(app.stylusEvents.back(), "type") == EncodableValue("down"); });
    EXPECT_EQ(field(app.stylusEvents.back(), "pointerId"), EncodableValue(std::int64_t{7}));
}

}  // namespace
}  // namespace quorvel::host::win32::testing

namespace quorvel::host::win32::testing {
namespace {

// The system's move loop runs inside the call; the mouse moves from another
// thread meanwhile, as the user's hand would.
TEST_F(Win32HostTest, StartDraggingMovesTheForegroundToolbarWithTheMouse) {
    HWND toolbar = engine.createWindow("Quorvel Toolbar", 600, 80);
    HWND other = engine.createWindow("Some window");
    ASSERT_TRUE(awaitCreated(2));
    awaitReady();
    // With the toolbar at (200, 200) and the press at (300, 220), the last move to (350, 260) is
    // an offset of (50, 40), so the toolbar must end at (250, 240).
    SetWindowPos(toolbar, nullptr, 200, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    SetForegroundWindow(toolbar);
    pumpFor(50ms);
    ASSERT_EQ(GetForegroundWindow(), toolbar);

    moveMouseTo(300, 220);
    sendMouse(MOUSEEVENTF_LEFTDOWN);
    // The move loop inside startDragging blocks this thread until the button is released, so the
    // moves and the release come from another thread; the 300 ms sleep lets the loop start first.
    std::thread hand([] {
        Sleep(300);
        moveMouseTo(340, 250);
        Sleep(100);
        moveMouseTo(350, 260);
        Sleep(100);
        sendMouse(MOUSEEVENTF_LEFTUP);
    });
    // The handle passed is not the one that moves: the foreground window does.
    const Reply reply = app.call("startDragging", EncodableMap{{"hwnd", handleOf(other)}});
    hand.join();
    EXPECT_TRUE(reply.succeeded);
    RECT rect{};
    GetWindowRect(toolbar, &rect);
    EXPECT_EQ(rect.left, 250);
    EXPECT_EQ(rect.top, 240);
}

// A global because the window procedure has nowhere else to keep state; reset right before the
// call.
bool dialogAskedToClose = false;

LRESULT CALLBACK recordingDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) dialogAskedToClose = true;
    return DefDlgProcW(window, message, wParam, lParam);
}

TEST_F(Win32HostTest, CancelFilePickerClosesTheOpenDialogsOfThisProcess) {
    // "#32770" is the system dialog class, so this top-level window of this process looks like an
    // open file dialog.
    HWND dialog = CreateWindowExW(0, L"#32770", L"Open", WS_POPUP | WS_VISIBLE | WS_CAPTION, 10, 10,
                                  200, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(dialog, nullptr);
    // Subclassed after creation, so every message from here on passes the recorder.
    SetWindowLongPtrW(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(recordingDialogProc));
    dialogAskedToClose = false;
    const Reply reply = app.call("cancelFilePicker", EncodableMap{});
    EXPECT_EQ(reply.value, EncodableValue(true));
    // Pumped, since the close request may arrive as a posted message.
    EXPECT_TRUE(pumpUntil([] { return dialogAskedToClose; }));
    DestroyWindow(dialog);
}

}  // namespace
}  // namespace quorvel::host::win32::testing
