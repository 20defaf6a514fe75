/*
 * Tests MultipleWindowApp against fakes: FakeEnvironment stands for the host (display fetches,
 * display-change and window-event broadcasts, exit), FakeWindowFacility makes FakeController
 * windows and records each, and FakeContents hands out labels and records which overlays were
 * built or updated. A test starts an app with a display count, fires events through the
 * environment's broadcasts, then runs the Qt event loop past the debounce before checking titles,
 * window counts, fetch counts and the captured stdout log. The fakes are fixture members, so they
 * outlive the app each test body owns.
 */
#include "multiple_window_app.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <map>
#include <stdexcept>

#include "display_changed_event.h"
#include "services/completer.h"

namespace quorvel {
namespace {

using Titles = std::vector<std::string>;

// A window that only remembers what was asked of it.
class FakeController final : public engine::WindowController {
  public:
    // The delegate is held for the window's life, and the widget is sized from the request so a
    // test can read back the size the app asked for.
    FakeController(const engine::WindowRequest& request, std::unique_ptr<engine::WindowDelegate> d,
                   std::map<std::string, int>& destroyCalls)
        : _title(request.title),
          _delegate(std::move(d)),
          _widget(new QWidget),
          _destroyCalls(destroyCalls) {
        _widget->resize(request.width, request.height);
    }
    ~FakeController() override { delete _widget; }

    // After destroy the window reports handle 0 and an empty title, as a gone window would.
    std::uint64_t nativeHandle() const override { return _destroyed ? 0 : 0x1000; }
    std::string title() const override { return _destroyed ? std::string() : _title; }
    bool isDestroyed() const override { return _destroyed; }
    void destroy() override {
        // Counted by title in the facility's map, which outlives the controller. Deleting the
        // widget nulls the QPointer, so a later setContent does nothing and the destructor's
        // delete gets a null pointer.
        ++_destroyCalls[_title];
        _destroyed = true;
        delete _widget;
    }
    void setContent(QWidget* content) override {
        // Reparenting puts the content under the window's widget, where tests find it with
        // findChild and where it is deleted with the widget.
        if (_widget) content->setParent(_widget);
    }
    QWidget* widget() const override { return _widget; }

  private:
    std::string _title;
    std::unique_ptr<engine::WindowDelegate> _delegate;
    QPointer<QWidget> _widget;
    std::map<std::string, int>& _destroyCalls;
    bool _destroyed = false;
};

class FakeWindowFacility final : public engine::WindowFacility {
  public:
    std::unique_ptr<engine::WindowController> createWindow(
        const engine::WindowRequest& request,
        std::unique_ptr<engine::WindowDelegate> delegate) override {
        // Raw pointers: they stay valid only while the app owns the controllers.
        auto controller =
            std::make_unique<FakeController>(request, std::move(delegate), destroyCalls);
        created.push_back(controller.get());
        return controller;
    }

    // Only valid while the root holds the windows.
    std::vector<FakeController*> created;
    // By title, counted past the controller's life.
    std::map<std::string, int> destroyCalls;
};

// Displays side by side: display(1) gives id 101, bounds from x 1920 at 1920x1080, name DISPLAY2
// and not primary; only index 0 is primary.
DisplayInfo display(int index, double width = 1920, double height = 1080) {
    DisplayInfo info;
    info.id = 100 + index;
    info.bounds = Rect::fromLTWH(index * 1920.0, 0, width, height);
    info.workArea = info.bounds;
    info.isPrimary = index == 0;
    info.deviceName = "DISPLAY" + std::to_string(index + 1);
    return info;
}

std::vector<DisplayInfo> displays(int count) {
    std::vector<DisplayInfo> list;
    for (int index = 0; index < count; ++index) list.push_back(display(index));
    return list;
}

class FakeEnvironment final : public RootEnvironment {
  public:
    engine::WindowFacility& windows() override { return facility; }

    // The answer is copied before any wait, so a change made while a fetch is pending shows only
    // in the next fetch. pendingFetch holds the fetch until completed, and failFetch throws only
    // after that wait.
    QCoro::Task<std::vector<DisplayInfo>> getDisplays() override {
        ++displayFetches;
        // The host answers with the displays of the moment it was asked.
        const std::vector<DisplayInfo> answer = hostDisplays;
        if (pendingFetch) co_await *pendingFetch;
        if (failFetch) throw std::runtime_error("host went away");
        co_return answer;
    }
    QCoro::Task<> refreshCoordinates() override {
        ++coordinateRefreshes;
        co_return;
    }
    Subscription listenWindowEvents(std::function<void(const WindowInfo&)> onEvent) override {
        return windowEvents.listen(std::move(onEvent));
    }
    Subscription startDisplayChanges(
        std::function<void(const DisplayChangedEvent&)> onChange) override {
        // Stands for the display library failing to load.
        if (failDisplayChanges) throw std::runtime_error("Could not load libscreenroster.so");
        return displayChanges.listen(std::move(onChange));
    }
    void stopDisplayChanges() override { ++displayChangeStops; }
    void exit(int exitCode) override { exitCodes.push_back(exitCode); }

    // The event carries nothing, so the app must fetch to learn the new list.
    void changeDisplays(int count) {
        hostDisplays = displays(count);
        displayChanges.add(DisplayChangedEvent{});
    }

    FakeWindowFacility facility;
    std::vector<DisplayInfo> hostDisplays;
    std::optional<Completer<bool>> pendingFetch;
    bool failFetch = false;
    bool failDisplayChanges = false;
    int displayFetches = 0;
    int coordinateRefreshes = 0;
    int displayChangeStops = 0;
    std::vector<int> exitCodes;
    Broadcast<WindowInfo> windowEvents;
    Broadcast<DisplayChangedEvent> displayChanges;
};

// Labels in place of the toolbar and the overlays, named after what they stand for.
class FakeContents final : public WindowContents {
  public:
    std::unique_ptr<engine::WindowDelegate> toolbarDelegate() override {
        return std::make_unique<engine::WindowDelegate>();
    }
    std::unique_ptr<engine::WindowDelegate> drawingWindowDelegate() override {
        return std::make_unique<engine::WindowDelegate>();
    }
    QWidget* makeToolbar() override { return new QLabel("toolbar"); }
    QWidget* makeDrawingWindow(int displayIndex, std::optional<DisplayInfo> info) override {
        // Records the position and the matching display's id, or nullopt when the overlay has no
        // display.
        overlaysMade.push_back({displayIndex, info ? std::optional(info->id) : std::nullopt});
        return new QLabel(QString("overlay %1").arg(displayIndex));
    }
    void updateDrawingWindow(QWidget* content, std::optional<DisplayInfo> info) override {
        ++updates;
        // Keyed by the content widget, so a test can tell which overlay got which bounds.
        if (info) updatedBounds[content] = info->bounds;
    }

    std::vector<std::pair<int, std::optional<std::int64_t>>> overlaysMade;
    int updates = 0;
    std::map<QWidget*, Rect> updatedBounds;
};

void runEventLoopFor(int milliseconds) {
    QElapsedTimer elapsed;
    elapsed.start();
    // Runs for the whole time rather than until a condition, so a test also sees that nothing more
    // happens afterward.
    while (elapsed.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// Past the display-change debounce.
void settleDisplayChange() {
    runEventLoopFor(700);
}

class MultipleWindowAppTest : public ::testing::Test {
  protected:
    std::unique_ptr<MultipleWindowApp> start(int displayCount) {
        // The host list and the app's starting list agree, so only later changes differ.
        environment.hostDisplays = displays(displayCount);
        return std::make_unique<MultipleWindowApp>(environment, contents, displays(displayCount));
    }

    Titles overlayTitles(const MultipleWindowApp& app) const {
        Titles titles;
        for (const auto& window : app.windowManager().drawingWindows()) {
            titles.push_back(window.controller->title());
        }
        return titles;
    }

    WindowInfo destroyedEvent(const std::string& title) const {
        WindowInfo window;
        // The same handle every live FakeController reports, so only the title and event type tell
        // windows apart.
        window.hwnd = 0x1000;
        window.title = title;
        window.eventType = "destroyed";
        return window;
    }

    FakeEnvironment environment;
    FakeContents contents;
};

TEST_F(MultipleWindowAppTest, StartsWithTheToolbarThenOneOverlayPerDisplay) {
    struct Case {
        int displays;
        Titles titles;
        QSize overlaySize;
    };
    // No display gives one unnumbered 400x300 overlay; one display gives an unnumbered overlay at
    // the display's size; two give numbered titles. created[0] is the toolbar and created[1] the
    // first overlay.
    const std::vector<Case> cases = {
        {0, {"Secondary Window"}, {400, 300}},
        {1, {"Secondary Window"}, {1920, 1080}},
        {2, {"Secondary Window (Display 1)", "Secondary Window (Display 2)"}, {1920, 1080}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.displays);
        // The previous case's app is gone, so its pointers are cleared before the new app fills
        // the list.
        environment.facility.created.clear();
        contents.overlaysMade.clear();
        const auto app = start(testCase.displays);

        const auto& created = environment.facility.created;
        ASSERT_EQ(created.size(), testCase.titles.size() + 1);
        EXPECT_EQ(created[0]->title(), "Quorvel Toolbar");
        EXPECT_EQ(created[0]->widget()->size(), QSize(32, 32));
        EXPECT_EQ(overlayTitles(*app), testCase.titles);
        EXPECT_EQ(created[1]->widget()->size(), testCase.overlaySize);
        EXPECT_TRUE(app->windowManager().primaryWindow().has_value());
        // Each overlay is built with its position and the matching display entry.
        ASSERT_EQ(contents.overlaysMade.size(), testCase.titles.size());
        EXPECT_EQ(contents.overlaysMade[0].first, 0);
        EXPECT_EQ(contents.overlaysMade[0].second.has_value(), testCase.displays > 0);
    }
}

TEST_F(MultipleWindowAppTest, DisplayChangesAddAndRemoveOverlaysByTitle) {
    struct Case {
        const char* name;
        int before;
        int after;
        Titles titles;
        int destroyed;
    };
    // Three to one destroys two windows; one to none keeps the unnumbered overlay, as there is no
    // numbered one to remove; none to one adds "(Display 1)" beside it.
    const std::vector<Case> cases = {
        {"one to two keeps the first title",
         1,
         2,
         {"Secondary Window", "Secondary Window (Display 2)"},
         0},
        {"three to one removes the highest first", 3, 1, {"Secondary Window (Display 1)"}, 2},
        {"one to none finds no numbered overlay", 1, 0, {"Secondary Window"}, 0},
        {"none to one adds beside the unnumbered overlay",
         0,
         1,
         {"Secondary Window", "Secondary Window (Display 1)"},
         0},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        environment.facility.destroyCalls.clear();
        const auto app = start(testCase.before);

        environment.changeDisplays(testCase.after);
        settleDisplayChange();

        EXPECT_EQ(overlayTitles(*app), testCase.titles);
        // displays() follows the fetched list, not the starting one.
        EXPECT_EQ(app->displays().size(), static_cast<std::size_t>(testCase.after));
        int destroyed = 0;
        for (const auto& [title, calls] : environment.facility.destroyCalls) destroyed += calls;
        EXPECT_EQ(destroyed, testCase.destroyed);
        EXPECT_FALSE(app->isUpdatingWindows());
    }
}

TEST_F(MultipleWindowAppTest, AnOverlayFollowsItsDisplaysNewResolutionAndPlace) {
    // The second display came back mirrored on the first and was then moved right of
    // it at a new resolution: the same count of displays, each overlay with its own.
    const auto app = start(2);
    // Only the second display's bounds change and the count stays 2, so the test checks updates
    // rather than added or removed windows.
    environment.hostDisplays[1].bounds = Rect::fromLTWH(1920, 0, 1280, 1024);
    environment.displayChanges.add(DisplayChangedEvent{});
    settleDisplayChange();

    const auto& created = environment.facility.created;
    ASSERT_EQ(created.size(), 3u);
    // created[2] is the second overlay; its label, set as content, got the new bounds, while the
    // first overlay's label got display 0's unchanged bounds.
    EXPECT_EQ(contents.updatedBounds[created[2]->widget()->findChild<QLabel*>()],
              Rect::fromLTWH(1920, 0, 1280, 1024));
    EXPECT_EQ(contents.updatedBounds[created[1]->widget()->findChild<QLabel*>()],
              display(0).bounds);
    EXPECT_EQ(app->displays()[1].bounds, Rect::fromLTWH(1920, 0, 1280, 1024));
}

TEST_F(MultipleWindowAppTest, UpdateLogsTheCountsAndTheAddedWindow) {
    const auto app = start(1);
    ::testing::internal::CaptureStdout();
    // Two events before the debounce ends: each logs "0 display(s)" as the event carries no list,
    // yet one refresh follows. The added rectangle 1920 to 3840 is display(1)'s bounds; 3 windows
    // are the toolbar and two overlays.
    environment.changeDisplays(2);
    environment.changeDisplays(2);
    settleDisplayChange();
    const std::string log = ::testing::internal::GetCapturedStdout();

    for (const char* line : {
             "[Main] Display configuration changed: 0 display(s)\n"
             "[Main] Display configuration changed: 0 display(s)\n",
             "[Main] Refreshed display list: 2 display(s)\n[Main] CoordinateService refreshed\n"
             "[Main] Updating windows: 1 \u2192 2 displays\n",
             "[Main] Added drawing window: \"Secondary Window (Display 2)\" at "
             "Rect.fromLTRB(1920.0, 0.0, 3840.0, 1080.0)\n",
             "[Main] Window update complete. Now have 3 total window(s)\n",
         }) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\nin\n" << log;
    }
}

TEST_F(MultipleWindowAppTest, ABurstOfDisplayChangesLeadsToOneRefresh) {
    const auto app = start(1);
    // Five events 50 ms apart all fall inside the debounce, so one fetch and one coordinate
    // refresh follow.
    for (int event = 0; event < 5; ++event) {
        environment.changeDisplays(2);
        runEventLoopFor(50);
    }
    settleDisplayChange();

    EXPECT_EQ(environment.displayFetches, 1);
    EXPECT_EQ(environment.coordinateRefreshes, 1);
    EXPECT_EQ(overlayTitles(*app).size(), 2u);
}

// A display switched off and on again while the update of the first change runs.
TEST_F(MultipleWindowAppTest, AChangeDuringARunningUpdateIsHandledAfterIt) {
    const auto app = start(2);
    // The first fetch now waits, so after the debounce the update is still running.
    environment.pendingFetch.emplace();
    environment.changeDisplays(1);
    settleDisplayChange();
    ASSERT_TRUE(app->isUpdatingWindows());

    ::testing::internal::CaptureStdout();
    // This change arrives during the update and is skipped for now, so the fetch count stays 1.
    environment.changeDisplays(2);
    settleDisplayChange();
    EXPECT_EQ(environment.displayFetches, 1);

    // The next fetch answers at once.
    Completer<bool> firstFetch = *environment.pendingFetch;
    environment.pendingFetch.reset();
    firstFetch.complete(true);
    settleDisplayChange();
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("[Main] Display update already in progress, skipping"), std::string::npos);
    EXPECT_EQ(environment.displayFetches, 2);
    EXPECT_FALSE(app->isUpdatingWindows());
    EXPECT_EQ(overlayTitles(*app).size(), 2u);
}

TEST_F(MultipleWindowAppTest, AFailedUpdateIsReportedAndTheNextChangeIsHandled) {
    const auto app = start(1);
    // The thrown message is logged, the update ends, and a later change is still handled once
    // fetches succeed.
    environment.failFetch = true;
    ::testing::internal::CaptureStdout();
    environment.changeDisplays(2);
    settleDisplayChange();
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("[Main] Display update failed: host went away"), std::string::npos);
    EXPECT_FALSE(app->isUpdatingWindows());

    environment.failFetch = false;
    environment.changeDisplays(2);
    settleDisplayChange();
    EXPECT_EQ(overlayTitles(*app).size(), 2u);
}

TEST_F(MultipleWindowAppTest, WithoutDisplayMonitoringTheOverlaysStayAsStarted) {
    // startDisplayChanges throws, so no change reaches the app and nothing is fetched;
    // stopDisplayChanges is still called once when the app goes.
    environment.failDisplayChanges = true;
    ::testing::internal::CaptureStdout();
    auto app = start(1);
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("[Main] Failed to initialize screenrostering: Could not load "
                       "libscreenroster.so"),
              std::string::npos);

    environment.changeDisplays(2);
    settleDisplayChange();
    EXPECT_EQ(environment.displayFetches, 0);
    app.reset();
    EXPECT_EQ(environment.displayChangeStops, 1);
}

TEST_F(MultipleWindowAppTest, ADestroyedOverlayLeavesAndTheLaterOnesMoveDownOneIndex) {
    // created[0] is the toolbar and created[1..3] the overlays, so created[2] is Display 2. It is
    // destroyed before the event arrives, as a user closing it would.
    const auto app = start(3);
    contents.overlaysMade.clear();
    auto* second = environment.facility.created[2];
    second->destroy();

    environment.windowEvents.add(destroyedEvent("Secondary Window (Display 2)"));

    EXPECT_EQ(overlayTitles(*app),
              (Titles{"Secondary Window (Display 1)", "Secondary Window (Display 3)"}));
    // Already gone: not destroyed a second time.
    EXPECT_EQ(environment.facility.destroyCalls["Secondary Window (Display 2)"], 1);
    // The remaining titles keep their numbers, no window is destroyed twice, and exactly one
    // overlay content is built afterward, for index 1.
    ASSERT_EQ(contents.overlaysMade.size(), 1u);
    EXPECT_EQ(contents.overlaysMade[0].first, 1);
    EXPECT_TRUE(environment.exitCodes.empty());
}

TEST_F(MultipleWindowAppTest, OnlyTheToolbarsExactTitleEndsTheProcess) {
    const auto app = start(1);
    // A title that only starts with the toolbar's, another title, and a non-destroy event for the
    // toolbar all leave the process running; only the exact toolbar title with "destroyed" exits,
    // with code 0.
    environment.windowEvents.add(destroyedEvent("Quorvel Toolbar (old)"));
    environment.windowEvents.add(destroyedEvent("Some Dialog"));
    WindowInfo moved = destroyedEvent("Quorvel Toolbar");
    moved.eventType = "moved";
    environment.windowEvents.add(moved);
    EXPECT_TRUE(environment.exitCodes.empty());
    EXPECT_EQ(overlayTitles(*app).size(), 1u);

    environment.windowEvents.add(destroyedEvent("Quorvel Toolbar"));
    EXPECT_EQ(environment.exitCodes, std::vector<int>{0});
}

}  // namespace
}  // namespace quorvel
