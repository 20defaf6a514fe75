/*
 * Drives CaptureModes through its lifecycle. begin(mode) starts a mode and returns a ticket, and
 * enter(ticket) turns a still-current start into a selection. abandon, escape, cancel, choose or a
 * later begin end it, with one CaptureOutcome sent to the outcomes listeners. The Modes fixture
 * records those outcomes with the selection each listener saw, and expectViewsAgree checks that
 * the boolean mode flags follow the one selection value. Further tests cover the shared drag, a
 * recording that outlives its selection and follows its window, and AnnotationState's
 * drawing-capture requests, which answer through futures and time out on the Qt event loop.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "services/annotation_state.h"
#include "services/capture_modes.h"

namespace quorvel {
namespace {

using Kind = CaptureOutcome::Kind;
using Selection = CaptureSelection;

// Every table below runs once for each of these three modes.
constexpr CaptureMode kModes[] = {CaptureMode::screenshot, CaptureMode::recording,
                                  CaptureMode::frozenDesktop};

// The capture modes with every outcome they delivered, and the views as each
// outcome's listener saw them.
struct Modes {
    CaptureModes modes;
    std::vector<CaptureOutcome> outcomes;
    // The selection read inside the outcome listener, kept so tests can check that the mode had
    // ended before its outcome went out.
    std::vector<Selection> selectionAtOutcome;
    int stopRequests = 0;
    // The ticket of the latest begin; a test keeps an earlier one to play a start that finishes
    // after being replaced.
    int ticket = 0;

    Modes() {
        modes.outcomes.add([this](const CaptureOutcome& outcome) {
            outcomes.push_back(outcome);
            selectionAtOutcome.push_back(modes.selection());
        });
        modes.recordingStopRequests.add([this] { ++stopRequests; });
    }
    void starting(CaptureMode mode) { ticket = modes.begin(mode); }
    // Begins and at once enters; a failed ASSERT leaves only this helper, so the caller carries
    // on.
    void selecting(CaptureMode mode) {
        starting(mode);
        ASSERT_TRUE(modes.enter(ticket));
    }
    void dragged(Point from, Point to) {
        modes.startGlobalSelection(from);
        modes.updateGlobalSelection(to);
    }
};

// Each flag must equal its own selection value, and screenshotToolModeStarting also needs the
// active mode to be screenshot. A mode is active exactly when a selection is on, and with none no
// drag start may linger.
void expectViewsAgree(const CaptureModes& modes) {
    const Selection selection = modes.selection();
    EXPECT_EQ(modes.screenshotToolMode(), selection == Selection::screenshot);
    EXPECT_EQ(modes.videoRecordingToolMode(), selection == Selection::recordingRegion);
    EXPECT_EQ(modes.immediateCaptureMode(), selection == Selection::frozenDesktop);
    EXPECT_EQ(modes.screenshotToolModeStarting(),
              selection == Selection::starting && modes.activeMode() == CaptureMode::screenshot);
    EXPECT_EQ(modes.activeMode().has_value(), selection != Selection::none);
    if (selection == Selection::none) {
        EXPECT_FALSE(modes.globalSelectionActive());
        EXPECT_EQ(modes.globalSelectionStart(), std::nullopt);
    }
}

// Two rectangles far apart, so an outcome's region shows which choice produced it.
const Rect kRegion{100, 100, 400, 300};
const Rect kWindow{1200, 500, 1500, 700};

// (state, event) -> (next state, outcome), against the capture modes alone.
TEST(CaptureModesTest, EveryModesStartAndEveryWayItEnds) {
    struct Case {
        std::string name;
        std::function<void(Modes&, CaptureMode)> state;
        std::function<void(Modes&)> event;
        // The selection after the event; none of the mode's own when not none.
        bool stillOn;
        std::optional<Kind> outcome;
        std::optional<Rect> region;
        std::optional<std::int64_t> window;
    };
    // selecting has begun and entered with its ticket; starting has only begun.
    const auto selecting = [](Modes& m, CaptureMode mode) { m.selecting(mode); };
    const auto starting = [](Modes& m, CaptureMode mode) { m.starting(mode); };
    // In the stale cases the ticket was already spent by enter, so a second enter returns false
    // and an abandon with it is ignored.
    const std::vector<Case> cases = {
        {"start is ready", starting, [](Modes& m) { EXPECT_TRUE(m.modes.enter(m.ticket)); }, true,
         std::nullopt, std::nullopt, std::nullopt},
        {"start fails", starting, [](Modes& m) { m.modes.abandon(m.ticket); }, false,
         Kind::cancelled, std::nullopt, std::nullopt},
        {"escape while starting", starting, [](Modes& m) { EXPECT_TRUE(m.modes.escape()); }, false,
         Kind::cancelled, std::nullopt, std::nullopt},
        {"tool change while starting", starting, [](Modes& m) { m.modes.cancel(); }, false,
         Kind::cancelled, std::nullopt, std::nullopt},
        {"a choice while starting is ignored", starting, [](Modes& m) { m.modes.choose(kRegion); },
         true, std::nullopt, std::nullopt, std::nullopt},
        {"region chosen", selecting, [](Modes& m) { m.modes.choose(kRegion); }, false, Kind::chosen,
         kRegion, std::nullopt},
        {"window picked", selecting, [](Modes& m) { m.modes.choose(kWindow, 0x42); }, false,
         Kind::chosen, kWindow, 0x42},
        {"escape", selecting, [](Modes& m) { EXPECT_TRUE(m.modes.escape()); }, false,
         Kind::cancelled, std::nullopt, std::nullopt},
        {"right-click or tool change", selecting, [](Modes& m) { m.modes.cancel(); }, false,
         Kind::cancelled, std::nullopt, std::nullopt},
        {"a stale start's readiness", selecting,
         [](Modes& m) { EXPECT_FALSE(m.modes.enter(m.ticket)); }, true, std::nullopt, std::nullopt,
         std::nullopt},
        {"a stale start's failure", selecting, [](Modes& m) { m.modes.abandon(m.ticket); }, true,
         std::nullopt, std::nullopt, std::nullopt},
    };
    for (const CaptureMode mode : kModes) {
        for (const Case& testCase : cases) {
            SCOPED_TRACE(testCase.name + ", mode " + std::to_string(static_cast<int>(mode)));
            Modes m;
            testCase.state(m, mode);
            const Selection before = m.modes.selection();
            testCase.event(m);
            // Only a ready start changes the selection without ending it, from starting to the
            // mode's own. Other cases that keep the mode on leave the selection as it was, and
            // ending ones leave none.
            EXPECT_EQ(m.modes.selection(),
                      testCase.stillOn
                          ? (testCase.name == "start is ready" ? selectionOf(mode) : before)
                          : Selection::none);
            expectViewsAgree(m.modes);
            if (!testCase.outcome) {
                EXPECT_TRUE(m.outcomes.empty());
                continue;
            }
            ASSERT_EQ(m.outcomes.size(), 1u);
            // An outcome carries its kind and mode, the chosen region or an empty Rect, and a
            // window id only for a picked window.
            EXPECT_EQ(m.outcomes[0],
                      (CaptureOutcome{*testCase.outcome, mode, testCase.region.value_or(Rect{}),
                                      testCase.window}));
            // The listener sees the selection already ended.
            EXPECT_EQ(m.selectionAtOutcome[0], Selection::none);
        }
    }
}

TEST(CaptureModesTest, ANewModeEndsTheOneOnAndOnlyTheNewStartCounts) {
    for (const CaptureMode first : kModes) {
        for (const CaptureMode second : kModes) {
            for (const bool firstSelecting : {false, true}) {
                SCOPED_TRACE(std::to_string(static_cast<int>(first)) + " then " +
                             std::to_string(static_cast<int>(second)) +
                             (firstSelecting ? " (selecting)" : " (starting)"));
                Modes m;
                if (firstSelecting) {
                    m.selecting(first);
                } else {
                    m.starting(first);
                }
                const int firstTicket = m.ticket;
                m.starting(second);
                // Beginning the second mode ends the first with a cancelled outcome and no region,
                // whether the first was still starting or already selecting.
                ASSERT_EQ(m.outcomes.size(), 1u);
                EXPECT_EQ(m.outcomes[0], (CaptureOutcome{Kind::cancelled, first, Rect{}, {}}));
                EXPECT_EQ(m.modes.activeMode(), second);
                // The first start, still under way, finds itself ended.
                EXPECT_FALSE(m.modes.enter(firstTicket));
                // The replaced start's failure is ignored too: no second outcome.
                m.modes.abandon(firstTicket);
                EXPECT_EQ(m.outcomes.size(), 1u);
                EXPECT_TRUE(m.modes.enter(m.ticket));
                EXPECT_EQ(m.modes.selection(), selectionOf(second));
                expectViewsAgree(m.modes);
                // Escape always leads back to no mode.
                EXPECT_TRUE(m.modes.escape());
                EXPECT_EQ(m.modes.selection(), Selection::none);
                expectViewsAgree(m.modes);
                // With no mode on, Escape has nothing to end and returns false.
                EXPECT_FALSE(m.modes.escape());
            }
        }
    }
}

TEST(CaptureModesTest, ADragChoosesItsRectangleOnlyInTheTwoScreenshotModes) {
    struct Case {
        const char* name;
        std::optional<CaptureMode> mode;
        bool dragged;
        std::optional<CaptureOutcome> outcome;
    };
    const std::vector<Case> cases = {
        {"screenshot", CaptureMode::screenshot, true,
         CaptureOutcome{Kind::chosen, CaptureMode::screenshot, Rect{100, 100, 400, 300}, {}}},
        {"frozen desktop", CaptureMode::frozenDesktop, true,
         CaptureOutcome{Kind::chosen, CaptureMode::frozenDesktop, Rect{100, 100, 400, 300}, {}}},
        // The recording region is chosen on one overlay, never by a shared drag.
        {"recording", CaptureMode::recording, true, std::nullopt},
        {"no mode", std::nullopt, true, std::nullopt},
        // A button released with no drag under way (the system-wide tracking's
        // release of a click) chooses nothing.
        {"frozen desktop, release without a drag", CaptureMode::frozenDesktop, false, std::nullopt},
        {"screenshot, release without a drag", CaptureMode::screenshot, false, std::nullopt},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Modes m;
        // A case without a mode leaves the fixture idle, so the drag runs with nothing selected.
        if (testCase.mode) m.selecting(*testCase.mode);
        // Dragged from bottom-right to top-left: the rectangle is normalised.
        if (testCase.dragged) m.dragged({400, 300}, {100, 100});
        // Completing chooses only in the screenshot and frozen-desktop modes; in every case the
        // drag state is cleared afterwards.
        m.modes.completeGlobalSelection();
        if (testCase.outcome) {
            ASSERT_EQ(m.outcomes.size(), 1u);
            EXPECT_EQ(m.outcomes[0], *testCase.outcome);
        } else {
            EXPECT_TRUE(m.outcomes.empty());
        }
        EXPECT_FALSE(m.modes.globalSelectionActive());
        EXPECT_EQ(m.modes.globalSelectionStart(), std::nullopt);
    }
}

TEST(CaptureModesTest, EscapeStopsARecordingThatRunsOnAfterItsSelection) {
    Modes m;
    m.selecting(CaptureMode::recording);
    m.modes.choose(kRegion);
    // The region was chosen first, so the recording mode's selection is already over when the
    // screenshot mode begins.
    m.modes.startRecording({QDateTime::currentDateTime(), kRegion, "/tmp/a.mp4"});
    EXPECT_TRUE(m.modes.isRecording());
    // A screenshot mode meanwhile: the first Escape ends it, the second the recording.
    m.selecting(CaptureMode::screenshot);
    EXPECT_TRUE(m.modes.escape());
    // The first Escape ends the screenshot selection and leaves the recording alone.
    EXPECT_EQ(m.stopRequests, 0);
    EXPECT_TRUE(m.modes.isRecording());
    EXPECT_TRUE(m.modes.escape());
    // The second Escape only requests a stop; the recording runs on until stopRecording.
    EXPECT_EQ(m.stopRequests, 1);
    m.modes.stopRecording();
    EXPECT_FALSE(m.modes.isRecording());
    EXPECT_EQ(m.modes.recording(), std::nullopt);
    EXPECT_FALSE(m.modes.escape());
}

// A recorded window that moves takes the recording's region along; its listeners
// hear of each move once, and of no move without a recording.
TEST(CaptureModesTest, ARecordingsRegionMovesWithItsWindow) {
    Modes m;
    int moves = 0;
    m.modes.recordingMoves.add([&] { ++moves; });
    const Rect moved{300, 200, 400, 300};
    // No recording yet, so the move is ignored and nobody hears of it.
    m.modes.moveRecording(moved);
    EXPECT_EQ(moves, 0);
    m.modes.startRecording({QDateTime::currentDateTime(), kWindow, "/tmp/a.mp4"});
    // Moving to the region it already has counts as no move.
    m.modes.moveRecording(kWindow);
    EXPECT_EQ(moves, 0);
    m.modes.moveRecording(moved);
    m.modes.moveRecording(moved);
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(m.modes.recording()->region, moved);
    m.modes.stopRecording();
    // After stopRecording, moves are ignored again and the recording stays empty.
    m.modes.moveRecording(kWindow);
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(m.modes.recording(), std::nullopt);
}

TEST(CaptureModesTest, OnlyAScreenshotRegionIsRepeatedLater) {
    Modes m;
    m.selecting(CaptureMode::screenshot);
    // A picked window's rectangle becomes the screenshot region; the frozen-desktop and recording
    // choices after it leave it as it is.
    m.modes.choose(kWindow, 7);
    m.selecting(CaptureMode::frozenDesktop);
    m.modes.choose(kRegion);
    m.selecting(CaptureMode::recording);
    m.modes.choose(kRegion);
    EXPECT_EQ(m.modes.lastScreenshotRegion(), kWindow);
}

TEST(CaptureModesTest, NoListenerSeesTwoModesOn) {
    CaptureModes modes;
    int violations = 0;
    const auto check = [&] {
        // Adding the four bools counts how many flags are on; any listener call that sees more
        // than one is a violation.
        violations += (modes.screenshotToolMode() + modes.videoRecordingToolMode() +
                       modes.immediateCaptureMode() + modes.screenshotToolModeStarting()) > 1;
    };
    modes.screenshotToolMode.addListener(check);
    modes.videoRecordingToolMode.addListener(check);
    modes.immediateCaptureMode.addListener(check);
    modes.screenshotToolModeStarting.addListener(check);
    for (const CaptureMode first : kModes) {
        for (const CaptureMode second : kModes) {
            // Each pair enters one mode, then begins and enters a second that replaces it, so
            // listeners see every change from one mode to another.
            modes.enter(modes.begin(first));
            modes.enter(modes.begin(second));
        }
    }
    // A begin whose ticket is dropped, replaced by a second begin of the same mode, must not show
    // two flags either.
    modes.begin(CaptureMode::screenshot);
    modes.enter(modes.begin(CaptureMode::screenshot));
    EXPECT_EQ(violations, 0);
}

class DrawingCaptureTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "capture_mode_test";
        static char* argv[] = {name, nullptr};
        // Futures and timers need a QCoreApplication. argc and argv are static because the
        // application keeps referring to them, and one instance serves every test in the suite.
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }

    // Runs the event loop until the future settles or a generous limit passes.
    static void waitFor(const QFuture<QImage>& future) {
        QElapsedTimer elapsed;
        elapsed.start();
        // Each processEvents call waits at most 20 ms, and the loop gives up after 10 s, leaving
        // the caller to check isFinished.
        while (!future.isFinished() && elapsed.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }
};

TEST_F(DrawingCaptureTest, ConcurrentRequestsShareOneCaptureAndTheFirstAnswerWins) {
    AnnotationState state;
    int notifications = 0;
    state.drawingCaptureRequest.addListener([&] { ++notifications; });

    const QFuture<QImage> first = state.requestDrawingCapture();
    const QFuture<QImage> second = state.requestDrawingCapture();
    // The second request joins the pending one, so listeners hear of one request only.
    EXPECT_EQ(notifications, 1);

    QImage layer(8, 6, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::red);
    state.drawingCaptureRequest()->complete(layer);
    // A second answer to the same request is ignored; both futures keep the first image.
    state.drawingCaptureRequest()->complete(QImage(1, 1, QImage::Format_ARGB32));
    // Clearing the answered request makes the next call start a new capture, as the last check
    // shows.
    state.drawingCaptureRequest = nullptr;

    ASSERT_TRUE(first.isFinished());
    EXPECT_EQ(first.result(), layer);
    EXPECT_EQ(second.result(), layer);
    // The answered request is gone: the next one is a new capture.
    EXPECT_FALSE(state.requestDrawingCapture().isFinished());
}

TEST_F(DrawingCaptureTest, UnansweredRequestFailsInsteadOfHanging) {
    AnnotationState state;
    state.drawingCaptureTimeout = std::chrono::milliseconds(20);

    const QFuture<QImage> future = state.requestDrawingCapture();
    waitFor(future);

    ASSERT_TRUE(future.isFinished());
    // Left unanswered past its 20 ms, the future finishes with StateError and the request is
    // cleared.
    EXPECT_THROW(future.result(), StateError);
    EXPECT_EQ(state.drawingCaptureRequest(), nullptr);
}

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

    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < 100) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    EXPECT_EQ(answered.result().size(), QSize(2, 2));
    // After 100 ms of events the first timer has fired, yet it neither failed the answered future
    // nor touched the later request, which stays pending and set.
    EXPECT_FALSE(later.isFinished());
    EXPECT_NE(state.drawingCaptureRequest(), nullptr);
}

}  // namespace
}  // namespace quorvel
