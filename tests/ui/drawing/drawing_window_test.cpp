/*
 * Exercises DrawingWindow, the per-display overlay, against the fake host, editing state and
 * coordinate service that OverlayRig provides. Most tests build an overlay with rig.makeOverlay,
 * show and paint it, then drive the shared state or the host's replies and check what reaches the
 * host and what the overlay draws. Start-up runs as queued, retried steps: show the host window,
 * finalize its position, and register a display id. So tests wait with processEventsUntil and read
 * the log captured by output. The fixture's rig is fresh for each test, and one test builds its
 * own rig for each case so that host call logs never mix.
 */
#include "windows/drawing/drawing_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "overlay_rig.h"
#include "theme.h"
#include "widgets/recording_indicator.h"
#include "windows/drawing/annotation_layer.h"

namespace quorvel {
namespace {

using ::testing::HasSubstr;
using testing::leftDisplay;
using testing::output;
using testing::PaintCounter;
using testing::processEventsUntil;
using testing::rightDisplay;

// Host window handles that the rig reports as overlay windows; kRightWindow appears in the log in
// decimal, as 12290.
constexpr std::int64_t kLeftWindow = 0x3001;
constexpr std::int64_t kRightWindow = 0x3002;

// Only holds the rig, so every test starts from an empty state, an empty stroke store and no
// recorded host calls.
class DrawingWindowTest : public ::testing::Test {
  protected:
    testing::OverlayRig rig;
};

TEST_F(DrawingWindowTest, CoversItsDisplay) {
    const auto screens = QGuiApplication::screens();
    // The two cases below index QGuiApplication::screens() directly, so they need exactly the two
    // screens that two_screens.json sets up.
    ASSERT_EQ(screens.size(), 2) << "runs with two_screens.json";
    const struct {
        int index;
        DisplayInfo display;
        double ratio;
    } cases[] = {{0, leftDisplay(), 1.0}, {1, rightDisplay(), 1.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        const auto overlay = rig.makeOverlay(c.index, c.display);
        rig.showAndPaint(*overlay);
        EXPECT_EQ(overlay->geometry(), screens[c.index]->geometry());
        EXPECT_EQ(overlay->devicePixelRatioF(), c.ratio);
        // Physical size of the layer equals the display's bounds.
        EXPECT_EQ(overlay->width() * c.ratio, c.display.bounds.width());
    }
}

TEST_F(DrawingWindowTest, StartUpShowsPlacesAndRegistersWithRetries) {
    // Monitoring has to run before the report, otherwise the service never learns that handle
    // kRightWindow belongs to display index 1.
    rig.startMonitoring();
    rig.reportOverlayWindow(kRightWindow, 1);
    int showCalls = 0;
    // The first showWindow gets WINDOW_NOT_FOUND and the second succeeds, so showCalls ending at 2
    // proves exactly one retry after a not-found answer.
    rig.host.answer("showWindow", [&showCalls](const auto&, engine::MethodResult& result) {
        // The host does not know the window yet on the first try.
        if (++showCalls == 1) return result.error("WINDOW_NOT_FOUND", "no such window");
        result.success();
    });

    std::unique_ptr<DrawingWindow> overlay;
    // output returns what was logged while the lambda ran; the overlay is created inside it so the
    // start-up messages are captured too.
    const std::string log = output([&] {
        overlay = rig.makeOverlay(1, rightDisplay());
        rig.showAndPaint(*overlay);
        // The three flags are set by separate queued steps, so the test waits for all of them
        // before checking.
        processEventsUntil([&] {
            return overlay->windowShown() && overlay->positionFinalized() &&
                   overlay->registeredDisplayId().has_value();
        });
    });

    EXPECT_TRUE(overlay->windowShown());
    EXPECT_TRUE(overlay->positionFinalized());
    // The id the overlay registered must be the service's coordinate system for index 1, and the
    // host window must map to that same id.
    const auto system = rig.coordinates.getSystemByIndex(1);
    ASSERT_TRUE(system.has_value());
    EXPECT_EQ(overlay->registeredDisplayId(), system->id());
    EXPECT_EQ(rig.coordinates.getWindowDisplayId(kRightWindow), system->id());
    EXPECT_TRUE(rig.coordinates.loggingEnabled());
    EXPECT_EQ(showCalls, 2);
    EXPECT_THAT(log,
                HasSubstr("[DrawingWindow] Waiting for secondary window (displayIndex: 1)..."));
    EXPECT_THAT(log, HasSubstr("[DrawingWindow] Trying to show window with hwnd: 12290"));
    EXPECT_THAT(log, HasSubstr("[DrawingWindow] Window not found on native side, retrying... "));
    EXPECT_THAT(log, HasSubstr("[DrawingWindow] Successfully showed window: "));
    EXPECT_FALSE(rig.host.callsOf("finalizeWindowPosition").empty());
}

// No overlay window is reported here, so each lookup of display 0 returns null until the attempts
// run out at 10.
TEST_F(DrawingWindowTest, StartUpGivesUpQuietlyWithoutAWindow) {
    rig.startMonitoring();
    std::unique_ptr<DrawingWindow> overlay;
    const std::string log = output([&] {
        overlay = rig.makeOverlay(0, leftDisplay());
        rig.showAndPaint(*overlay);
        // Nothing reports giving up, so the test waits well past the last try.
        processEventsUntil([] { return false; }, 2000);
    });

    // After the attempts fail, the overlay keeps none of the three start-up results.
    EXPECT_FALSE(overlay->windowShown());
    EXPECT_FALSE(overlay->positionFinalized());
    EXPECT_FALSE(overlay->registeredDisplayId().has_value());
    EXPECT_THAT(log, HasSubstr("[DrawingWindow] Attempt 10: getDrawingWindowByDisplayIndex(0) "
                               "returned: null"));
    EXPECT_THAT(log,
                HasSubstr("[DrawingWindow] Failed to show secondary window after 10 attempts"));
    EXPECT_THAT(log, HasSubstr("[DrawingWindow] WARNING: Failed to finalize window position for "
                               "display 0 after 10 attempts"));
    // Without a registration the display record still places the overlay.
    EXPECT_EQ(overlay->localToGlobal({10, 10}), (Point{10, 10}));
}

TEST_F(DrawingWindowTest, RepaintsWhenTheDocumentChanges) {
    const auto overlay = rig.makeOverlay(0, leftDisplay());
    rig.showAndPaint(*overlay);
    // The counter is attached after the first paint, so it counts only repaints caused by the
    // change below.
    const PaintCounter counter(overlay->findChild<AnnotationLayer*>());

    // Adding a stroke to the shared store must schedule a repaint on its own; the dot at (50, 50)
    // must then leave a non-transparent pixel there in the captured drawing.
    rig.state.strokeStore.addStroke(testing::dotAt({50, 50}));
    processEventsUntil([&counter] { return counter.paints > 0; }, 1000);
    EXPECT_GT(counter.paints, 0);
    EXPECT_GT(qAlpha(overlay->captureDrawingToImage().pixel(50, 50)), 0);
}

TEST_F(DrawingWindowTest, TakesTheMouseOnlyWithADrawingTool) {
    // A plain parent widget stands in for the desktop. The overlay is created after `below`, so it
    // is stacked above it, and the parent owns and deletes both.
    QWidget desktop;
    auto* below = new QWidget(&desktop);
    below->setGeometry(0, 0, 200, 200);
    auto* overlay =
        new DrawingWindow(rig.windows, 0, leftDisplay(), {rig.state, rig.coordinates, rig.hotkeys},
                          testing::quickTiming(), &desktop);
    desktop.show();
    // The overlay covers the whole parent, so point (100, 100) lies inside both the overlay and
    // `below`.
    overlay->setGeometry(desktop.rect());

    const struct {
        std::optional<Tools> tool;
        bool takes;
    } cases[] = {
        {Tools::draw, true}, {Tools::cursor, false}, {Tools::shapes, true}, {std::nullopt, false}};
    for (const auto& c : cases) {
        rig.state.setTool(c.tool);
        SCOPED_TRACE(c.takes ? "drawing tool" : "no drawing tool");
        EXPECT_EQ(overlay->takesMouse(), c.takes);
        // childAt hits the deepest child, so a taking overlay answers with one of its own children
        // rather than itself, which is why isAncestorOf is checked instead of equality.
        QWidget* hit = desktop.childAt(100, 100);
        EXPECT_EQ(hit == below, !c.takes);
        EXPECT_EQ(overlay->isAncestorOf(hit), c.takes);
    }
}

TEST_F(DrawingWindowTest, NewOverlayWindowTakesTheMouseOfTheCurrentToolBeforeItShows) {
    // A display turned on again while a tool is selected: the host's new overlay
    // window lets the mouse through until the overlay says otherwise.
    const struct {
        const char* name;
        std::optional<Tools> tool;
        bool overrideActive;
        std::optional<bool> passthrough;
    } cases[] = {{"drawing tool", Tools::draw, false, false},
                 {"cursor", Tools::cursor, false, true},
                 {"capture mode's override", Tools::draw, true, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs an empty host call log and its own tool and override state, so the
        // fixture's rig is not used here.
        testing::OverlayRig caseRig;
        caseRig.state.setTool(c.tool);
        // The override starts before monitoring, so the overlay sees it from the start and sends
        // no passthrough call at all.
        if (c.overrideActive) caseRig.windows.beginDrawingPassthroughOverride();
        caseRig.startMonitoring();
        caseRig.reportOverlayWindow(kLeftWindow, 0);
        const auto overlay = caseRig.makeOverlay(0, leftDisplay());
        caseRig.showAndPaint(*overlay);
        ASSERT_TRUE(processEventsUntil([&] { return overlay->windowShown(); }));

        std::vector<std::string> methods;
        // Host calls are kept in order, so the method names allow the ordering check at the end.
        for (const auto& call : caseRig.host.calls()) methods.push_back(call.method);
        const auto passthroughCalls = caseRig.host.callsOf("setWindowMousePassthrough");
        if (!c.passthrough) {
            EXPECT_TRUE(passthroughCalls.empty());
            continue;
        }
        // The three cases differ in what reaches the host: a drawing tool sends passthrough false,
        // the cursor sends true, and the capture override sends nothing.
        ASSERT_EQ(passthroughCalls.size(), 1u);
        // The handle is sent narrowed to a 32-bit integer in the "hwnd" key.
        EXPECT_EQ(passthroughCalls[0].arguments,
                  engine::EncodableValue(
                      engine::EncodableMap{{"hwnd", static_cast<std::int32_t>(kLeftWindow)},
                                           {"passthrough", *c.passthrough}}));
        // The passthrough call must come before showWindow, so the window never shows in the wrong
        // mouse mode. Both calls are present here: the size was asserted and windowShown was
        // awaited.
        EXPECT_LT(std::find(methods.begin(), methods.end(), "setWindowMousePassthrough"),
                  std::find(methods.begin(), methods.end(), "showWindow"));
    }
}

TEST_F(DrawingWindowTest, ToolChangeDropsTheStrokeBeingDrawn) {
    const auto overlay = rig.makeOverlay(0, leftDisplay());
    // The overlay is never shown. This checks that the tool change alone, through state the
    // overlay listens to, drops the stroke in progress.
    rig.state.activeStroke = std::make_shared<Stroke>(testing::dotAt({5, 5}));
    const int version = rig.state.activeStrokeVersion();

    // Switching tools clears the active stroke and raises its version by exactly one, and the
    // dropped stroke is not filed into the store.
    rig.state.setTool(Tools::hightlight);
    EXPECT_EQ(rig.state.activeStroke, nullptr);
    EXPECT_EQ(rig.state.activeStrokeVersion(), version + 1);
    EXPECT_EQ(rig.state.strokeStore.size(), 0u);
}

TEST_F(DrawingWindowTest, DpiChangeResizesToTheDisplayOnce) {
    rig.startMonitoring();
    rig.reportOverlayWindow(kRightWindow, 1);
    std::unique_ptr<DrawingWindow> overlay;
    // Moving onto the 1.5 display changes the ratio from the initial 1.
    const std::string log = output([&] {
        overlay = rig.makeOverlay(1, rightDisplay());
        rig.showAndPaint(*overlay);
        // The resize is queued after the ratio change, so the test waits for the first
        // setWindowBounds.
        processEventsUntil([this] { return !rig.host.callsOf("setWindowBounds").empty(); });
    });
    EXPECT_THAT(log, HasSubstr("[DrawingWindow] Resizing drawing window 1 for DPI change: "
                               "1536.0x1152.0 at (1920.0, 0.0)"));
    const auto calls = rig.host.callsOf("setWindowBounds");
    ASSERT_EQ(calls.size(), 1u);
    // The arguments are a map of 32-bit integers keyed by "x", "y", "width" and "height", matching
    // the size and position in the log line.
    const auto& arguments = std::get<engine::EncodableMap>(calls[0].arguments);
    const auto argument = [&arguments](const char* key) {
        return std::get<std::int32_t>(arguments.at(engine::EncodableValue(key)));
    };
    EXPECT_EQ(argument("x"), 1920);
    EXPECT_EQ(argument("y"), 0);
    EXPECT_EQ(argument("width"), 1536);
    EXPECT_EQ(argument("height"), 1152);
    EXPECT_EQ(overlay->devicePixelRatio(), 1.5);

    // The same ratio again, as the toolbar's notice brings it, changes nothing.
    rig.state.notifyDpiChanged();
    // The wait gives any resize triggered by the repeated notice time to reach the host; the count
    // must stay at one.
    processEventsUntil([] { return false; }, 50);
    EXPECT_EQ(rig.host.callsOf("setWindowBounds").size(), 1u);
}

TEST_F(DrawingWindowTest, EveryOverlayShowsTheRecordingIndicatorWhileRecording) {
    const auto left = rig.makeOverlay(0, leftDisplay());
    const auto right = rig.makeOverlay(1, rightDisplay());
    rig.showAndPaint(*left);
    rig.showAndPaint(*right);
    // No indicator exists before a recording starts.
    EXPECT_EQ(left->recordingIndicator(), nullptr);

    // Starting a recording is enough; every overlay sharing the state must create its own
    // indicator without any further call.
    rig.state.captureModes.startRecording(
        {QDateTime::currentDateTime(), Rect{100, 100, 420, 340}, "/tmp/a.mp4"});
    // QPointer turns null when its widget is destroyed, so it can show after stopping that the
    // indicator was deleted, not just hidden.
    QPointer<RecordingIndicator> first;
    for (DrawingWindow* overlay : {left.get(), right.get()}) {
        SCOPED_TRACE(overlay->displayIndex());
        RecordingIndicator* indicator = overlay->recordingIndicator();
        ASSERT_NE(indicator, nullptr);
        EXPECT_TRUE(indicator->isVisible());
        // The indicator sits at (20, 20) in overlay coordinates on every display.
        EXPECT_EQ(indicator->pos(), QPoint(20, 20));
        // On top of the overlay's layers, and the pointer goes through to them.
        EXPECT_EQ(overlay->children().last(), indicator);
        EXPECT_TRUE(indicator->testAttribute(Qt::WA_TransparentForMouseEvents));
        // The timer text starts at "00:00" right after the start.
        EXPECT_EQ(indicator->text(), "00:00");
        if (!first) first = indicator;
    }

    // Stopping must remove the indicator from both overlays and destroy the first one.
    rig.state.captureModes.stopRecording();
    EXPECT_EQ(left->recordingIndicator(), nullptr);
    EXPECT_EQ(right->recordingIndicator(), nullptr);
    EXPECT_TRUE(first.isNull());
}

// A recorded window that moves takes the clear cut-out along; where it was is
// dimmed again.
TEST_F(DrawingWindowTest, TheRecordingsClearRegionFollowsItsMoves) {
    const auto overlay = rig.makeOverlay(0, leftDisplay());
    rig.showAndPaint(*overlay);
    rig.state.captureModes.startRecording(
        {QDateTime::currentDateTime(), Rect{100, 100, 300, 300}, "/tmp/a.mp4"});
    // What the overlay lays over the screen, without a background of its own.
    const auto layers = [&] {
        QImage shown(overlay->size(), QImage::Format_ARGB32_Premultiplied);
        shown.fill(Qt::transparent);
        overlay->render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
        return shown;
    };
    const auto dimmedAt = [&](const QImage& shown, int x, int y) {
        return qAlpha(shown.pixel(x, y)) > 0;
    };
    QImage shown = layers();
    // (200, 200) lies inside the recorded rectangle and stays clear; (600, 500) lies outside it
    // and is dimmed. After the move the two points swap roles.
    EXPECT_FALSE(dimmedAt(shown, 200, 200));
    EXPECT_TRUE(dimmedAt(shown, 600, 500));

    rig.state.captureModes.moveRecording(Rect{500, 400, 700, 600});
    shown = layers();
    EXPECT_TRUE(dimmedAt(shown, 200, 200));
    EXPECT_FALSE(dimmedAt(shown, 600, 500));
    rig.state.captureModes.stopRecording();
}

TEST_F(DrawingWindowTest, ReleasesEveryRegistrationWhenDeleted) {
    {
        // The block scope destroys the overlay at its closing brace, before the listener checks.
        const auto overlay = rig.makeOverlay(0, leftDisplay());
        rig.showAndPaint(*overlay);
    }
    // Each notifier the overlay listened to must be left with no listeners, and the DPI callback
    // list must be empty.
    EXPECT_FALSE(rig.state.currentTool.hasListeners());
    EXPECT_FALSE(rig.state.strokeStore.hasListeners());
    EXPECT_FALSE(rig.state.annotationsVersion.hasListeners());
    EXPECT_FALSE(rig.state.activeStrokeVersion.hasListeners());
    EXPECT_FALSE(rig.state.drawingCaptureRequest.hasListeners());
    EXPECT_TRUE(rig.state.dpiChangeCallbacks.empty());
    // Queued start-up steps of the deleted overlay must not run into it.
    rig.state.strokeStore.addStroke(testing::dotAt({1, 1}));
    // The test has no expectation after this wait, so it fails only if a queued step of the
    // deleted overlay crashes while it runs.
    processEventsUntil([] { return false; }, 100);
}

// What the overlay will show over the drawing (the options card, the tooltip) takes
// the theme from it, and follows the dark-mode switch.
TEST_F(DrawingWindowTest, WhatItShowsTakesTheThemeAndFollowsTheSwitch) {
    const auto overlay = rig.makeOverlay(0, leftDisplay());
    // The card is a plain child of the overlay and gets its theme only through that parent.
    auto* card = new QWidget(overlay.get());
    auto* box = new QCheckBox("Bold", card);
    rig.showAndPaint(*overlay);
    // Going light, dark, then light again checks that the theme follows the switch in both
    // directions.
    for (const bool dark : {false, true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        rig.state.isDarkMode = dark;
        EXPECT_EQ(ThemeProvider::of(card).isDark(), dark);
        // Polishing applies the current style before the palette is read, so the colour reflects
        // the mode just set.
        box->ensurePolished();
        EXPECT_EQ(box->palette().color(QPalette::WindowText), MyTheme::forDarkMode(dark).text);
    }
}

// Closing does no drawing work: an overlay goes without painting, whatever it holds.
TEST_F(DrawingWindowTest, GoingAwayPaintsNothingWhateverTheDrawingHolds) {
    for (int i = 0; i < 1000; ++i) {
        // 1000 dots on a 100 by 10 grid at 10-pixel steps: x runs 10 to 1000 with i % 100, and y
        // runs 10 to 100 with i / 100.
        rig.state.strokeStore.addStroke(testing::dotAt({10.0 + i % 100 * 10, 10.0 + i / 100 * 10}));
    }
    auto overlay = rig.makeOverlay(0, leftDisplay());
    rig.showAndPaint(*overlay);
    // Lets the first paints finish, so the counter attached next sees only paints caused by the
    // teardown.
    processEventsUntil([] { return false; }, 50);
    PaintCounter paints(overlay->findChild<AnnotationLayer*>());
    overlay.reset();
    // One round of events catches any paint that destruction posted; there must be none.
    QCoreApplication::processEvents();
    EXPECT_EQ(paints.paints, 0);
}

}  // namespace
}  // namespace quorvel
