/*
 * Tests AnnotationState's capture modes: the global selection drag, screenshot completion, the
 * four cancel operations, starting and stopping a recording, and drawing-capture requests answered
 * through futures with a timeout. State members are read by calling them and written by
 * assignment, and several accept listeners. CallbackLog installs the toolbar callbacks and records
 * each call in order, so a test compares the whole call sequence. The drawing-capture tests need a
 * QCoreApplication event loop, which the fixture creates once and pumps while waiting for timers.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <optional>
#include <vector>

#include "base/errors.h"
#include "services/annotation_state.h"

namespace quorvel {
namespace {

// What the toolbar's callbacks were called with, in order.
struct CallbackLog {
    // Callback names in the order they ran.
    std::vector<std::string> calls;
    // The rectangle from the latest screenshot or immediate-capture completion.
    std::optional<Rect> lastRect;
    // The window handle passed with the latest screenshot completion.
    std::optional<std::int64_t> lastHandle;

    void attach(AnnotationState& state) {
        // The handle parameter is generic, so it takes whatever type the state passes.
        state.onScreenshotToolModeComplete = [this](const Rect& rect, auto hwnd) {
            calls.push_back("screenshotComplete");
            lastRect = rect;
            lastHandle = hwnd;
        };
        state.onScreenshotSelectionCancelled = [this] { calls.push_back("screenshotCancelled"); };
        state.onVideoRecordingToolModeCancelled = [this] { calls.push_back("videoCancelled"); };
        state.onImmediateCaptureSelected = [this](const Rect& rect) {
            calls.push_back("immediateSelected");
            lastRect = rect;
        };
        state.onImmediateCaptureCancelled = [this] { calls.push_back("immediateCancelled"); };
    }
};

// A cleared selection is inactive and has neither endpoint.
void expectSelectionCleared(const AnnotationState& state) {
    EXPECT_FALSE(state.globalSelectionActive());
    EXPECT_EQ(state.globalSelectionStart(), std::nullopt);
    EXPECT_EQ(state.globalSelectionEnd(), std::nullopt);
}

// Dragging from 300,200 to 100,50 yields Rect{100, 50, 300, 200}, with the smaller corner first.
// Immediate capture takes the rectangle even when screenshot mode is also on. With neither mode
// on, no callback runs, but the selection is still cleared.
TEST(GlobalSelectionTest, DragHandsTheNormalisedRectangleToTheActiveModeThenClears) {
    struct Case {
        const char* name;
        bool immediate;
        bool screenshot;
        std::vector<std::string> expectedCalls;
    };
    const std::vector<Case> cases = {
        {"immediate capture wins", true, true, {"immediateSelected"}},
        {"screenshot selection", false, true, {"screenshotComplete"}},
        {"no mode drops the rectangle", false, false, {}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        AnnotationState state;
        CallbackLog log;
        log.attach(state);
        state.immediateCaptureMode = testCase.immediate;
        state.screenshotToolMode = testCase.screenshot;

        state.startGlobalSelection({300, 200});
        EXPECT_TRUE(state.globalSelectionActive());
        state.updateGlobalSelection({100, 50});
        state.completeGlobalSelection();

        EXPECT_EQ(log.calls, testCase.expectedCalls);
        if (!testCase.expectedCalls.empty()) {
            // The rectangle is compared only when some callback received it.
            EXPECT_EQ(log.lastRect, (Rect{100, 50, 300, 200}));
        }
        expectSelectionCleared(state);
    }
}

// An end point without a start makes completion skip the callback entirely. Screenshot mode
// therefore stays on, and only the selection state is cleared.
TEST(GlobalSelectionTest, CompletingWithoutAStartOnlyClearsTheFlags) {
    AnnotationState state;
    CallbackLog log;
    log.attach(state);
    state.screenshotToolMode = true;
    state.globalSelectionActive = true;
    state.globalSelectionEnd = Point{10, 10};

    state.completeGlobalSelection();

    EXPECT_TRUE(log.calls.empty());
    EXPECT_TRUE(state.screenshotToolMode());
    expectSelectionCleared(state);
}

// The callback reads the mode while it runs. A false value shows that completion turns screenshot
// mode off before calling out.
TEST(GlobalSelectionTest, ListenersSeeTheModeClearedBeforeTheCallbackRuns) {
    AnnotationState state;
    std::optional<bool> modeDuringCallback;
    state.onScreenshotToolModeComplete = [&](const Rect&, auto) {
        modeDuringCallback = state.screenshotToolMode();
    };
    state.startScreenshotToolMode();
    state.startGlobalSelection({0, 0});
    state.updateGlobalSelection({20, 30});
    state.completeGlobalSelection();

    EXPECT_EQ(modeDuringCallback, false);
    // The dragged region from 0,0 to 20,30 is also kept for repeating later.
    EXPECT_EQ(state.lastScreenshotRegion, (Rect{0, 0, 20, 30}));
}

TEST(ScreenshotModeTest, PickedWindowPassesItsHandleAndIsRemembered) {
    AnnotationState state;
    CallbackLog log;
    log.attach(state);
    state.startScreenshotToolMode();

    // This is completion by picking a window: the rectangle and handle go straight to the callback
    // without a drag.
    state.completeScreenshotToolMode(Rect{10, 20, 110, 220}, 0x1234);

    EXPECT_FALSE(state.screenshotToolMode());
    EXPECT_EQ(log.lastHandle, 0x1234);
    EXPECT_EQ(state.lastScreenshotRegion, (Rect{10, 20, 110, 220}));
}

// Each cancel operation: how it is made active, what it releases and when.
TEST(CancelTest, CancelsReleaseImagesAndCallBackOnlyWhenAModeWasOn) {
    // Which image a cancel drops: the selection image only when its mode was on, the selection
    // image every time, or the full desktop image together with its bounds.
    enum class Releases { selectionImageWhenActive, selectionImage, fullDesktop };
    struct Case {
        const char* name;
        void (*activate)(AnnotationState&);
        void (*cancel)(AnnotationState&);
        const char* callback;
        Releases releases;
    };
    const std::vector<Case> cases = {
        {"screenshot selection", [](AnnotationState& s) { s.startScreenshotToolMode(); },
         [](AnnotationState& s) { s.cancelScreenshotSelection(); }, "screenshotCancelled",
         Releases::selectionImageWhenActive},
        {"screenshot still starting",
         [](AnnotationState& s) { s.screenshotToolModeStarting = true; },
         [](AnnotationState& s) { s.cancelScreenshotSelection(); }, "screenshotCancelled",
         Releases::selectionImageWhenActive},
        {"recording region", [](AnnotationState& s) { s.startVideoRecordingToolMode(); },
         [](AnnotationState& s) { s.cancelVideoRecordingToolMode(); }, "videoCancelled",
         Releases::selectionImage},
        {"immediate capture", [](AnnotationState& s) { s.immediateCaptureMode = true; },
         [](AnnotationState& s) { s.cancelImmediateCaptureMode(); }, "immediateCancelled",
         Releases::fullDesktop},
    };
    const QImage desktop(4, 4, QImage::Format_ARGB32);
    for (const auto& testCase : cases) {
        // Each cancel runs once with its mode on and once with it off. The callback is expected
        // only in the first run.
        for (const bool active : {true, false}) {
            SCOPED_TRACE(std::string(testCase.name) + (active ? " (active)" : " (idle)"));
            AnnotationState state;
            CallbackLog log;
            log.attach(state);
            state.selectionImage = desktop;
            state.fullDesktopImage = desktop;
            state.fullDesktopBounds = Rect{0, 0, 4, 4};
            if (active) testCase.activate(state);
            // A selection is started even in the idle run, so every cancel must clear it whether
            // or not a mode was on.
            state.startGlobalSelection({1, 1});

            testCase.cancel(state);

            expectSelectionCleared(state);
            // Whichever cancel runs, screenshot mode and its starting flag end up off.
            EXPECT_FALSE(state.screenshotToolMode());
            EXPECT_FALSE(state.screenshotToolModeStarting());
            EXPECT_EQ(log.calls, active ? std::vector<std::string>{testCase.callback}
                                        : std::vector<std::string>{});
            // For example, cancelling an idle screenshot selection keeps the selection image,
            // while cancelling an idle recording region drops it.
            const bool selectionReleased =
                testCase.releases == Releases::selectionImage ||
                (testCase.releases == Releases::selectionImageWhenActive && active);
            EXPECT_EQ(state.selectionImage.has_value(), !selectionReleased);
            const bool desktopReleased = testCase.releases == Releases::fullDesktop;
            EXPECT_EQ(state.fullDesktopImage.has_value(), !desktopReleased);
            EXPECT_EQ(state.fullDesktopBounds.has_value(), !desktopReleased);
        }
    }
}

// Of the two rectangles, the second is the one stored as the recording region, not the first,
// which starts at x 1920. Starting a recording turns the recording tool mode off. Stopping clears
// the start time, region and path but does not touch the tool mode.
TEST(RecordingTest, StartKeepsTheLocalRegionAndStopLeavesTheToolModeAlone) {
    AnnotationState state;
    state.startVideoRecordingToolMode();
    state.startVideoRecording(Rect{1920, 0, 2020, 100}, Rect{0, 0, 100, 100}, "/tmp/out.mp4");

    EXPECT_FALSE(state.videoRecordingToolMode());
    EXPECT_TRUE(state.isRecording());
    EXPECT_EQ(state.recordingRegion, (Rect{0, 0, 100, 100}));
    EXPECT_EQ(state.recordingPath, "/tmp/out.mp4");
    EXPECT_TRUE(state.recordingStartTime.has_value());

    // The tool mode is set back on by hand to show that stopping leaves it as it is.
    state.videoRecordingToolMode = true;
    state.stopVideoRecording();
    EXPECT_FALSE(state.isRecording());
    EXPECT_TRUE(state.videoRecordingToolMode());
    EXPECT_FALSE(state.recordingStartTime || state.recordingRegion || state.recordingPath);
}

// The listener on isRecording checks everything at once. Passing shows the start time, region and
// path are all set before the flag changes.
TEST(RecordingTest, ListenersOfTheFlagSeeTheStartTimeRegionAndPath) {
    AnnotationState state;
    bool sawEverything = false;
    state.isRecording.addListener([&] {
        sawEverything = state.isRecording() && state.recordingStartTime &&
                        state.recordingRegion == Rect{0, 0, 100, 100} &&
                        state.recordingPath == "/tmp/out.mp4";
    });
    state.startVideoRecording(Rect{1920, 0, 2020, 100}, Rect{0, 0, 100, 100}, "/tmp/out.mp4");
    EXPECT_TRUE(sawEverything);
}

class DrawingCaptureTest : public ::testing::Test {
  protected:
    // One application object serves the whole suite and is created only if none exists. argc and
    // argv are static because QCoreApplication requires them to stay valid while it lives.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "capture_mode_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }

    // Runs the event loop until the future settles or a generous limit passes.
    static void waitFor(const QFuture<QImage>& future) {
        QElapsedTimer elapsed;
        elapsed.start();
        while (!future.isFinished() && elapsed.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }
};

// A second request while one is pending returns a future for the same capture, and listeners hear
// of the request once. The second answer is ignored, so both futures hold the red layer.
TEST_F(DrawingCaptureTest, ConcurrentRequestsShareOneCaptureAndTheFirstAnswerWins) {
    AnnotationState state;
    int notifications = 0;
    state.drawingCaptureRequest.addListener([&] { ++notifications; });

    const QFuture<QImage> first = state.requestDrawingCapture();
    const QFuture<QImage> second = state.requestDrawingCapture();
    EXPECT_EQ(notifications, 1);

    QImage layer(8, 6, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::red);
    state.drawingCaptureRequest()->complete(layer);
    state.drawingCaptureRequest()->complete(QImage(1, 1, QImage::Format_ARGB32));
    // The test clears the answered request itself before asking again.
    state.drawingCaptureRequest = nullptr;

    ASSERT_TRUE(first.isFinished());
    EXPECT_EQ(first.result(), layer);
    EXPECT_EQ(second.result(), layer);
    // The answered request is gone: the next one is a new capture.
    EXPECT_FALSE(state.requestDrawingCapture().isFinished());
}

// With a 20 ms timeout and nobody answering, the future fails with StateError and the pending
// request is cleared.
TEST_F(DrawingCaptureTest, UnansweredRequestFailsInsteadOfHanging) {
    AnnotationState state;
    state.drawingCaptureTimeout = std::chrono::milliseconds(20);

    const QFuture<QImage> future = state.requestDrawingCapture();
    waitFor(future);

    ASSERT_TRUE(future.isFinished());
    EXPECT_THROW(future.result(), StateError);
    EXPECT_EQ(state.drawingCaptureRequest(), nullptr);
}

// The first request keeps its 20 ms timer after being answered. The later request is made with a
// one-hour timeout.
TEST_F(DrawingCaptureTest, AnsweredRequestIsNotFailedByItsTimeout) {
    AnnotationState state;
    state.drawingCaptureTimeout = std::chrono::milliseconds(20);
    const QFuture<QImage> answered = state.requestDrawingCapture();
    auto request = state.drawingCaptureRequest();
    request->complete(QImage(2, 2, QImage::Format_ARGB32));
    state.drawingCaptureRequest = nullptr;
    // A later request still pending when the first one's timer fires stays pending.
    state.drawingCaptureTimeout = std::chrono::hours(1);
    const QFuture<QImage> later = state.requestDrawingCapture();

    // Running 100 ms of events lets the first request's 20 ms timer fire. The expectations show it
    // neither fails the answered future nor touches the later, still pending request.
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < 100) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    EXPECT_EQ(answered.result().size(), QSize(2, 2));
    EXPECT_FALSE(later.isFinished());
    EXPECT_NE(state.drawingCaptureRequest(), nullptr);
}

}  // namespace
}  // namespace quorvel
