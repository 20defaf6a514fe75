/*
 * Checks WindowManagerService against FakeHost over a messenger pair driven by the Qt task runner.
 * It covers host queries and their fallback values, actions with their log lines and rethrown host
 * errors, and the tracked-window table fed by the window-event stream. It also covers lookups and
 * waits by title, drawing-window passthrough under an override count, file-picker cancel retries
 * and the cursorwatch bridge. Most checks capture standard output with output() and compare the
 * service's log lines exactly. Event tests call startMonitoring first and then deliver, which
 * waits until the service has passed on every well-formed event.
 */
#include "services/window_manager_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <functional>
#include <string>
#include <vector>

#include "engine/channels/messenger_pair.h"
#include "engine/qt/qt_task_runner.h"
#include "fake_host.h"
#include "services/host_map.h"

namespace quorvel {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using testing::await;
using testing::displayMap;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::output;
using testing::processEventsUntil;
using testing::windowEvent;

// A cursorwatch whose start result and events the test sets.
class FakeCursorWatch : public CursorWatchSource {
  public:
    // Counts starts and returns the configured result so tests can make the hook fail; stop in
    // this fake always succeeds.
    bool start() override {
        ++starts;
        return startSucceeds;
    }
    bool stop() override {
        ++stops;
        return true;
    }
    // Records each requested discard time so tests can see what startCursorWatchFrom asked the
    // binding to drop.
    void discardEventsUntil(std::uint32_t time) override { discardedUntil.push_back(time); }
    std::string getLastError() override { return "hook refused"; }
    // Tests push events into stream directly; the service sees them through this getter.
    Broadcast<CursorWatchEvent>& events() override { return stream; }

    bool startSucceeds = true;
    int starts = 0;
    int stops = 0;
    std::vector<std::uint32_t> discardedUntil;
    Broadcast<CursorWatchEvent> stream;
};

class WindowManagerServiceTest : public ::testing::Test {
  protected:
    // cursorWatch and the lookup counter are declared before service, so both exist when the
    // service is given the getter; the getter counts each time the service asks for the source.
    WindowManagerServiceTest()
        : messengers(runner),
          host(messengers.host()),
          service(messengers.application(), [this]() -> CursorWatchSource& {
              ++cursorWatchLookups;
              return cursorWatch;
          }) {}

    void startMonitoring() {
        service.startMonitoring();
        // Monitoring subscribes asynchronously, and events sent before the host holds a sink would
        // be refused. The wait keeps later sends from failing.
        ASSERT_TRUE(processEventsUntil([this] { return host.hasWindowEventListener(); }));
    }

    // Sends the events and waits until the service has passed each on.
    void deliver(const std::vector<EncodableValue>& events) {
        // A temporary subscription counts only the events passed on during this call.
        std::size_t seen = 0;
        const auto counting = service.windowEvents().listen([&seen](const WindowInfo&) { ++seen; });
        std::size_t wellFormed = 0;
        for (const auto& event : events) {
            ASSERT_TRUE(host.sendWindowEvent(event));
            wellFormed += parses(event) ? 1 : 0;
        }
        // Malformed events are dropped, so the wait compares against the number that parse. For
        // example, four events of which one parses wait for seen == 1.
        ASSERT_TRUE(processEventsUntil([&] { return seen == wellFormed; }));
    }

    // Malformed events are dropped and never passed on.
    static bool parses(const EncodableValue& event) {
        // Follows the same rule the service applies: a value that is not a map, or a map
        // WindowInfo rejects with TypeError, counts as malformed.
        const auto* map = std::get_if<EncodableMap>(&event);
        if (!map) return false;
        try {
            WindowInfo::fromMap(*map);
            return true;
        } catch (const TypeError&) {
            return false;
        }
    }

    std::vector<std::int64_t> trackedHandles() const {
        std::vector<std::int64_t> handles;
        for (const auto& window : service.trackedWindows()) handles.push_back(window.hwnd);
        return handles;
    }

    engine::QtTaskRunner runner;
    engine::MessengerPair messengers;
    testing::FakeHost host;
    FakeCursorWatch cursorWatch;
    int cursorWatchLookups = 0;
    WindowManagerService service;
};

TEST_F(WindowManagerServiceTest, QueriesFallBackToDefaultsOnHostErrors) {
    // Every query here gets a host error and must fall back rather than throw.
    for (const char* method : {"getScreenWidth", "getScreenHeight", "getDisplays",
                               "getWindowPosition", "getWindowSize", "cancelFilePicker"}) {
        host.fail(method, "FAILED", "boom");
    }
    double width = 0;
    double height = 0;
    // The start values differ from the fallbacks, so each check proves the value was overwritten.
    std::vector<DisplayInfo> displays{DisplayInfo{}};
    std::optional<WindowPosition> position{WindowPosition{}};
    std::optional<WindowSize> size{WindowSize{}};
    bool cancelled = true;
    const auto log = output([&] {
        width = await(service.getScreenWidth());
        height = await(service.getScreenHeight());
        displays = await(service.getDisplays());
        position = await(service.getWindowPosition(0x20A));
        size = await(service.getWindowSize(0x20A));
        cancelled = await(service.cancelFilePicker());
    });
    // The fallbacks are width 2560, height 1440, no displays, no position or size, and not
    // cancelled.
    EXPECT_EQ(width, 2560.0);
    EXPECT_EQ(height, 1440.0);
    EXPECT_TRUE(displays.empty());
    EXPECT_FALSE(position.has_value());
    EXPECT_FALSE(size.has_value());
    EXPECT_FALSE(cancelled);
    // A host error stops cancelFilePicker after one call instead of the five tries made when no
    // dialog is found.
    EXPECT_EQ(host.callsOf("cancelFilePicker").size(), 1u) << "a host error ends the tries";
    for (const char* line :
         {"Failed to get screen width: boom", "Failed to get screen height: boom",
          "Failed to get displays: boom", "Failed to get window position: boom",
          "Failed to get window size: boom", "Failed to cancel file picker: boom"}) {
        EXPECT_THAT(log, HasSubstr(std::string("[WindowManagerService] ") + line + "\n"));
    }
}

TEST_F(WindowManagerServiceTest, ScreenSizeUsesTheReplyOrTheDefaultForNull) {
    host.reply("getScreenWidth", 1920);
    // A null reply falls back to the default 1440, the same as an error.
    host.reply("getScreenHeight", EncodableValue{});
    EXPECT_EQ(await(service.getScreenWidth()), 1920.0);
    EXPECT_EQ(await(service.getScreenHeight()), 1440.0);
}

TEST_F(WindowManagerServiceTest, FailuresOtherThanHostErrorsReachTheCaller) {
    // A reply of the wrong type is not a host error, so TypeError reaches the caller and no
    // "Failed" line is logged.
    host.reply("getScreenWidth", "wide");
    host.reply("getWindowPosition", EncodableMap{{"x", 1}});
    EXPECT_THROW(await(service.getScreenWidth()), TypeError);
    std::string log = output([&] { EXPECT_THROW(await(service.getWindowPosition(1)), TypeError); });
    EXPECT_THAT(log, Not(HasSubstr("Failed")));

    // Once the host stops serving, the call ends in MissingHandlerException, which is also passed
    // on without a log line.
    host.stopServing();
    log = output([&] { EXPECT_THROW(await(service.getScreenHeight()), MissingHandlerException); });
    EXPECT_THAT(log, Not(HasSubstr("Failed")));
}

// One action: how to run it, the channel method and arguments it must send, the line logged on
// success (null when it logs nothing), and the prefix logged before the host's message on failure.
struct ActionCase {
    const char* name;
    std::function<QCoro::Task<>(WindowManagerService&)> run;
    const char* method;
    EncodableMap arguments;
    const char* successLine;
    const char* failureLine;
};

TEST_F(WindowManagerServiceTest, ActionsSendTheirArgumentsAndReraiseHostErrorsWithALogLine) {
    const std::vector<ActionCase> cases = {
        {"showWindow",
         [](auto& s) { return s.showWindow(0x20A); },
         "showWindow",
         {{"hwnd", 0x20A}},
         "Showed window 0x20a",
         "Failed to show window"},
        {"activateWindow",
         [](auto& s) { return s.activateWindow(0x20A); },
         "activateWindow",
         {{"hwnd", 0x20A}},
         "Activated window 0x20a",
         "Failed to activate window"},
        {"centerWindow",
         [](auto& s) { return s.centerWindow(0x20A); },
         "centerWindow",
         {{"hwnd", 0x20A}},
         "Centered window 0x20a",
         "Failed to center window"},
        {"setWindowBounds",
         [](auto& s) { return s.setWindowBounds(0x20A, -1920, 0, 1920, 1080); },
         "setWindowBounds",
         {{"hwnd", 0x20A}, {"x", -1920}, {"y", 0}, {"width", 1920}, {"height", 1080}},
         "Set bounds for window 0x20a to (-1920, 0, 1920x1080)",
         "Failed to set window bounds"},
        {"setWindowSize",
         [](auto& s) { return s.setWindowSize(0x20A, 640, 480); },
         "setWindowSize",
         {{"hwnd", 0x20A}, {"width", 640}, {"height", 480}},
         "Resized window 0x20a to 640x480",
         "Failed to resize window"},
        {"setAutoWindowEffect",
         [](auto& s) { return s.setAutoWindowEffect(0x20A); },
         "setWindowEffect",
         {{"hwnd", 0x20A}, {"effect", "auto"}},
         "Set window effect to auto for 0x20a",
         "Failed to set window effect"},
        {"finalizeWindowPosition",
         [](auto& s) { return s.finalizeWindowPosition(0x20A, 1); },
         "finalizeWindowPosition",
         {{"hwnd", 0x20A}, {"displayIndex", 1}},
         "Finalized window 0x20a position for display 1",
         "Failed to finalize window position"},
        {"setWindowMousePassthrough",
         [](auto& s) { return s.setWindowMousePassthrough(0x20A, true); },
         "setWindowMousePassthrough",
         {{"hwnd", 0x20A}, {"passthrough", true}},
         "Set window 0x20a mouse passthrough to true",
         "Failed to set window mouse passthrough"},
        {"showSystemCursor",
         [](auto& s) { return s.showSystemCursor(); },
         "showSystemCursor",
         {},
         nullptr,
         "Failed to show system cursor"},
        {"hideSystemCursor",
         [](auto& s) { return s.hideSystemCursor(); },
         "hideSystemCursor",
         {},
         nullptr,
         "Failed to hide system cursor"},
    };
    for (const auto& action : cases) {
        SCOPED_TRACE(action.name);
        // The first run gets a null reply and succeeds. The same method then fails, and the action
        // must rethrow PlatformException with the host's code and message and log "failureLine:
        // message".
        host.reply(action.method, EncodableValue{});
        const auto successLog = output([&] { await(action.run(service)); });
        ASSERT_FALSE(host.calls().empty());
        EXPECT_EQ(host.calls().back().method, action.method);
        // The cursor actions expect no arguments, so only their method name is checked.
        if (!action.arguments.empty()) {
            EXPECT_EQ(host.calls().back().arguments, EncodableValue(action.arguments));
        }
        if (action.successLine) {
            EXPECT_EQ(successLog,
                      std::string("[WindowManagerService] ") + action.successLine + "\n");
        } else {
            EXPECT_EQ(successLog, "");
        }

        host.fail(action.method, "EFFECT_FAILED", "it broke");
        const auto failureLog = output([&] {
            try {
                await(action.run(service));
                // Reached only when the await did not throw.
                ADD_FAILURE() << "no error raised";
            } catch (const PlatformException& error) {
                EXPECT_EQ(error.code(), "EFFECT_FAILED");
                EXPECT_EQ(error.message(), "it broke");
            }
        });
        EXPECT_EQ(failureLog,
                  std::string("[WindowManagerService] ") + action.failureLine + ": it broke\n");
    }
}

TEST_F(WindowManagerServiceTest, HandlesKeepTheirIntegerWidth) {
    // 0x1'0000'020A needs more than 32 bits, so it is sent as int64; 0x20A fits and is sent as
    // int32.
    const std::int64_t wide = 0x1'0000'020A;
    await(service.showWindow(wide));
    await(service.showWindow(0x20A));
    const auto calls = host.callsOf("showWindow");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<std::int64_t>(*calls[0].arguments.find("hwnd")));
    EXPECT_TRUE(std::holds_alternative<std::int32_t>(*calls[1].arguments.find("hwnd")));
}

TEST_F(WindowManagerServiceTest, SystemCursorVisibilityIsTrueOnlyForTheBooleanTrue) {
    // Only a bool true counts as visible; the integer 1 reads as false, and a host error is
    // rethrown, not logged away.
    host.reply("isSystemCursorVisible", true);
    EXPECT_TRUE(await(service.isSystemCursorVisible()));
    host.reply("isSystemCursorVisible", 1);
    EXPECT_FALSE(await(service.isSystemCursorVisible()));
    host.fail("isSystemCursorVisible", "X", "gone");
    EXPECT_THROW(await(service.isSystemCursorVisible()), PlatformException);
}

TEST_F(WindowManagerServiceTest, DisplayListSkipsEntriesThatAreNotMaps) {
    // The text entry is skipped and not counted in "Found 2 display(s)", and each display is
    // logged by its text form.
    host.reply("getDisplays",
               EncodableList{displayMap(0x10001, Rect::fromLTWH(0, 0, 1920, 1080), 96, true),
                             "not a display",
                             displayMap(0x10002, Rect::fromLTWH(1920, 0, 2560, 1440), 144)});
    std::vector<DisplayInfo> displays;
    const auto log = output([&] { displays = await(service.getDisplays()); });
    ASSERT_EQ(displays.size(), 2u);
    EXPECT_EQ(displays[1].id, 0x10002);
    EXPECT_THAT(log, HasSubstr("[WindowManagerService] Found 2 display(s)\n"
                               "[WindowManagerService] Display: DisplayInfo(id: 0x10001"));

    // A map reply instead of a list gives no displays and logs the reply's type name.
    host.reply("getDisplays", EncodableMap{});
    const auto wrongType = output([&] { displays = await(service.getDisplays()); });
    EXPECT_TRUE(displays.empty());
    EXPECT_EQ(wrongType, "[WindowManagerService] getDisplays returned unexpected type: Map\n");

    // A list entry that is a map but lacks keys is not skipped: its TypeError reaches the caller.
    host.reply("getDisplays", EncodableList{EncodableMap{{"id", 1}}});
    EXPECT_THROW(await(service.getDisplays()), TypeError);
}

TEST_F(WindowManagerServiceTest, CreatedTwiceThenDestroyedOnceRemovesBoth) {
    startMonitoring();
    // Two created events for one handle are tracked as two entries, and a single destroyed event
    // removes both.
    deliver({windowEvent("created", 0x1F4, "Secondary Window (Display 1)"),
             windowEvent("created", 0x1F4, "Secondary Window (Display 1)"),
             windowEvent("created", 0x300, "Quorvel Toolbar")});
    EXPECT_EQ(trackedHandles(), (std::vector<std::int64_t>{0x1F4, 0x1F4, 0x300}));
    deliver({windowEvent("destroyed", 0x1F4, "Secondary Window (Display 1)")});
    EXPECT_EQ(trackedHandles(), (std::vector<std::int64_t>{0x300}));
}

TEST_F(WindowManagerServiceTest, ListenersHearEachEventAfterTheTableIsUpdated) {
    startMonitoring();
    std::vector<std::size_t> trackedWhenHeard;
    bool heardInsideHandler = false;
    const auto listening = service.windowEvents().listen(
        [&](const WindowInfo&) { trackedWhenHeard.push_back(service.trackedWindows().size()); });
    // sendWindowEvent returns before any listener runs, so nothing should be heard synchronously.
    host.sendWindowEvent(windowEvent("created", 0x1F4, "Secondary Window"));
    heardInsideHandler = !trackedWhenHeard.empty();
    ASSERT_TRUE(processEventsUntil([&] { return trackedWhenHeard.size() == 1; }));
    EXPECT_FALSE(heardInsideHandler);
    // When the listener runs, the table already holds the new window, size 1.
    EXPECT_EQ(trackedWhenHeard[0], 1u);
}

TEST_F(WindowManagerServiceTest, MalformedEventsAreLoggedAndDropped) {
    startMonitoring();
    // Three bad events precede a good one: a plain string, a map missing processId, and a map with
    // a text handle. Only 0x3 ends up tracked.
    auto noProcessId = std::get<EncodableMap>(windowEvent("created", 0x1, "Secondary Window"));
    noProcessId.erase("processId");
    auto textHandle = std::get<EncodableMap>(windowEvent("created", 0x2, "Secondary Window"));
    textHandle["hwnd"] = "0x2";
    std::string log = output([&] {
        deliver({EncodableValue("created"), noProcessId, textHandle,
                 windowEvent("created", 0x3, "Secondary Window")});
    });
    EXPECT_EQ(trackedHandles(), (std::vector<std::int64_t>{0x3})) << "the stream goes on";
    EXPECT_THAT(log,
                HasSubstr("[WindowManagerService] Received unexpected event format: created\n"));
    // For map events the error is followed by the raw payload, printed with describeValue's key
    // order.
    EXPECT_THAT(log, HasSubstr("[WindowManagerService] Error processing window event: Missing "
                               "required key \"processId\"\n[WindowManagerService] Raw event "
                               "payload: {className: QuorvelWindow, eventType: created, hwnd: 1"));
    EXPECT_THAT(log, HasSubstr("Error processing window event: Key \"hwnd\" must be an integer"));
}

TEST_F(WindowManagerServiceTest, ToolbarEventsWithDimensionsUpdateTheCachedFrame) {
    startMonitoring();
    // LTWH (10, 20, 400, 60) becomes left, top, right, bottom (10, 20, 410, 80).
    deliver({windowEvent("created", 0x300, "Quorvel Toolbar", Rect::fromLTWH(10, 20, 400, 60))});
    ASSERT_TRUE(service.cachedToolbarFrame().has_value());
    EXPECT_EQ(*service.cachedToolbarFrame(), WindowFrame::fromRect(Rect{10, 20, 410, 80}));

    // None of these change the cache: a toolbar move without dimensions, another window's
    // dimensions, or a destroyed event that has dimensions.
    deliver({windowEvent("moved", 0x300, "Quorvel Toolbar"),
             windowEvent("moved", 0x1F4, "Secondary Window", Rect::fromLTWH(0, 0, 5, 5)),
             windowEvent("destroyed", 0x300, "Quorvel Toolbar", Rect::fromLTWH(0, 0, 5, 5))});
    EXPECT_EQ(*service.cachedToolbarFrame(), WindowFrame::fromRect(Rect{10, 20, 410, 80}));

    // A later toolbar move with dimensions replaces the cached frame.
    deliver({windowEvent("moved", 0x300, "Quorvel Toolbar", Rect::fromLTWH(-100, 5, 400, 60))});
    EXPECT_EQ(service.cachedToolbarFrame()->x, -100.0);
}

TEST_F(WindowManagerServiceTest, HostMarksAWindowAsReplacement) {
    startMonitoring();
    deliver({windowEvent("created", 0x1F4, "Secondary Window"),
             windowEvent("created", 0x1F4, "Secondary Window"),
             windowEvent("created", 0x20A, "Secondary Window")});
    std::optional<EncodableValue> reply;
    const auto log = output([&] {
        // Marking 0x1F4 removes both tracked entries with that handle and logs the count; the
        // reply is null.
        reply = host.callApplication("markWindowAsReplacement", EncodableMap{{"hwnd", 0x1F4}});
    });
    EXPECT_EQ(reply, EncodableValue{});
    EXPECT_EQ(trackedHandles(), (std::vector<std::int64_t>{0x20A}));
    EXPECT_EQ(log,
              "[WindowManagerService] Native marked window 0x1f4 as replacement, removed 2 "
              "window(s) from tracking\n");

    // Unknown methods also reply null as a success and only log the method name.
    const auto unknown = output([&] { reply = host.callApplication("somethingElse", {}); });
    EXPECT_EQ(reply, EncodableValue{}) << "a success, not not-implemented";
    EXPECT_EQ(unknown, "[WindowManagerService] Unknown native method call: somethingElse\n");
}

TEST_F(WindowManagerServiceTest, EndOfTheEventStreamStopsMonitoring) {
    startMonitoring();
    EXPECT_TRUE(service.isMonitoring());
    const auto log = output([&] {
        // Ending the stream from the host stops monitoring and logs "Stream completed".
        host.endWindowEvents();
        processEventsUntil([&] { return !service.isMonitoring(); });
    });
    EXPECT_FALSE(service.isMonitoring());
    EXPECT_EQ(log, "[WindowManagerService] Stream completed\n");
}

TEST_F(WindowManagerServiceTest, LookupsByTitle) {
    startMonitoring();
    deliver({windowEvent("created", 0x1F4, "Secondary Window (Display 1)"),
             windowEvent("created", 0x300, "Quorvel Toolbar"),
             windowEvent("created", 0x20A, "Secondary Window (Display 2)"),
             windowEvent("created", 0x100, "Secondary Window")});
    // The toolbar is found by its title, and the drawing windows are the three "Secondary Window"
    // titles.
    EXPECT_EQ(service.getToolbarWindow()->hwnd, 0x300);
    EXPECT_EQ(service.getDrawingWindows().size(), 3u);
    std::optional<WindowInfo> largest;
    const auto log = output([&] { largest = service.getDrawingWindow(); });
    // getDrawingWindow picks 0x20A out of the three and logs how many it chose from.
    EXPECT_EQ(largest->hwnd, 0x20A);
    EXPECT_THAT(log, HasSubstr("(from 3 secondary windows)"));
    // "(Display 1)" and "(Display 2)" in the titles answer indexes 0 and 1; index 2 finds nothing.
    EXPECT_EQ(service.getDrawingWindowByDisplayIndex(0)->hwnd, 0x1F4);
    EXPECT_EQ(service.getDrawingWindowByDisplayIndex(1)->hwnd, 0x20A);
    EXPECT_FALSE(service.getDrawingWindowByDisplayIndex(2).has_value());
}

TEST_F(WindowManagerServiceTest, DisplayIndexZeroFallsBackToTheSingleOverlay) {
    startMonitoring();
    // With nothing tracked yet, there is no drawing window.
    EXPECT_FALSE(service.getDrawingWindow().has_value());
    deliver({windowEvent("created", 0x100, "Secondary Window")});
    std::optional<WindowInfo> first;
    std::optional<WindowInfo> second;
    const auto log = output([&] {
        // Only index 0 falls back to an overlay without a display in its title; index 1 finds
        // nothing, and both lookups are logged.
        first = service.getDrawingWindowByDisplayIndex(0);
        second = service.getDrawingWindowByDisplayIndex(1);
    });
    EXPECT_EQ(first->hwnd, 0x100);
    EXPECT_FALSE(second.has_value());
    EXPECT_THAT(log, HasSubstr("getDrawingWindowByDisplayIndex(0) fallback to single mode: "));
    EXPECT_THAT(log, HasSubstr("getDrawingWindowByDisplayIndex(1) not found\n"));
}

TEST_F(WindowManagerServiceTest, WaitingForAWindowFindsATrackedOneOrTheNextCreatedOne) {
    startMonitoring();
    deliver({windowEvent("created", 0x300, "Quorvel Toolbar")});
    // A window already tracked answers the wait at once.
    EXPECT_EQ(await(service.waitForToolbarWindow()).hwnd, 0x300);

    auto waiting = service.waitForWindowByTitle("Display 2");
    bool done = false;
    std::optional<WindowInfo> found;
    // The continuation runs on the event loop, so the test can keep delivering events while the
    // wait is pending.
    QCoro::connect(std::move(waiting), QCoreApplication::instance(), [&](WindowInfo window) {
        found = window;
        done = true;
    });
    // A "moved" event with the matching title does not answer the wait; the later created one
    // does, as isCreated shows.
    deliver({windowEvent("moved", 0x20A, "Secondary Window (Display 2)"),
             windowEvent("created", 0x1F4, "Secondary Window (Display 1)"),
             windowEvent("created", 0x20A, "Secondary Window (Display 2)")});
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    EXPECT_EQ(found->hwnd, 0x20A);
    EXPECT_TRUE(found->isCreated());
}

TEST_F(WindowManagerServiceTest, WaitingForAWindowTimesOutAfterFiveSeconds) {
    startMonitoring();
    deliver({windowEvent("created", 0x1F4, "Secondary Window")});
    QElapsedTimer clock;
    clock.start();
    const auto log = output([&] {
        try {
            // A title that never appears times out after five seconds with TimeoutException and
            // logs the tracked table.
            await(service.waitForWindowByTitle("Quorvel Toolbar"));
            ADD_FAILURE() << "no time-out";
        } catch (const TimeoutException& error) {
            EXPECT_STREQ(error.what(), "Timeout waiting for window \"Quorvel Toolbar\"");
            EXPECT_EQ(error.duration(), std::chrono::seconds(5));
        }
    });
    // The 4500 ms lower bound leaves room for timer inaccuracy.
    EXPECT_GE(clock.elapsed(), 4500) << "about five seconds";
    EXPECT_THAT(log,
                HasSubstr("[WindowManagerService] Timeout waiting for window \"Quorvel Toolbar\"\n"
                          "[WindowManagerService] Current tracked windows: [WindowInfo(hwnd: "
                          "0x1f4, className: QuorvelWindow, title: Secondary Window, eventType: "
                          "created)]\n"));
}

TEST_F(WindowManagerServiceTest, PassthroughOverrideSkipsUpdatesUnlessForced) {
    startMonitoring();
    deliver({windowEvent("created", 0x1F4, "Secondary Window (Display 1)"),
             windowEvent("created", 0x300, "Quorvel Toolbar"),
             windowEvent("created", 0x20A, "Secondary Window (Display 2)")});
    // Two begins mean the override stays active until it is ended.
    service.beginDrawingPassthroughOverride();
    service.beginDrawingPassthroughOverride();
    // While the override is active an unforced update sends nothing and logs the skip.
    const auto skipped = output([&] { await(service.updateDrawingWindowPassthrough(true)); });
    EXPECT_TRUE(host.callsOf("setWindowMousePassthrough").empty());
    EXPECT_EQ(skipped, "[WindowManagerService] Skipping passthrough update (override active)\n");

    // A forced update reaches only the two drawing windows, not the toolbar, and sends passthrough
    // false to each.
    await(service.updateDrawingWindowPassthrough(true, true));
    const auto forced = host.callsOf("setWindowMousePassthrough");
    ASSERT_EQ(forced.size(), 2u);
    EXPECT_EQ(forced[0].arguments,
              EncodableValue(EncodableMap{{"hwnd", 0x1F4}, {"passthrough", false}}));
    EXPECT_EQ(forced[1].arguments,
              EncodableValue(EncodableMap{{"hwnd", 0x20A}, {"passthrough", false}}));

    service.endDrawingPassthroughOverride();  // one end cancels both begins
    await(service.updateDrawingWindowPassthrough(false));
    // Only the type of the value is checked here, a bool.
    EXPECT_EQ(
        host.callsOf("setWindowMousePassthrough").back().arguments.find("passthrough")->index(),
        EncodableValue(true).index());
    // Two forced calls plus two from the unforced update after the end make four.
    EXPECT_EQ(host.callsOf("setWindowMousePassthrough").size(), 4u);
}

TEST_F(WindowManagerServiceTest, PassthroughStopsAtTheFirstOverlayTheHostRefuses) {
    startMonitoring();
    deliver({windowEvent("created", 0x1F4, "Secondary Window (Display 1)"),
             windowEvent("created", 0x20A, "Secondary Window (Display 2)")});
    // The first refusal is rethrown, and the second overlay is never tried.
    host.fail("setWindowMousePassthrough", "INVALID_HWND", "Invalid or null window handle");
    EXPECT_THROW(await(service.updateDrawingWindowPassthrough(true)), PlatformException);
    EXPECT_EQ(host.callsOf("setWindowMousePassthrough").size(), 1u);
}

TEST_F(WindowManagerServiceTest, CancelFilePickerTriesFiveTimes) {
    // The host always answers false, meaning no dialog was found.
    host.reply("cancelFilePicker", false);
    service.setFilePickerActive(true);
    QElapsedTimer clock;
    clock.start();
    bool cancelled = true;
    const auto whileActive = output([&] { cancelled = await(service.cancelFilePicker()); });
    EXPECT_FALSE(cancelled);
    // Five tries have four waits between them; 300 ms leaves slack below four times 100 ms.
    EXPECT_GE(clock.elapsed(), 300) << "four waits of about 100 ms";
    EXPECT_EQ(host.callsOf("cancelFilePicker").size(), 5u);
    EXPECT_EQ(host.callsOf("cancelFilePicker")[0].arguments, EncodableValue(EncodableMap{}));
    EXPECT_EQ(whileActive,
              "[WindowManagerService] No dialog found, retrying (1/5)...\n"
              "[WindowManagerService] No dialog found, retrying (2/5)...\n"
              "[WindowManagerService] No dialog found, retrying (3/5)...\n"
              "[WindowManagerService] No dialog found, retrying (4/5)...\n"
              "[WindowManagerService] Cancel file picker: no dialog found after 5 attempts\n");

    // With the picker inactive there are still five calls, but only the final line is logged.
    service.setFilePickerActive(false);
    const auto whileInactive = output([&] { cancelled = await(service.cancelFilePicker()); });
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(host.callsOf("cancelFilePicker").size(), 10u);
    EXPECT_EQ(whileInactive,
              "[WindowManagerService] Cancel file picker: no dialog found after 5 attempts\n");
}

TEST_F(WindowManagerServiceTest, CancelFilePickerStopsAtTheFirstSuccess) {
    int attempts = 0;
    // Only the third call reports success, so the loop stops there and clears filePickerActive.
    host.answer("cancelFilePicker", [&](const engine::MethodCall&, engine::MethodResult& result) {
        result.success(++attempts == 3);
    });
    service.setFilePickerActive(true);
    bool cancelled = false;
    const auto log = output([&] { cancelled = await(service.cancelFilePicker()); });
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(attempts, 3);
    EXPECT_FALSE(service.filePickerActive());
    EXPECT_THAT(log, HasSubstr("[WindowManagerService] Cancel file picker: success (attempt 3)\n"));
}

TEST_F(WindowManagerServiceTest, CursorWatchEventsArePassedOnAsMovesAndUps) {
    // Starting twice fetches the source once but starts it twice.
    service.startCursorWatch();
    service.startCursorWatch();
    EXPECT_EQ(cursorWatchLookups, 1);
    EXPECT_EQ(cursorWatch.starts, 2);

    std::vector<WindowManagerService::CursorWatchEvent> received;
    const auto listening = service.cursorWatchEvents().listen(
        [&](const WindowManagerService::CursorWatchEvent& event) { received.push_back(event); });
    // The binding delivers from the event loop; the service passes each event on
    // as it comes.
    cursorWatch.stream.add({CursorWatchEventType::move, 10.5, 20, 0});
    cursorWatch.stream.add({CursorWatchEventType::down, 11, 21, 2});
    cursorWatch.stream.add({CursorWatchEventType::up, 12, 22, 1});
    using Event = WindowManagerService::CursorWatchEvent;
    EXPECT_EQ(received, (std::vector<Event>{{"move", 10.5, 20}, {"up", 11, 21}, {"up", 12, 22}}));
    EXPECT_EQ(received[0].position(), (Point{10.5, 20}));

    service.stopCursorWatch();
    EXPECT_EQ(cursorWatch.stops, 1);
}

// A press that begins a gesture keeps tracking up and has the binding drop what
// came before it (the binding drops what it has not delivered yet as well).
TEST_F(WindowManagerServiceTest, StartingFromAPressDropsTheEventsBeforeIt) {
    std::vector<WindowManagerService::CursorWatchEvent> received;
    const auto listening = service.cursorWatchEvents().listen(
        [&](const WindowManagerService::CursorWatchEvent& event) { received.push_back(event); });
    service.startCursorWatch();

    // Starting from a press restarts the watch without a stop and asks the binding to discard
    // events up to time 4711; the move added afterwards still arrives.
    service.startCursorWatchFrom(4711);
    cursorWatch.stream.add({CursorWatchEventType::move, 12, 22, 0});

    EXPECT_EQ(received, (std::vector<WindowManagerService::CursorWatchEvent>{{"move", 12, 22}}));
    EXPECT_EQ(cursorWatch.starts, 2);
    EXPECT_EQ(cursorWatch.stops, 0);
    EXPECT_EQ(cursorWatch.discardedUntil, std::vector<std::uint32_t>{4711});
}

TEST_F(WindowManagerServiceTest, CursorWatchFailuresAreOnlyLogged) {
    // Stopping before any start does not call stop on the source.
    service.stopCursorWatch();  // nothing to stop yet
    EXPECT_EQ(cursorWatch.stops, 0);
    cursorWatch.startSucceeds = false;
    // A failed start is only logged, first the false result and then the source's error text;
    // nothing is thrown.
    const auto log = output([&] { service.startCursorWatch(); });
    EXPECT_THAT(log, HasSubstr("[WindowManagerService] start() returned: false\n"
                               "[WindowManagerService] Failed to start cursorwatch tracking: "
                               "hook refused\n"));
}

TEST_F(WindowManagerServiceTest, WindowFrameCombinesPositionAndSize) {
    startMonitoring();
    deliver({windowEvent("created", 0x300, "Quorvel Toolbar")});
    host.reply("getWindowPosition", EncodableMap{{"x", -50}, {"y", 30}});
    host.reply("getWindowSize", EncodableMap{{"width", 400}, {"height", 60}});
    // Position (-50, 30) and size 400x60 give left, top, right, bottom (-50, 30, 350, 90); the
    // toolbar frame and the cache refresh use the same values.
    EXPECT_EQ(await(service.getWindowFrame(0x300)), (Rect{-50, 30, 350, 90}));
    EXPECT_EQ(await(service.getToolbarWindowFrame()),
              WindowFrame::fromRect(Rect{-50, 30, 350, 90}));
    await(service.refreshToolbarWindowFrameCache());
    EXPECT_EQ(service.cachedToolbarFrame(), WindowFrame::fromRect(Rect{-50, 30, 350, 90}));

    host.reply("getWindowSize", EncodableValue{});
    // A null size gives no top-left frame.
    EXPECT_FALSE(await(service.getWindowFrameTopLeft(0x300)).has_value());
    host.reply("getWindowSize", EncodableMap{{"width", "wide"}});
    std::optional<Rect> frame{Rect{}};
    // A mistyped size is caught and logged here, while getWindowPosition alone raised TypeError on
    // a mistyped reply.
    const auto log = output([&] { frame = await(service.getWindowFrame(0x300)); });
    EXPECT_FALSE(frame.has_value()) << "any failure gives none";
    EXPECT_THAT(log, HasSubstr("[WindowManagerService] Failed to get window frame: "));
}

}  // namespace
}  // namespace quorvel
